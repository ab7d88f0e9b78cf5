// Implemented: what the backend reports, turned into the messages Windows would make of it.
// - sent at once (as Windows sends them, not queued): WM_SIZE (SIZE_RESTORED with the
//   client size when it changes or the window is restored, SIZE_MINIMIZED with 0 x 0 on
//   minimise), WM_SETFOCUS, WM_KILLFOCUS, and WM_CLOSE for the system's close;
// - queued as input, each with the modifiers the backend reported with its event and the
//   buttons held after it (its lParam's Alt bit, its MK_ flags): WM_KEYDOWN/WM_KEYUP,
//   WM_SYSKEYDOWN/WM_SYSKEYUP chosen as Windows chooses them (keys while Alt is held without
//   Ctrl, Alt pressed without Ctrl, Ctrl released while Alt is held, F10; Alt's release only
//   when no other system key came since it went down), WM_MOUSEMOVE (coalesced, as Windows
//   does), the left, right and middle button messages and WM_MOUSEWHEEL.
// Losing the focus lets go of Shift, Ctrl and Alt in the key state.
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "events.h"

#include "key_state.h"
#include "message_queue.h"
#include "platform_layer_calls.h"
#include "platform_messages.h"
#include "window.h"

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

// Mouse buttons held.
struct MouseButtons {
    bool left = false;
    bool right = false;
    bool middle = false;
};

// The buttons as the backend's last button event left them (one thread runs the layer:
// backend.h).
MouseButtons reportedButtons;
// Alt went down as a system key and no system key has come since: its release is WM_SYSKEYUP
// (the window menu's key), not WM_KEYUP.
bool altAlone = false;

// The MK_ flags of a mouse message, from the keys and buttons its event left held.
WPARAM MouseKeyFlags(const KeyModifiers& modifiers) {
    const MouseButtons& buttons = reportedButtons;
    WPARAM flags = 0;
    if (buttons.left) flags |= MK_LBUTTON;
    if (buttons.right) flags |= MK_RBUTTON;
    if (buttons.middle) flags |= MK_MBUTTON;
    if (modifiers.shift) flags |= MK_SHIFT;
    if (modifiers.control) flags |= MK_CONTROL;
    return flags;
}

// Whether a key event is a system key, as Windows decides it from the keys held when it
// comes (Wine's server: queue_keyboard_message); `modifiers` are those held after it.
bool IsSystemKey(int virtualKey, bool pressed, const KeyModifiers& modifiers) {
    bool system = false;
    switch (virtualKey) {
    case VK_MENU:
        if (pressed) {
            system = !modifiers.control;
            altAlone = system;
        } else {
            system = altAlone;
            altAlone = false;
        }
        return system;
    case VK_CONTROL: system = !pressed && modifiers.alt; break;
    case VK_F10: system = true; break;
    default: system = modifiers.alt && !modifiers.control; break;
    }
    if (system) altAlone = false;
    return system;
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
    MouseButtons& buttons = reportedButtons;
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
    if (PlatformWindow* window = WindowFromNative(native)) SendMessageA(window->handle.Get(), WM_CLOSE, 0, 0);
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
    if (PlatformWindow* window = WindowFromNative(native)) SendMessageA(window->handle.Get(), WM_SETFOCUS, 0, 0);
}

void WindowFocusLost(NativeWindow* native) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr) return;
    // Input already queued still sets its keys when it is taken.
    LetGoOfModifiers();
    altAlone = false;
    SendMessageA(window->handle.Get(), WM_KILLFOCUS, 0, 0);
}

void Key(NativeWindow* native, int virtualKey, bool pressed, bool repeat, const KeyModifiers& modifiers) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr || virtualKey == 0) return;
    const bool systemKey = IsSystemKey(virtualKey, pressed, modifiers);
    LPARAM lParam = 1;
    if (modifiers.alt) lParam |= kKeyAltHeld;
    if (!pressed || repeat) lParam |= KEY_WAS_DOWN;
    if (!pressed) lParam |= KEY_RELEASED;
    const UINT message =
        pressed ? (systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN) : (systemKey ? WM_SYSKEYUP : WM_KEYUP);
    EnqueueInput(window->handle.Get(), message, static_cast<WPARAM>(virtualKey), lParam, modifiers.capsLock);
}

void MouseMoved(NativeWindow* native, int x, int y, const KeyModifiers& modifiers) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr) return;
    EnqueueMouseMove(window->handle.Get(), MouseKeyFlags(modifiers), MAKELPARAM(x, y), modifiers.capsLock);
}

void MouseButton(NativeWindow* native, int button, bool pressed, int x, int y, const KeyModifiers& modifiers) {
    PlatformWindow* window = WindowFromNative(native);
    const UINT message = ButtonMessage(button, pressed);
    if (window == nullptr || message == 0) return;
    *HeldFlag(button) = pressed;
    EnqueueInput(window->handle.Get(), message, MouseKeyFlags(modifiers), MAKELPARAM(x, y), modifiers.capsLock);
}

void MouseWheel(NativeWindow* native, int notches, const KeyModifiers& modifiers) {
    PlatformWindow* window = WindowFromNative(native);
    if (window == nullptr || notches == 0) return;
    // Windows gives the wheel message screen coordinates.
    int x = 0;
    int y = 0;
    backend::GetMousePositionOnScreen(x, y);
    const WPARAM wParam =
        MouseKeyFlags(modifiers) | (static_cast<WPARAM>(static_cast<WORD>(notches * WHEEL_DELTA)) << 16);
    EnqueueInput(window->handle.Get(), WM_MOUSEWHEEL, wParam, MAKELPARAM(x, y), modifiers.capsLock);
}

}  // namespace events
