// A window that writes what its thread's queue gives it, to input.log in the working folder:
// the same source built for Windows and over the emulation, driven by the same X input
// (input_log.sh), so the two logs must be equal. Each scenario writes its line
// ("scenario NAME: XDOTOOL ARGUMENTS"), which the driver answers with that input and then a
// middle click; once the click's WM_MBUTTONUP is waiting, every message the scenario's input
// made is queued, and the scenario takes them in its own order, range by range, translating
// and dispatching each as a program's loop does. Each message taken is logged with its
// parameters and the thread's key state right after it is taken (GetKeyState), which is what
// Windows changes as key and mouse messages leave the queue.
#include "platform.h"
#include "platform_messages.h"
#include "platform_testing.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

std::FILE* logFile = nullptr;

struct Range {
    UINT first;
    UINT last;
};
constexpr Range kAll{0, 0};
constexpr Range kKeys{WM_KEYFIRST, WM_KEYLAST};
constexpr Range kMouse{WM_MOUSEFIRST, WM_MOUSELAST};

// What a scenario posts itself before it takes anything.
enum class Posts { None, AppAndQuit, AppPair };

struct Scenario {
    const char* name;
    const char* input;  // xdotool's arguments
    Posts posts;
    std::vector<Range> takes;  // then everything left
};

const Scenario kScenarios[] = {
    // TranslateMessage's control characters. Not Ctrl+Backspace, where wine differs from
    // Windows: wine gives 0x08, while the US layout's table (kbdus, its Ctrl column:
    // "{VK_BACK ,0 ,'\b' ,'\b' ,0x7f }") gives 0x7F, as the emulation does.
    {"ctrl_letters", "key ctrl+a ctrl+b ctrl+z ctrl+shift+b", Posts::None, {}},
    {"ctrl_others",
     "key ctrl+1 ctrl+2 ctrl+6 ctrl+shift+2 ctrl+shift+6 ctrl+minus ctrl+shift+minus ctrl+space ctrl+Return "
     "ctrl+Tab ctrl+Escape ctrl+bracketleft ctrl+backslash ctrl+bracketright",
     Posts::None, {}},
    {"shift_letters", "key a shift+a shift+1 shift+slash semicolon shift+apostrophe grave shift+equal", Posts::None,
     {}},
    {"caps_lock", "key Caps_Lock a shift+a 1 Caps_Lock a", Posts::None, {}},
    // Which key messages are system keys, and their characters.
    {"alt_then_key", "keydown alt key x keyup alt", Posts::None, {}},
    {"alt_alone", "key alt", Posts::None, {}},
    {"alt_then_ctrl", "keydown alt key ctrl keyup alt", Posts::None, {}},
    {"ctrl_then_alt", "keydown ctrl key alt x keyup ctrl", Posts::None, {}},
    {"alt_letters", "key alt+a alt+shift+a alt+1 alt+space ctrl+alt+a", Posts::None, {}},
    {"f10", "key F10 shift+F10", Posts::None, {}},
    // The default window procedure's close: Alt+F4 only.
    {"alt_f4", "key alt+F4", Posts::None, {}},
    {"ctrl_alt_f4", "key ctrl+alt+F4", Posts::None, {}},
    // The key state as messages are taken out of their order.
    {"keys_before_click", "keydown shift click 1 keyup shift", Posts::None, {kKeys}},
    {"click_before_keys", "keydown shift click 1 keyup shift", Posts::None, {kMouse}},
    {"ctrl_click_keys_first", "keydown ctrl click 3 keyup ctrl", Posts::None, {kKeys}},
    // The queue's order: posted messages, then the quit, then input; ranges that end exactly
    // at a waiting message.
    {"posted_order", "key a", Posts::AppAndQuit, {}},
    {"range_ends", "key a click 1", Posts::AppPair,
     {{WM_KEYUP, WM_KEYUP}, {WM_APP, WM_APP + 1}, {WM_MOUSEMOVE, WM_LBUTTONDOWN}, {WM_CHAR, WM_CHAR}}},
};

