// Win32-style calls that only the tests make (to drive and inspect windows as Windows would),
// beside the program's contract. The layer implements them; the program never calls them. On
// Windows, platform/win32/platform_testing.h gives the same names from the real headers.
#pragma once

#include "platform.h"

#define MAKELPARAM(low, high) \
    (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(low)) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16))))

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

constexpr int SW_HIDE = 0;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr UINT PM_NOREMOVE = 0x0000;

BOOL DestroyWindow(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* description);
HGLRC wglGetCurrentContext();
// The last error, which the layer sets where it refuses a handle (platform_results.h).
DWORD GetLastError();
void SetLastError(DWORD error);
