// Win32-style calls that only the tests make (to drive and inspect windows as Windows would),
// beside the program's contract, with those the layer also makes of itself
// (platform_layer_calls.h). The layer implements them and never calls them itself. On Windows,
// platform/win32/platform_testing.h gives the same names from the real headers.
#pragma once

#include "platform.h"
#include "platform_layer_calls.h"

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

BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* description);
HGLRC wglGetCurrentContext();
// The last error the layer set (platform_layer_calls.h).
DWORD GetLastError();
