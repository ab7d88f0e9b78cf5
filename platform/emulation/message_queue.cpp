// Implemented: the thread's message queue, in Windows' order: messages sent are handled at
// once (the backend's events send theirs while PeekMessageA has it report them), then posted
// messages are taken, then the quit request, then key and mouse input. PeekMessageA never
// waits. Each input message carries the keys and buttons held right after its event; taking
// it makes that the layer's key state, which TranslateMessage reads, as Windows updates a
// thread's key state as each input message is taken. TranslateMessage posts WM_CHAR/WM_SYSCHAR
// for US-layout letters, digits, Space, Enter, Tab, Backspace and Escape. The default window
// procedure is default_window_procedure.cpp's. With HELVANE_INPUT_LOG naming a file, every key
// and mouse message a window procedure is handed is also written there, one line each, as it
// is dispatched: the end-to-end cases read it to see that the program got the input they sent.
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

// The character of a key with the modifiers of the key state.
char CharacterOf(WPARAM virtualKey) {
    const KeyModifiers& modifiers = Layer().takenState.keys;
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
    LayerState& layer = Layer();
    std::erase_if(layer.posted, [window](const MSG& msg) { return msg.hwnd == window; });
    std::erase_if(layer.input, [window](const InputMessage& input) { return input.msg.hwnd == window; });
}

DWORD MessageTime() {
    return backend::Milliseconds();
}

void EnqueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const InputState& state) {
    Layer().input.push_back(InputMessage{MSG{window, message, wParam, lParam, MessageTime(), POINT{0, 0}}, state});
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
            layer.takenState = input->state;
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
    const char character = CharacterOf(msg->wParam);
    if (character != 0) {
        // Posted, as Windows posts it: after the messages posted before it, before any input.
        const UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        Layer().posted.push_back(MSG{msg->hwnd, message, static_cast<WPARAM>(static_cast<unsigned char>(character)),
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
