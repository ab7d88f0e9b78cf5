// Implemented: the thread's message queue, in Windows' order: messages sent are handled at
// once (the backend's events send theirs while PeekMessageA has it report them), then posted
// messages are taken, then the quit request, then key and mouse input. PeekMessageA never
// waits. The thread's key state (GetKeyState, and what TranslateMessage reads) changes as
// Windows changes it, as input messages are taken: each key or button message taken sets its
// own key only. TranslateMessage posts WM_CHAR/WM_SYSCHAR as Windows' US layout makes them:
// letters, digits and punctuation with Shift and Caps Lock, Space, Enter, Tab, Backspace,
// Escape, and the control characters of Ctrl (Ctrl+A to Ctrl+Z give 0x01 to 0x1A). The
// default window procedure is default_window_procedure.cpp's. With HELVANE_INPUT_LOG naming a file, every key
// and mouse message a window procedure is handed is also written there, one line each, as it
// is dispatched: the end-to-end cases read it to see that the program got the input they sent.
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "state.h"
#include "platform_testing.h"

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

// "WM_KEYDOWN 27" (the virtual key) or "WM_MOUSEMOVE 320 240" (the client position), written
// and flushed at once, so a reader sees each line while the program runs.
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

bool PassesRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// The US layout's characters of the keys that have any beside letters: unshifted, shifted,
// with Ctrl (-1: none), as Windows' layout tables give them.
struct KeyCharacters {
    int virtualKey;
    int plain;
    int shifted;
    int control;
};
constexpr KeyCharacters kKeyCharacters[] = {
    {'0', '0', ')', -1},          {'1', '1', '!', -1},          {'2', '2', '@', -1},
    {'3', '3', '#', -1},          {'4', '4', '$', -1},          {'5', '5', '%', -1},
    {'6', '6', '^', -1},          {'7', '7', '&', -1},          {'8', '8', '*', -1},
    {'9', '9', '(', -1},          {VK_OEM_1, ';', ':', -1},     {VK_OEM_PLUS, '=', '+', -1},
    {VK_OEM_COMMA, ',', '<', -1}, {VK_OEM_MINUS, '-', '_', -1}, {VK_OEM_PERIOD, '.', '>', -1},
    {VK_OEM_2, '/', '?', -1},     {VK_OEM_3, '`', '~', -1},     {VK_OEM_4, '[', '{', 0x1B},
    {VK_OEM_5, '\\', '|', 0x1C},  {VK_OEM_6, ']', '}', 0x1D},   {VK_OEM_7, '\'', '"', -1},
    {VK_OEM_102, '\\', '|', 0x1C}, {VK_SPACE, ' ', ' ', ' '},    {VK_RETURN, '\r', '\r', '\n'},
    {VK_TAB, '\t', '\t', -1},      {VK_BACK, '\b', '\b', 0x7F},  {VK_ESCAPE, 0x1B, 0x1B, 0x1B},
};

// Ctrl with Shift: the layout's further control characters, on the keys of @, ^ and _.
int ShiftedControlCharacter(WPARAM virtualKey) {
    switch (virtualKey) {
    case '2': return 0x00;
    case '6': return 0x1E;
    case VK_OEM_MINUS: return 0x1F;
    default: return -1;
    }
}

bool Held(int virtualKey) {
    return (Layer().keyState[virtualKey] & kKeyHeld) != 0;
}