struct Name {
    UINT message;
    const char* name;
};
constexpr Name kNames[] = {
    {WM_KEYDOWN, "WM_KEYDOWN"},         {WM_KEYUP, "WM_KEYUP"},           {WM_CHAR, "WM_CHAR"},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},   {WM_SYSKEYUP, "WM_SYSKEYUP"},     {WM_SYSCHAR, "WM_SYSCHAR"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},   {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
    {WM_RBUTTONUP, "WM_RBUTTONUP"},     {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"},   {WM_CLOSE, "WM_CLOSE"},           {WM_QUIT, "WM_QUIT"},
};

// The messages logged; others (painting, moves, the frame's own) are taken and handled unlogged.
const char* NameOf(UINT message) {
    for (const Name& name : kNames) {
        if (name.message == message) return name.name;
    }
    return message >= WM_APP && message < WM_APP + 16 ? "WM_APP" : nullptr;
}

bool Down(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

void LogKeyState() {
    std::fprintf(logFile, " | shift %d ctrl %d alt %d caps %d%d | buttons %d%d%d", Down(VK_SHIFT), Down(VK_CONTROL),
                 Down(VK_MENU), Down(VK_CAPITAL), GetKeyState(VK_CAPITAL) & 1, Down(VK_LBUTTON), Down(VK_MBUTTON),
                 Down(VK_RBUTTON));
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// One line: the name, wParam, then for keys and characters lParam's repeat count and its
// Alt, previous-state and release bits (the scan code differs between systems), for keys the
// key's own state, for mouse buttons their MK_ flags; then the key state.
void LogTaken(const MSG& msg) {
    const char* name = NameOf(msg.message);
    if (name == nullptr) return;
    const unsigned wParam = static_cast<unsigned>(msg.wParam);
    if (msg.message >= WM_APP) {
        std::fprintf(logFile, "  WM_APP+%u %u", msg.message - WM_APP, wParam);
    } else {
        std::fprintf(logFile, "  %s 0x%02x", name, wParam);
    }
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        const auto bits = static_cast<unsigned long>(msg.lParam);
        std::fprintf(logFile, " repeat %lu alt %lu was %lu up %lu", bits & 0xFFFF, (bits >> 29) & 1, (bits >> 30) & 1,
                     (bits >> 31) & 1);
        if (IsKeyMessage(msg.message)) std::fprintf(logFile, " key %d", Down(static_cast<int>(msg.wParam)));
    }
    if (msg.message != WM_QUIT) LogKeyState();
    std::fprintf(logFile, "\n");
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // Logged and kept: the next scenarios need the window.
        std::fprintf(logFile, "  handled WM_CLOSE\n");
        return 0;
    case WM_SYSCOMMAND:
        // Only the close goes on; the window menu (SC_KEYMENU, from Alt alone or Alt+letter)
        // would run a modal loop of its own.
        if ((wParam & 0xFFF0) != SC_CLOSE) return 0;
        break;
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // What enters the window menu: kept from the default procedure, as above.
        return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void Handle(const MSG& msg) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

// Takes what the range gives until it gives nothing; a quit is taken, not obeyed.
void TakeRange(Range range, bool log) {
    if (log) std::fprintf(logFile, " take 0x%03x-0x%03x\n", range.first, range.last);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, range.first, range.last, PM_REMOVE)) {
        if (log) LogTaken(msg);
        if (msg.message != WM_QUIT) Handle(msg);
    }
}

// The range runs on past WM_MBUTTONUP over mouse messages the driver never makes, so that a
// range taken to end before its last number shows in the log, not as a wait without end.
void WaitForSentinel() {
    MSG msg;
    while (!PeekMessageA(&msg, nullptr, WM_MBUTTONUP, WM_MOUSELAST, PM_NOREMOVE)) {
    }
}

void Post(HWND window, Posts posts) {
    switch (posts) {
    case Posts::None: break;
    case Posts::AppAndQuit:
        PostMessageA(window, WM_APP, 1, 0);
        PostQuitMessage(7);
        PostMessageA(window, WM_APP, 2, 0);
        break;
    case Posts::AppPair:
        PostMessageA(window, WM_APP + 1, 1, 0);
        PostMessageA(window, WM_APP + 2, 2, 0);
        break;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    logFile = std::fopen("input.log", "wb");
    if (logFile == nullptr) return 1;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "HelvaneInputLog";
    if (RegisterClassA(&windowClass) == 0) return 1;
    HWND window = CreateWindowExA(0, "HelvaneInputLog", "helvane input log", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    // The driver gives the window the focus and puts the pointer in it.
    while (GetFocus() != window) TakeRange(kAll, false);
    for (const Scenario& scenario : kScenarios) {
        TakeRange(kAll, false);
        std::fprintf(logFile, "scenario %s: %s\n", scenario.name, scenario.input);
        std::fflush(logFile);
        WaitForSentinel();
        Post(window, scenario.posts);
        for (const Range& range : scenario.takes) TakeRange(range, true);
        TakeRange(kAll, true);
    }
    std::fprintf(logFile, "end\n");
    std::fclose(logFile);
    DestroyWindow(window);
    return 0;
}
