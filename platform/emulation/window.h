// Private to the layer: the window records that window and device-context handles name, their
// lookups, and the client-size bookkeeping that window creation and the backend's events share
// (window.cpp). One thread, as the rest of the layer.
#pragma once

#include "backend.h"
#include "handle_table.h"
#include "platform.h"

#include <memory>
#include <string>

struct NativeWindowDeleter {
    void operator()(NativeWindow* window) const { backend::DestroyNativeWindow(window); }
};
using UniqueNativeWindow = std::unique_ptr<NativeWindow, NativeWindowDeleter>;

struct PlatformWindow;

struct PlatformDeviceContext {
    TableEntry<HDC> handle;
    PlatformWindow* window = nullptr;  // null for the screen
};

struct PlatformWindow {
    TableEntry<HWND> handle;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    std::string title;
    int x = 0;
    int y = 0;
    int outerWidth = 0;
    int outerHeight = 0;
    bool hasCursor = false;
    bool fullscreen = false;
    std::unique_ptr<PlatformDeviceContext> deviceContext;
    // The native window appears once its GL buffers are known (see gl_context.cpp).
    UniqueNativeWindow native;
    int pixelFormat = 0;          // 0 until SetPixelFormat or the default after WM_CREATE
    bool frameApplied = false;    // client shrunk by the system's frame once
    bool minimized = false;
    bool destroying = false;
    int sentWidth = -1;           // the client size of the last WM_SIZE, -1 before the first
    int sentHeight = -1;
};

// The live window `window` names; otherwise null, with ERROR_INVALID_WINDOW_HANDLE as the last
// error (none for null).
PlatformWindow* LiveWindow(HWND window);
// The window whose native window is `native`, or null.
PlatformWindow* WindowFromNative(const NativeWindow* native);

// Client-size bookkeeping shared by window creation and the event translation.
void ApplyFrameOnce(PlatformWindow& window);
void SendSizeIfChanged(PlatformWindow& window);
void SendMinimized(PlatformWindow& window);

// At the layer's end (shutdown.h): every window's record and native window released, with no
// message sent.
void ReleaseWindows();
