// The end-to-end cases' view of the Linux program's input: with HELVANE_INPUT_LOG naming a file,
// each key and mouse message the layer hands a window procedure is written there as a line, as
// it is dispatched ("WM_KEYDOWN 27": the virtual key; "WM_LBUTTONDOWN 100 100": the client
// position), and flushed at once, so a case sees each line while the program runs
// (wait_input_seen in lib.sh). Linked only into the test build of the program
// (HELVANE_TEST_HOOKS), through the layer's one seam for tests, dispatch_observer.h.
#include "dispatch_observer.h"
#include "platform_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

struct InputMessageName {
    UINT message;
    const char* name;
    bool mouse;  // lParam holds the client position
};

constexpr InputMessageName kInputMessages[] = {
    {WM_KEYDOWN, "WM_KEYDOWN", false},         {WM_KEYUP, "WM_KEYUP", false},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN", false},   {WM_SYSKEYUP, "WM_SYSKEYUP", false},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE", true},      {WM_LBUTTONDOWN, "WM_LBUTTONDOWN", true},
    {WM_LBUTTONUP, "WM_LBUTTONUP", true},      {WM_RBUTTONDOWN, "WM_RBUTTONDOWN", true},
    {WM_RBUTTONUP, "WM_RBUTTONUP", true},      {WM_MBUTTONDOWN, "WM_MBUTTONDOWN", true},
    {WM_MBUTTONUP, "WM_MBUTTONUP", true},
};

void LogInput(const MSG& msg) {
    static std::FILE* log = [] {
        const char* path = std::getenv("HELVANE_INPUT_LOG");
        return path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
    }();
    if (log == nullptr) return;
    const auto found = std::find_if(std::begin(kInputMessages), std::end(kInputMessages),
                                    [&msg](const InputMessageName& input) { return input.message == msg.message; });
    if (found == std::end(kInputMessages)) return;
    if (found->mouse) {
        std::fprintf(log, "%s %d %d\n", found->name, static_cast<int>(static_cast<short>(msg.lParam & 0xFFFF)),
                     static_cast<int>(static_cast<short>((msg.lParam >> 16) & 0xFFFF)));
    } else {
        std::fprintf(log, "%s %u\n", found->name, static_cast<unsigned>(msg.wParam));
    }
    std::fflush(log);
}

// Set before main, so the program's first message is seen.
struct Install {
    Install() { SetDispatchObserver(LogInput); }
} install;

}  // namespace
