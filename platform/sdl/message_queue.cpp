// Implemented: the thread's message queue. PeekMessageA never waits: it pumps SDL's events,
// turns them into Win32 messages, then takes the first message that passes the filters.
// Synthesised from SDL events:
// - sent at once (as Windows sends them, not queued): WM_SIZE (SIZE_RESTORED with the
//   client size when it changes or the window is restored, SIZE_MINIMIZED with 0 x 0 on
//   minimise), WM_SETFOCUS, WM_KILLFOCUS, and WM_CLOSE for the window manager's close;
// - queued: WM_KEYDOWN/WM_KEYUP, WM_SYSKEYDOWN/WM_SYSKEYUP (keys while Alt is held without
//   Ctrl, Alt itself, F10), WM_MOUSEMOVE (coalesced, as Windows does), the left, right and
//   middle button messages and WM_MOUSEWHEEL.
// Default handling: WM_CLOSE destroys the window; Alt+F4 posts WM_SYSCOMMAND SC_CLOSE, which
// sends WM_CLOSE; everything else returns 0. TranslateMessage posts WM_CHAR/WM_SYSCHAR for
// US-layout letters, digits, Space, Enter, Tab, Backspace and Escape.
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "key_map.h"
#include "layer.h"

#include <algorithm>

namespace {

// Flags Windows puts in mouse messages' wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;
constexpr LPARAM KEY_ALT_HELD = LPARAM{1} << 29;
constexpr LPARAM KEY_WAS_DOWN = LPARAM{1} << 30;
constexpr LPARAM KEY_RELEASED = LPARAM{1} << 31;

bool PassesRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

DWORD MessageTime() {
    return static_cast<DWORD>(SDL_GetTicks());
}

void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Layer().queue.push_back(MSG{window, message, wParam, lParam, MessageTime(), POINT{0, 0}});
}

WPARAM MouseKeyFlags() {
    const Uint32 buttons = Layer().mouseButtons;
    const SDL_Keymod modifiers = SDL_GetModState();
    WPARAM flags = 0;
    if ((buttons & SDL_BUTTON_LMASK) != 0) flags |= MK_LBUTTON;
    if ((buttons & SDL_BUTTON_RMASK) != 0) flags |= MK_RBUTTON;
    if ((buttons & SDL_BUTTON_MMASK) != 0) flags |= MK_MBUTTON;
    if ((modifiers & KMOD_SHIFT) != 0) flags |= MK_SHIFT;
    if ((modifiers & KMOD_CTRL) != 0) flags |= MK_CONTROL;
    return flags;
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
    PlatformWindow* window = WindowFromSdlId(event.windowID);
    if (window == nullptr) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        SendMessageA(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        SendMinimized(*window);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        window->minimized = false;
        SendSizeIfChanged(*window);
        break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        ApplyFrameOnce(*window);
        if ((window = WindowFromSdlId(event.windowID)) != nullptr) SendSizeIfChanged(*window);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MOVED:
        ApplyFrameOnce(*window);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SendMessageA(window, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SendMessageA(window, WM_KILLFOCUS, 0, 0);
        break;
    default:
        break;
    }
}

void TranslateKeyEvent(const SDL_KeyboardEvent& event) {
    PlatformWindow* window = WindowFromSdlId(event.windowID);
    const int virtualKey = VirtualKeyFromSdl(event.keysym.sym);
    if (window == nullptr || virtualKey == 0) return;
    const bool pressed = event.type == SDL_KEYDOWN;
    const bool altHeld = (event.keysym.mod & KMOD_ALT) != 0;
    const bool ctrlHeld = (event.keysym.mod & KMOD_CTRL) != 0;
    // Windows routes Alt combinations (but not AltGr-style Ctrl+Alt), Alt and F10 to the
    // system keys that drive the window menu and Alt+F4.
    const bool systemKey = virtualKey == VK_F10 || ((altHeld || virtualKey == VK_MENU) && !ctrlHeld);
    LPARAM lParam = 1;
    if (altHeld) lParam |= KEY_ALT_HELD;
    if (!pressed || event.repeat != 0) lParam |= KEY_WAS_DOWN;
    if (!pressed) lParam |= KEY_RELEASED;
    const UINT message =
        pressed ? (systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN) : (systemKey ? WM_SYSKEYUP : WM_KEYUP);
    Enqueue(window, message, static_cast<WPARAM>(virtualKey), lParam);
}

void TranslateMouseMotion(const SDL_MouseMotionEvent& event) {
    PlatformWindow* window = WindowFromSdlId(event.windowID);
    if (window == nullptr) return;
    const LPARAM position = MAKELPARAM(event.x, event.y);
    auto& queue = Layer().queue;
    if (!queue.empty() && queue.back().hwnd == window && queue.back().message == WM_MOUSEMOVE) {
        queue.back().wParam = MouseKeyFlags();
        queue.back().lParam = position;
        return;
    }
    Enqueue(window, WM_MOUSEMOVE, MouseKeyFlags(), position);
}

UINT ButtonMessage(Uint8 button, bool pressed) {
    switch (button) {
    case SDL_BUTTON_LEFT: return pressed ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return pressed ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return pressed ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

void TranslateMouseButton(const SDL_MouseButtonEvent& event) {
    PlatformWindow* window = WindowFromSdlId(event.windowID);
    const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
    const UINT message = ButtonMessage(event.button, pressed);
    if (window == nullptr || message == 0) return;
    Uint32& buttons = Layer().mouseButtons;
    const auto mask = static_cast<Uint32>(SDL_BUTTON(event.button));
    buttons = pressed ? (buttons | mask) : (buttons & ~mask);
    Enqueue(window, message, MouseKeyFlags(), MAKELPARAM(event.x, event.y));
}

void TranslateMouseWheel(const SDL_MouseWheelEvent& event) {
    PlatformWindow* window = WindowFromSdlId(event.windowID);
    if (window == nullptr || event.y == 0) return;
    // Windows gives the wheel message screen coordinates.
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const WPARAM wParam = MouseKeyFlags() | (static_cast<WPARAM>(static_cast<WORD>(event.y * WHEEL_DELTA)) << 16);
    Enqueue(window, WM_MOUSEWHEEL, wParam, MAKELPARAM(x, y));
}

void TranslateSdlEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKeyEvent(event.key); break;
    case SDL_MOUSEMOTION: TranslateMouseMotion(event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateMouseButton(event.button); break;
    case SDL_MOUSEWHEEL: TranslateMouseWheel(event.wheel); break;
    // SDL_QUIT follows the last window's close, which arrives as that window's WM_CLOSE.
    default: break;
    }
}

void PumpSdlEvents() {
    if (!Layer().video.IsReady()) return;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) TranslateSdlEvent(event);
}

char CharacterOf(WPARAM virtualKey) {
    const SDL_Keymod modifiers = SDL_GetModState();
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool capitals = shift != ((modifiers & KMOD_CAPS) != 0);
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        return static_cast<char>(capitals ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (virtualKey >= '0' && virtualKey <= '9' && !shift) return static_cast<char>(virtualKey);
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

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr) return FALSE;
    PumpSdlEvents();
    LayerState& layer = Layer();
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
    return window != nullptr ? window->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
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
        if (wParam == VK_F4 && (lParam & KEY_ALT_HELD) != 0) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are Windows' own.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}
