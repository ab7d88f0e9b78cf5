// The application shell: the one window, its OpenGL rendering context, the viewport and
// projection, the busy main loop and the input layer.
#pragma once

#include "platform.h"
#include "shell/startup_failures.h"

using FrameHook = void (*)();
using KeyHook = void (*)(int key);
using MouseMoveHook = void (*)(int x, int y);
using MouseButtonHook = void (*)(int x, int y, int button);  // button: 1 left, 2 right

// The pixel format every window asks for: RGBA, double-buffered, a depth buffer with as
// many bits as the screen has colour bits (filled in on the first ApplyPixelFormat).
extern PIXELFORMATDESCRIPTOR pixelFormat;

// Chooses and sets the closest pixel format to `pixelFormat` on `dc`; false if none could be.
bool ApplyPixelFormat(HDC dc);

class RenderWindow {
public:
    // Registers the window class, creates and shows the window; on return its rendering
    // context is current and viewport and projection are set. width and height are the
    // outer size, frame included. If the window, its device context, its pixel format or
    // its rendering context cannot be made, shows one "Error" box saying which and returns
    // false without showing the window: the caller then ends the program.
    bool Create(const char* title, int width, int height, bool fullscreen, HICON icon, HCURSOR cursor);
    // The one "Error" box of a failed start; a quit already posted does not cut it short.
    static void ReportStartupFailure(const char* text);
    // Asks for a full-screen display mode of width x height at the current colour depth.
    void SwitchDisplayMode(int width, int height);
    // Calls `hook` once per pass, handling at most one message per pass, until the quit
    // request arrives; returns its exit code.
    int Run(FrameHook hook);

    static void SetInputHooks(KeyHook keyDown, KeyHook keyUp, MouseMoveHook mouseMove, MouseButtonHook mouseButton);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Read-only views of the state the window procedure keeps.
    static HWND WindowHandle() { return windowHandle; }
    static HDC DeviceContext() { return deviceContext; }
    static HGLRC RenderContext() { return renderContext; }
    static int ClientWidth() { return clientWidth; }
    static int ClientHeight() { return clientHeight; }
    static bool KeyIsDown(int code) { return code >= 0 && code < kKeyCount && keyStates[code]; }
    static int MouseX() { return mouseX; }
    static int MouseY() { return mouseY; }

private:
    static constexpr int kKeyCount = 256;

    // Sets up the window's device context, pixel format and rendering context; records the
    // first step that fails in startupFailure.
    static void HandleCreate(HWND window);
    static void HandleSize(LPARAM lParam);
    static void HandleClose();
    static void HandleKey(UINT message, WPARAM wParam);
    static void HandleMouse(UINT message, LPARAM lParam);

    FrameHook frameHook = nullptr;
    bool done = false;

    // Class-wide: the window procedure is a plain function and reaches this without an object.
    static HWND windowHandle;
    static HDC deviceContext;
    static HGLRC renderContext;
    static int clientWidth;
    static int clientHeight;
    static bool keyStates[kKeyCount];
    static int mouseX;
    static int mouseY;
    static KeyHook keyDownHook;
    static KeyHook keyUpHook;
    static MouseMoveHook mouseMoveHook;
    static MouseButtonHook mouseButtonHook;
    static StartupFailure startupFailure;  // what Create could not make, or None
};

extern RenderWindow mainWindow;
