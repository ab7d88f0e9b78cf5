// What the emulation's calls return beyond the values the program checks: the button a box
// was closed with, why a display mode was refused, what kind of object a file handle is, and
// the last error a refused handle leaves.
// The layer and its tests name them. On Windows, platform/win32/platform_results.h gives the
// same names from the real headers.
#pragma once

#include "platform.h"

// What MessageBoxA returns for its one button, and ChangeDisplaySettingsA for a refused mode.
constexpr int IDOK = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;

// What GetFileType reports for what is not a disk file.
constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
constexpr DWORD FILE_TYPE_CHAR = 0x0002;
constexpr DWORD FILE_TYPE_PIPE = 0x0003;

// GetLastError after a call refused a handle: a window handle, or any other kind.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
