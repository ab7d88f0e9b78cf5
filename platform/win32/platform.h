// The platform contract on Windows: the real Win32, GDI, WGL and OpenGL headers.
// platform/emulation/include/platform.h declares the same subset for the emulated platforms.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <GL/gl.h>
#include <GL/glu.h>
