// What one system gives the Win32 emulation: native windows, their events, GL contexts, boxes
// and display modes. The emulation (this folder) keeps every Win32 rule and calls only these;
// each backend (platform/sdl/, platform/browser/) implements all of them and nothing else, and
// reports what happened through events.h. Everything runs on the one thread that makes windows.
#pragma once

#include "platform.h"

#include <string>

// The system's window and GL context, each defined by its backend.
struct NativeWindow;
struct NativeContext;

// The buffers of one of the emulation's pixel formats.
struct FormatTraits {
    bool doubleBuffer;
    BYTE colorBits;
    BYTE alphaBits;
    BYTE depthBits;
    BYTE stencilBits;
};

struct NativeWindowRequest {
    const char* title;
    int x;
    int y;
    int width;  // the outer size asked for; the client starts at it (frames come later)
    int height;
    bool popup;       // no frame
    bool resizable;   // the user may resize it
    bool fullscreen;  // covers the screen in the mode SetDisplayMode last accepted
};

// Widths of the frame the system draws around the client area; all 0 when it draws none or
// has not said yet.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool capsLock = false;
};

namespace backend {

// Video starts on the first call that needs it and only once: false, with why in `failure`
// ("No display could be opened (DISPLAY=:5).", "This browser has no WebGL."), when it cannot.
bool StartVideo(std::string& failure);
// At the end of the process, after every window and context has been released.
void StopVideo();

// Before the program's window is made (its WM_CREATE, where its GL context is made, comes
// next). The browser ends a task of the program's start here.
void BeforeNativeWindow();
// A hidden window whose GL buffers are `format`'s; null when the system refuses one.
NativeWindow* CreateNativeWindow(const NativeWindowRequest& request, const FormatTraits& format);
void DestroyNativeWindow(NativeWindow* window);
void ShowNativeWindow(NativeWindow* window);
void HideNativeWindow(NativeWindow* window);
void MinimizeNativeWindow(NativeWindow* window);
void RestoreNativeWindow(NativeWindow* window);
bool IsNativeWindowShown(NativeWindow* window);
void GetNativeClientSize(NativeWindow* window, int& width, int& height);
void SetNativeClientSize(NativeWindow* window, int width, int height);
void GetNativeWindowPosition(NativeWindow* window, int& x, int& y);
WindowFrame GetNativeWindowFrame(NativeWindow* window);
// The window with the keyboard focus, or null.
NativeWindow* NativeKeyboardFocus();
// Shows the system's arrow cursor over the program's windows.
void UseArrowCursor();

// Reports, through events.h, what happened since the last call, in order; never waits.
void PumpEvents();
void GetMousePositionOnScreen(int& x, int& y);
// Milliseconds since video started, for message times.
DWORD Milliseconds();

// GL contexts. A new context may be left current (SDL does that); the emulation makes the
// previous one current again. MakeNativeContextCurrent(nullptr, nullptr) leaves none current.
NativeContext* CreateNativeContext(NativeWindow* window);
bool MakeNativeContextCurrent(NativeWindow* window, NativeContext* context);
void DeleteNativeContext(NativeContext* context);
// Shows the frame drawn into `window`'s back buffer. It may wait: the browser waits here for
// its next frame.
void PresentNativeWindow(NativeWindow* window);
// The screen's colour depth, or 0 when the system does not say.
int DesktopBitsPerPixel();

// The icon a box asks for: none, or the error icon (MB_ICONERROR).
enum class BoxIcon { None, Error };
// A modal box with `caption`, `text`, `icon` and one OK button that Enter and Escape press;
// returns once it is closed. False when none could be shown (the caller then writes the text
// out).
bool ShowNativeMessageBox(NativeWindow* owner, const char* text, const char* caption, BoxIcon icon);

// Accepts the first display mode that matches `wanted` (width, height, depth, each only if
// its DM_ flag is set) and keeps it for the next full-screen window.
bool SetDisplayMode(const DEVMODEA& wanted);
// Goes back to the desktop's mode.
void ResetDisplayMode();

}  // namespace backend