// The character of a key with the modifiers of the key state, -1 for none. Ctrl with Alt
// (AltGr) gives none on this layout.
int CharacterOf(WPARAM virtualKey) {
    const bool shift = Held(VK_SHIFT);
    const bool control = Held(VK_CONTROL);
    if (control && Held(VK_MENU)) return -1;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        if (control) return static_cast<int>(virtualKey - 'A' + 1);
        const bool capitals = shift != ((Layer().keyState[VK_CAPITAL] & kKeyToggled) != 0);
        return static_cast<int>(capitals ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (control && shift) return ShiftedControlCharacter(virtualKey);
    for (const KeyCharacters& key : kKeyCharacters) {
        if (static_cast<WPARAM>(key.virtualKey) != virtualKey) continue;
        return control ? key.control : shift ? key.shifted : key.plain;
    }
    return -1;
}

// Sets a key held or let go in the key state; a press of a key not held toggles it.
void SetHeld(int virtualKey, bool held) {
    BYTE& state = Layer().keyState[virtualKey];
    if (held && (state & kKeyHeld) == 0) state ^= kKeyToggled;
    state = static_cast<BYTE>(held ? state | kKeyHeld : state & ~kKeyHeld);
}

// What taking an input message changes in the key state, as Windows changes it (Wine's
// server: update_input_key_state): the message's own key or button, nothing else. Caps
// Lock's toggle is the system's, as each key message's event reported it.
void TakeInput(const InputMessage& input) {
    const MSG& msg = input.msg;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        SetHeld(static_cast<int>(msg.wParam & 0xFF), msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN);
        BYTE& capsLock = Layer().keyState[VK_CAPITAL];
        capsLock = static_cast<BYTE>(input.capsLock ? capsLock | kKeyToggled : capsLock & ~kKeyToggled);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: SetHeld(VK_LBUTTON, msg.message == WM_LBUTTONDOWN); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: SetHeld(VK_RBUTTON, msg.message == WM_RBUTTONDOWN); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: SetHeld(VK_MBUTTON, msg.message == WM_MBUTTONDOWN); break;
    default: break;
    }
}

}  // namespace

void ForgetQueuedMessages(HWND window) {
    LayerState& layer = Layer();
    std::erase_if(layer.posted, [window](const MSG& msg) { return msg.hwnd == window; });
    std::erase_if(layer.input, [window](const InputMessage& input) { return input.msg.hwnd == window; });
}

DWORD MessageTime() {
    return backend::Milliseconds();
}

void EnqueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool capsLock) {
    Layer().input.push_back(InputMessage{MSG{window, message, wParam, lParam, MessageTime(), POINT{0, 0}}, capsLock});
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr || (window != nullptr && LiveWindow(window) == nullptr)) return FALSE;
    LayerState& layer = Layer();
    if (layer.video.IsReady()) backend::PumpEvents();
    const bool remove = (removeMessage & PM_REMOVE) != 0;
    const auto passes = [&](const MSG& pending) {
        return (window == nullptr || pending.hwnd == window) && PassesRange(pending.message, filterMin, filterMax);
    };
    const auto posted = std::find_if(layer.posted.begin(), layer.posted.end(), passes);
    if (posted != layer.posted.end()) {
        *msg = *posted;
        if (remove) layer.posted.erase(posted);
        return TRUE;
    }
    // Whatever the range asks for, as Windows gives it.
    if (layer.quitPosted) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(layer.quitCode), 0, MessageTime(), POINT{0, 0}};
        if (remove) layer.quitPosted = false;
        return TRUE;
    }
    const auto input = std::find_if(layer.input.begin(), layer.input.end(),
                                    [&](const InputMessage& pending) { return passes(pending.msg); });
    if (input != layer.input.end()) {
        *msg = input->msg;
        if (remove) {
            TakeInput(*input);
            layer.input.erase(input);
        }
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
        return msg != nullptr && (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) ? TRUE : FALSE;
    }
    const int character = CharacterOf(msg->wParam);
    if (character >= 0) {
        // Posted, as Windows posts it: after the messages posted before it, before any input.
        const UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        Layer().posted.push_back(
            MSG{msg->hwnd, message, static_cast<WPARAM>(character), msg->lParam, msg->time, msg->pt});
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    const PlatformWindow* window = LiveWindow(msg->hwnd);
    if (window == nullptr) return 0;
    LogInput(*msg);
    return window->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && LiveWindow(window) == nullptr) return FALSE;
    Layer().posted.push_back(MSG{window, message, wParam, lParam, MessageTime(), POINT{0, 0}});
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const PlatformWindow* live = LiveWindow(window);
    return live != nullptr ? live->procedure(window, message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) {
    LayerState& layer = Layer();
    layer.quitPosted = true;
    layer.quitCode = exitCode;
}


SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 0xFF) return 0;
    const BYTE state = Layer().keyState[virtualKey];
    return static_cast<SHORT>(((state & kKeyHeld) != 0 ? 0x8000 : 0) | (state & kKeyToggled));
}
