// Implemented: the thread's message queue, in Windows' order: messages sent are handled at
// once (the backend's events send theirs while PeekMessageA has it report them), then posted
// messages are taken, then the quit request, then key and mouse input. PeekMessageA never
// waits. Taking an input message sets the thread's key state (key_state.cpp), which
// TranslateMessage reads: it posts WM_CHAR/WM_SYSCHAR as Windows' US layout makes them:
// letters, digits and punctuation with Shift and Caps Lock, Space, Enter, Tab, Backspace,
// Escape, and the control characters of Ctrl (Ctrl+A to Ctrl+Z give 0x01 to 0x1A). The
// default window procedure is default_window_procedure.cpp's. DispatchMessageA hands each
// message to the tests' observer where one is set (dispatch_observer.h).
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "message_queue.h"

#include "backend.h"
#include "dispatch_observer.h"
#include "key_state.h"
#include "layer.h"
#include "platform_layer_calls.h"
#include "platform_messages.h"
#include "window.h"

#include <algorithm>
#include <deque>

namespace {

// A key or mouse message waiting, with Caps Lock's toggle as its event left it (which taking a
// key message sets).
struct InputMessage {
    MSG msg;
    bool capsLock = false;
};

// The thread's queue as Windows keeps it: posted messages (TranslateMessage's characters among
// them), the quit request and input, each apart, taken in that order.
struct Queue {
    std::deque<MSG> posted;
    bool quitPosted = false;
    int quitCode = 0;
    std::deque<InputMessage> input;
};

Queue& TheQueue() {
    return ProcessWide<Queue>();
}

DispatchObserver dispatchObserver = nullptr;

// The time stamped on messages.
DWORD MessageTime() {
    return backend::Milliseconds();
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

// The character of a key with the modifiers of the key state, -1 for none. Ctrl with Alt
// (AltGr) gives none on this layout.
int CharacterOf(WPARAM virtualKey) {
    const bool shift = KeyHeld(VK_SHIFT);
    const bool control = KeyHeld(VK_CONTROL);
    if (control && KeyHeld(VK_MENU)) return -1;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        if (control) return static_cast<int>(virtualKey - 'A' + 1);
        const bool capitals = shift != KeyToggled(VK_CAPITAL);
        return static_cast<int>(capitals ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (control && shift) return ShiftedControlCharacter(virtualKey);
    for (const KeyCharacters& key : kKeyCharacters) {
        if (static_cast<WPARAM>(key.virtualKey) != virtualKey) continue;
        return control ? key.control : shift ? key.shifted : key.plain;
    }
    return -1;
}

}  // namespace

void SetDispatchObserver(DispatchObserver observer) {
    dispatchObserver = observer;
}

void ForgetQueuedMessages(HWND window) {
    Queue& queue = TheQueue();
    std::erase_if(queue.posted, [window](const MSG& msg) { return msg.hwnd == window; });
    std::erase_if(queue.input, [window](const InputMessage& input) { return input.msg.hwnd == window; });
}

void EnqueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool capsLock) {
    TheQueue().input.push_back(InputMessage{MSG{window, message, wParam, lParam, MessageTime(), POINT{0, 0}}, capsLock});
}

void EnqueueMouseMove(HWND window, WPARAM wParam, LPARAM lParam, bool capsLock) {
    auto& input = TheQueue().input;
    if (!input.empty() && input.back().msg.hwnd == window && input.back().msg.message == WM_MOUSEMOVE) {
        input.back().msg.wParam = wParam;
        input.back().msg.lParam = lParam;
        input.back().capsLock = capsLock;
        return;
    }
    EnqueueInput(window, WM_MOUSEMOVE, wParam, lParam, capsLock);
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr || (window != nullptr && LiveWindow(window) == nullptr)) return FALSE;
    if (Layer().video.IsReady()) backend::PumpEvents();
    Queue& queue = TheQueue();
    const bool remove = (removeMessage & PM_REMOVE) != 0;
    const auto passes = [&](const MSG& pending) {
        return (window == nullptr || pending.hwnd == window) && PassesRange(pending.message, filterMin, filterMax);
    };
    const auto posted = std::find_if(queue.posted.begin(), queue.posted.end(), passes);
    if (posted != queue.posted.end()) {
        *msg = *posted;
        if (remove) queue.posted.erase(posted);
        return TRUE;
    }
    // Whatever the range asks for, as Windows gives it.
    if (queue.quitPosted) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, MessageTime(), POINT{0, 0}};
        if (remove) queue.quitPosted = false;
        return TRUE;
    }
    const auto input = std::find_if(queue.input.begin(), queue.input.end(),
                                    [&](const InputMessage& pending) { return passes(pending.msg); });
    if (input != queue.input.end()) {
        *msg = input->msg;
        if (remove) {
            TakeInputKeys(input->msg, input->capsLock);
            queue.input.erase(input);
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
        TheQueue().posted.push_back(
            MSG{msg->hwnd, message, static_cast<WPARAM>(character), msg->lParam, msg->time, msg->pt});
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    const PlatformWindow* window = LiveWindow(msg->hwnd);
    if (window == nullptr) return 0;
    if (dispatchObserver != nullptr) dispatchObserver(*msg);
    return window->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && LiveWindow(window) == nullptr) return FALSE;
    TheQueue().posted.push_back(MSG{window, message, wParam, lParam, MessageTime(), POINT{0, 0}});
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const PlatformWindow* live = LiveWindow(window);
    return live != nullptr ? live->procedure(window, message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) {
    Queue& queue = TheQueue();
    queue.quitPosted = true;
    queue.quitCode = exitCode;
}

