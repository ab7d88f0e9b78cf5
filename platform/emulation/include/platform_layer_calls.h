// Win32-style calls beyond the program's contract that the layer makes of itself, between its
// own areas: the default window procedure posts and sends the close and destroys the window,
// the events send their messages with packed coordinates, a refused handle sets the last error.
// The tests make them too (platform_testing.h brings them along); the program never does.
#pragma once

#include "platform.h"

#define MAKELPARAM(low, high) \
    (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(low)) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16))))

BOOL DestroyWindow(HWND window);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The last error, which the layer sets where it refuses a handle (platform_results.h).
void SetLastError(DWORD error);
