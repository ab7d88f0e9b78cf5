// Implemented: the thread's key state, a byte per virtual key as Windows keeps it (held, and
// toggled on each press), set as each input message is taken, and GetKeyState.
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "key_state.h"

#include "platform_messages.h"
#include "platform_testing.h"

#include <initializer_list>

namespace {

constexpr BYTE kKeyHeld = 0x80;
constexpr BYTE kKeyToggled = 0x01;

// One thread runs the layer (backend.h).
BYTE keyState[256] = {};

// Sets a key held or let go; a press of a key not held toggles it.
void SetHeld(int virtualKey, bool held) {
    BYTE& state = keyState[virtualKey];
    if (held && (state & kKeyHeld) == 0) state ^= kKeyToggled;
    state = static_cast<BYTE>(held ? state | kKeyHeld : state & ~kKeyHeld);
}

}  // namespace

bool KeyHeld(int virtualKey) {
    return (keyState[virtualKey] & kKeyHeld) != 0;
}

bool KeyToggled(int virtualKey) {
    return (keyState[virtualKey] & kKeyToggled) != 0;
}

void TakeInputKeys(const MSG& msg, bool capsLock) {
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        SetHeld(static_cast<int>(msg.wParam & 0xFF), msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN);
        BYTE& capsLockState = keyState[VK_CAPITAL];
        capsLockState = static_cast<BYTE>(capsLock ? capsLockState | kKeyToggled : capsLockState & ~kKeyToggled);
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

void LetGoOfModifiers() {
    for (const int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) keyState[key] &= static_cast<BYTE>(~kKeyHeld);
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 0xFF) return 0;
    const BYTE state = keyState[virtualKey];
    return static_cast<SHORT>(((state & kKeyHeld) != 0 ? 0x8000 : 0) | (state & kKeyToggled));
}
