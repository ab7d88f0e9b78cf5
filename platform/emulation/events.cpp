// Implemented: what the backend reports, turned into the messages Windows would make of it.
// - sent at once (as Windows sends them, not queued): WM_SIZE (SIZE_RESTORED with the
//   client size when it changes or the window is restored, SIZE_MINIMIZED with 0 x 0 on
//   minimise), WM_SETFOCUS, WM_KILLFOCUS, and WM_CLOSE for the system's close;
// - queued: WM_KEYDOWN/WM_KEYUP, WM_SYSKEYDOWN/WM_SYSKEYUP (keys while Alt is held without
//   Ctrl, Alt itself, F10), WM_MOUSEMOVE (coalesced, as Windows does), the left, right and
//   middle button messages and WM_MOUSEWHEEL.
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "events.h"

#include "state.h"

namespace {

// Flags Windows puts in mouse messages' wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;
constexpr LPARAM KEY_WAS_DOWN = LPARAM{1} << 30;
constexpr LPARAM KEY_RELEASED = LPARAM{1} << 31;

WPARAM MouseKeyFlags() {
    const MouseButtons& buttons = Layer().mouseButtons;
    const KeyModifiers modifiers = backend::CurrentKeyModifiers();
    WPARAM flags = 0;
    if (buttons.left) flags |= MK_LBUTTON;
    if (buttons.right) flags |= MK_RBUTTON;
    if (buttons.middle) flags |= MK_MBUTTON;
    if (modifiers.shift) flags |= MK_SHIFT;
    if (modifiers.control) flags |= MK_CONTROL;
    return flags;
}

UINT ButtonMessage(int button, bool pressed) {
    switch (button) {
    case 1: return pressed ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case 2: return pressed ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case 3: return pressed ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

bool* HeldFlag(int button) {
    MouseButtons& buttons = Layer().mouseButtons;
    switch (button) {
    case 1: return &buttons.left;
    case 2: return &buttons.right;
    case 3: return &buttons.middle;
    default: return nullptr;
    }
}

}  // namespace

namespace events {

void WindowClosed(NativeWindow* native) {
    if (PlatformWindow* window = WindowFromNative(native)) SendMessageA(window, WM_CLOSE, 0, 0);
}

void WindowMinimized(NativeWindow* native) {
    if (PlatformWindow* window = WindowFromNative(native)) SendMinimized(*window);
}

void WindowRestored(NativeWindow* native) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr) return;
    window->minimized = false;
    SendSizeIfChanged(*window);
}

void WindowResized(NativeWindow* native) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr) return;
    ApplyFrameOnce(*window);
    // The size message may have closed the window.
    if ((window = WindowFromNative(native)) != nullptr) SendSizeIfChanged(*window);
}

void WindowFrameMayHaveChanged(NativeWindow* native) {
    if (PlatformWindow* window = WindowFromNative(native)) ApplyFrameOnce(*window);
}

void WindowFocusGained(NativeWindow* native) {
    if (PlatformWindow* window = WindowFromNative(native)) SendMessageA(window, WM_SETFOCUS, 0, 0);
}

void WindowFocusLost(NativeWindow* native) {
    if (PlatformWindow* window = WindowFromNative(native)) SendMessageA(window, WM_KILLFOCUS, 0, 0);
}

void Key(NativeWindow* native, int virtualKey, bool pressed, bool repeat, const KeyModifiers& modifiers) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr || virtualKey == 0) return;
    // Windows routes Alt combinations (but not AltGr-style Ctrl+Alt), Alt and F10 to the
    // system keys that drive the window menu and Alt+F4.
    const bool systemKey = virtualKey == VK_F10 || ((modifiers.alt || virtualKey == VK_MENU) && !modifiers.control);
    LPARAM lParam = 1;
    if (modifiers.alt) lParam |= kKeyAltHeld;
    if (!pressed || repeat) lParam |= KEY_WAS_DOWN;
    if (!pressed) lParam |= KEY_RELEASED;
    const UINT message =
        pressed ? (systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN) : (systemKey ? WM_SYSKEYUP : WM_KEYUP);
    Enqueue(window, message, static_cast<WPARAM>(virtualKey), lParam);
}

void MouseMoved(NativeWindow* native, int x, int y) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr) return;
    const LPARAM position = MAKELPARAM(x, y);
    auto& queue = Layer().queue;
    if (!queue.empty() && queue.back().hwnd == window && queue.back().message == WM_MOUSEMOVE) {
        queue.back().wParam = MouseKeyFlags();
        queue.back().lParam = position;
        return;
    }
    Enqueue(window, WM_MOUSEMOVE, MouseKeyFlags(), position);
}

void MouseButton(NativeWindow* native, int button, bool pressed, int x, int y) {
    PlatformWindow* window = WindowFromNative(native);
    const UINT message = ButtonMessage(button, pressed);
    if (window == nullptr || message == 0) return;
    *HeldFlag(button) = pressed;
    Enqueue(window, message, MouseKeyFlags(), MAKELPARAM(x, y));
}

void MouseWheel(NativeWindow* native, int notches) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr || notches == 0) return;
    // Windows gives the wheel message screen coordinates.
    int x = 0;
    int y = 0;
    backend::GetMousePositionOnScreen(x, y);
    const WPARAM wParam = MouseKeyFlags() | (static_cast<WPARAM>(static_cast<WORD>(notches * WHEEL_DELTA)) << 16);
    Enqueue(window, WM_MOUSEWHEEL, wParam, MAKELPARAM(x, y));
}

}  // namespace events
