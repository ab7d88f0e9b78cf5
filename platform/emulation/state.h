// Private to the layer: the records the handles of platform.h name (through the handle table,
// handle_table.h) and the one record of process-wide state (classes, windows, queue, key
// state, contexts) that every area of the emulation shares. The system's own windows and
// contexts sit behind backend.h. Everything runs on the one thread that creates the windows.
#pragma once

#include "backend.h"
#include "handle_table.h"
#include "platform.h"
#include "platform_layer_calls.h"
#include "platform_messages.h"
#include "platform_results.h"
#include "shutdown.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Owners for the backend's objects.
struct NativeWindowDeleter {
    void operator()(NativeWindow* window) const { backend::DestroyNativeWindow(window); }
};
struct NativeContextDeleter {
    void operator()(NativeContext* context) const { backend::DeleteNativeContext(context); }
};
using UniqueNativeWindow = std::unique_ptr<NativeWindow, NativeWindowDeleter>;
using UniqueNativeContext = std::unique_ptr<NativeContext, NativeContextDeleter>;

// The backend's video, started once on the first call that needs a display.
class Video {
public:
    bool Ensure();
    bool IsReady() const { return ready_; }
    // Why video could not be started, or "".
    const std::string& Failure() const { return failure_; }
    void Stop();

private:
    bool ready_ = false;
    bool tried_ = false;
    std::string failure_;
};

struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
    HCURSOR cursor = nullptr;
    ATOM atom = 0;
};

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

struct PlatformRenderContext {
    TableEntry<HGLRC> handle;
    UniqueNativeContext context;
    int pixelFormat = 0;
};

// Mouse buttons held.
struct MouseButtons {
    bool left = false;
    bool right = false;
    bool middle = false;
};

// A key or mouse message waiting, with Caps Lock's toggle as its event left it (which taking a
// key message sets).
struct InputMessage {
    MSG msg;
    bool capsLock = false;
};

// The thread's key state, a byte per virtual key as Windows keeps it: held, and toggled on
// each press.
constexpr BYTE kKeyHeld = 0x80;
constexpr BYTE kKeyToggled = 0x01;

// Released by ShutdownLayer, never by a destructor at exit: other libraries (Mesa's EGL
// among them) tear their own state down in exit handlers, and the system called after them
// may hang.
struct LayerState {
    Video video;
    std::map<std::string, WindowClass> classes;
    std::vector<std::unique_ptr<PlatformWindow>> windows;
    std::vector<std::unique_ptr<PlatformRenderContext>> renderContexts;
    PlatformDeviceContext screen;  // its handle is given out by the first GetDC(nullptr)
    HGLRC currentContext = nullptr;
    HDC currentDc = nullptr;
    // The thread's queue as Windows keeps it: posted messages (TranslateMessage's characters
    // among them), the quit request and input, each apart, taken in that order.
    std::deque<MSG> posted;
    bool quitPosted = false;
    int quitCode = 0;
    std::deque<InputMessage> input;
    MouseButtons reportedButtons;  // as the backend's last button event left them
    // Alt went down as a system key and no system key has come since: its release is
    // WM_SYSKEYUP (the window menu's key), not WM_KEYUP.
    bool altAlone = false;
    // As the input messages taken so far leave it: each key or button message taken sets its
    // own key only.
    BYTE keyState[256] = {};
    bool fullscreenModeSet = false;
};

LayerState& Layer();

// Lookups in the handle table that accept stale, foreign and other kinds' handles and answer
// null, setting the last error (ERROR_INVALID_WINDOW_HANDLE for a window, ERROR_INVALID_HANDLE
// otherwise).
PlatformWindow* LiveWindow(HWND window);
PlatformWindow* WindowFromNative(const NativeWindow* native);
PlatformDeviceContext* LiveDeviceContext(HDC dc);
PlatformRenderContext* LiveRenderContext(HGLRC context);

// Creates the hidden native window of `window` with the buffers of `format` (1-based).
bool CreateNativeWindow(PlatformWindow& window, int format);
int DefaultPixelFormat();
int DesktopBitsPerPixel();

// Client-size bookkeeping shared by window creation and the event translation.
void ApplyFrameOnce(PlatformWindow& window);
void SendSizeIfChanged(PlatformWindow& window);
void SendMinimized(PlatformWindow& window);

// Key messages' lParam: the Alt key was held.
constexpr LPARAM kKeyAltHeld = LPARAM{1} << 29;

// The time stamped on messages.
DWORD MessageTime();
// Queues an input message with Caps Lock's toggle as its event left it.
void EnqueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool capsLock);

// Called by DestroyWindow to drop what other areas keep about the window.
void ForgetQueuedMessages(HWND window);
void ForgetCurrentContextOf(PlatformWindow& window);
