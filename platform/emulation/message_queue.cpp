// Implemented: the thread's message queue. PeekMessageA never waits: it has the backend
// report what happened (events.cpp turns that into messages), then takes the first message
// that passes the filters. Default handling: WM_CLOSE destroys the window; Alt+F4 posts
// WM_SYSCOMMAND SC_CLOSE, which sends WM_CLOSE; everything else returns 0. TranslateMessage
// posts WM_CHAR/WM_SYSCHAR for US-layout letters, digits, Space, Enter, Tab, Backspace and
// Escape. With HELVANE_INPUT_LOG naming a file, every key and mouse message a window
// procedure is handed is also written there, one line each, as it is dispatched: the
// end-to-end cases read it to see that the program got the input they sent.
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "state.h"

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

char CharacterOf(WPARAM virtualKey) {
    const KeyModifiers modifiers = backend::CurrentKeyModifiers();
    const bool capitals = modifiers.shift != modifiers.capsLock;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        return static_cast<char>(capitals ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (virtualKey >= '0' && virtualKey <= '9' && !modifiers.shift) return static_cast<char>(virtualKey);
    switch (virtualKey) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_BACK: return '\b';
    case VK_ESCAPE: return '\x1b';
    default: return 0;
    }
}

}  // namespace

void ForgetQueuedMessages(HWND window) {
    std::erase_if(Layer().queue, [window](const MSG& msg) { return msg.hwnd == window; });
}

DWORD MessageTime() {
    return backend::Milliseconds();
}

void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Layer().queue.push_back(MSG{window, message, wParam, lParam, MessageTime(), POINT{0, 0}});
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr || (window != nullptr && LiveWindow(window) == nullptr)) return FALSE;
    LayerState& layer = Layer();
    if (layer.video.IsReady()) backend::PumpEvents();
    const auto found = std::find_if(layer.queue.begin(), layer.queue.end(), [&](const MSG& pending) {
        return (window == nullptr || pending.hwnd == window) && PassesRange(pending.message, filterMin, filterMax);
    });
    if (found != layer.queue.end()) {
        *msg = *found;
        if ((removeMessage & PM_REMOVE) != 0) layer.queue.erase(found);
        return TRUE;
    }
    if (layer.quitPosted && PassesRange(WM_QUIT, filterMin, filterMax)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(layer.quitCode), 0, MessageTime(), POINT{0, 0}};
        if ((removeMessage & PM_REMOVE) != 0) layer.quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
        return msg != nullptr && (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) ? TRUE : FALSE;
    }
    const char character = CharacterOf(msg->wParam);
    if (character != 0) {
        // The character comes next, before anything else already waiting.
        const UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        Layer().queue.push_front(MSG{msg->hwnd, message, static_cast<WPARAM>(static_cast<unsigned char>(character)),
                                     msg->lParam, msg->time, msg->pt});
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
    Enqueue(window, message, wParam, lParam);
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

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & kKeyAltHeld) != 0) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are Windows' own.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}
