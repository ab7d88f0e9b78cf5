// Private to the Linux layer: what lies behind the handles of platform.h, the SDL owners,
// and the one record of process-wide state (classes, windows, queue, contexts) that every
// area of the layer shares. Everything runs on the one thread that creates the windows.
#pragma once

#include "platform.h"
#include "platform_input.h"
#include "platform_testing.h"
#include "shutdown.h"

#include <SDL.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Small owners for SDL handles, released in reverse order of creation by member order.
struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct SdlCursorDeleter {
    void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
};
using UniqueSdlWindow = std::unique_ptr<SDL_Window, SdlWindowDeleter>;
using UniqueSdlCursor = std::unique_ptr<SDL_Cursor, SdlCursorDeleter>;

class UniqueGlContext {
public:
    UniqueGlContext() = default;
    explicit UniqueGlContext(SDL_GLContext context) : context_(context) {}
    UniqueGlContext(const UniqueGlContext&) = delete;
    UniqueGlContext& operator=(const UniqueGlContext&) = delete;
    UniqueGlContext(UniqueGlContext&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}
    UniqueGlContext& operator=(UniqueGlContext&& other) noexcept {
        std::swap(context_, other.context_);
        return *this;
    }
    ~UniqueGlContext() {
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    }
    SDL_GLContext get() const { return context_; }

private:
    SDL_GLContext context_ = nullptr;
};

// Owns the SDL video subsystem from its first use until the layer is shut down. Only a
// driver that shows windows to a user is started, unless SDL_VIDEODRIVER names one (the
// tests ask for the offscreen driver): a program that cannot be seen must say so, not run on.
class SdlVideo {
public:
    SdlVideo() = default;
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool Ensure();
    bool IsReady() const { return ready_; }
    // Why video could not be started ("No display could be opened (DISPLAY=:5)."), or "".
    const std::string& Failure() const { return failure_; }
    void Quit();

private:
    bool ready_ = false;
    bool failed_ = false;
    std::string failure_;
};

struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
    HCURSOR cursor = nullptr;
    ATOM atom = 0;
};

struct PlatformDeviceContext {
    PlatformWindow* window = nullptr;  // null for the screen
};

struct PlatformWindow {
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
    // The native window appears once its GL attributes are known (see gl_context.cpp).
    UniqueSdlWindow native;
    int pixelFormat = 0;          // 0 until SetPixelFormat or the default after WM_CREATE
    bool frameApplied = false;    // client shrunk by the window manager's frame once
    bool minimized = false;
    bool destroying = false;
    int sentWidth = -1;           // the client size of the last WM_SIZE, -1 before the first
    int sentHeight = -1;
};

struct PlatformRenderContext {
    UniqueGlContext context;
    int pixelFormat = 0;
};

// Released by ShutdownLayer, never by a destructor at exit: other libraries (Mesa's EGL
// among them) tear their own state down in exit handlers, and SDL called after them hangs.
struct LayerState {
    SdlVideo video;
    UniqueSdlCursor arrowCursor;
    std::map<std::string, WindowClass> classes;
    std::vector<std::unique_ptr<PlatformWindow>> windows;
    std::vector<std::unique_ptr<PlatformRenderContext>> renderContexts;
    PlatformDeviceContext screen;
    HGLRC currentContext = nullptr;
    HDC currentDc = nullptr;
    Uint32 mouseButtons = 0;  // SDL button mask as the translated events left it
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    bool fullscreenModeSet = false;
    SDL_DisplayMode fullscreenMode{};
};

LayerState& Layer();

// Lookups that accept stale or foreign handles and answer null.
PlatformWindow* LiveWindow(HWND window);
PlatformWindow* WindowFromSdlId(Uint32 windowId);
PlatformDeviceContext* LiveDeviceContext(HDC dc);
PlatformRenderContext* LiveRenderContext(HGLRC context);

// Creates the hidden SDL window of `window` with the GL attributes of `format` (1-based).
bool CreateNativeWindow(PlatformWindow& window, int format);
int DefaultPixelFormat();
int DesktopBitsPerPixel();

// Client-size bookkeeping shared by window creation and the event translation.
void ApplyFrameOnce(PlatformWindow& window);
void SendSizeIfChanged(PlatformWindow& window);
void SendMinimized(PlatformWindow& window);

// Called by DestroyWindow to drop what other areas keep about the window.
void ForgetQueuedMessages(HWND window);
void ForgetCurrentContextOf(PlatformWindow& window);
