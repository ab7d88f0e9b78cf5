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

// Message ranges (as Windows' headers give them for Windows 7 and later) and the first
// message number free for a program's own.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_APP = 0x8000;

using SHORT = std::int16_t;
// The key's state in the thread's key state: bit 15 held, bit 0 toggled.
SHORT GetKeyState(int virtualKey);

BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* description);
HGLRC wglGetCurrentContext();
// The last error the layer set (platform_layer_calls.h).
DWORD GetLastError();
