// Private to the layer: the thread's key state (key_state.cpp), Windows' synchronous one, which
// changes as input messages are taken from the queue, not as the system reports keys.
// TranslateMessage reads it and the tests' GetKeyState gives it.
#pragma once

#include "platform.h"

bool KeyHeld(int virtualKey);
bool KeyToggled(int virtualKey);

// What taking an input message changes, as Windows changes it (Wine's server:
// update_input_key_state): the message's own key or button, nothing else. Caps Lock's toggle is
// the system's, as the key message's event reported it (`capsLock`).
void TakeInputKeys(const MSG& msg, bool capsLock);

// The focus went elsewhere, where keys released are never reported: Shift, Ctrl and Alt are let
// go (Caps Lock's toggle stays as it is).
void LetGoOfModifiers();
