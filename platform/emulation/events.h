// What a backend reports to the emulation: each call turns one system event into the Win32
// messages Windows would send or queue for it. Calls for a window the emulation no longer
// knows are ignored.
#pragma once

#include "backend.h"

namespace events {

void WindowClosed(NativeWindow* window);           // the close button, the window manager's close
void WindowMinimized(NativeWindow* window);
void WindowRestored(NativeWindow* window);          // also maximised
void WindowResized(NativeWindow* window);           // the client size may have changed
void WindowFrameMayHaveChanged(NativeWindow* window);  // shown, exposed or moved
void WindowFocusGained(NativeWindow* window);
void WindowFocusLost(NativeWindow* window);

// Input. `modifiers`: the modifier keys held right after the event, as the system reported
// them with it (not as they are when it is reported), so that a key still queued keeps them.
// virtualKey: the Windows virtual-key code, 0 for a key Windows has none for (dropped).
void Key(NativeWindow* window, int virtualKey, bool pressed, bool repeat, const KeyModifiers& modifiers);
// Client coordinates.
void MouseMoved(NativeWindow* window, int x, int y, const KeyModifiers& modifiers);
// button: 1 left, 2 right, 3 middle; others are dropped.
void MouseButton(NativeWindow* window, int button, bool pressed, int x, int y, const KeyModifiers& modifiers);
// Notches, positive away from the user.
void MouseWheel(NativeWindow* window, int notches, const KeyModifiers& modifiers);

}  // namespace events
