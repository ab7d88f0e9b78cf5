// Private to the SDL2 backend: SDL key codes to Windows virtual-key codes.
#pragma once

#include <SDL_keycode.h>

// The virtual-key code Windows reports for the key, or 0 for keys the layer does not map.
int VirtualKeyFromSdl(SDL_Keycode key);
