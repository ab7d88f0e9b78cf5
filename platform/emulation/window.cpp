// Implemented: the instance handle, the standard arrow cursor and application icon, the
// window-class registry, window creation (WM_CREATE, then the first WM_SIZE with the client
// size, both before CreateWindowExA returns), showing (SW_SHOW, SW_HIDE, SW_MINIMIZE,
// SW_RESTORE, with WM_SHOWWINDOW), destruction (WM_DESTROY), the client and window
// rectangles and the focus window. The client size follows the frame the system reports.
// Where this differs from Windows: docs/platform-layer.md, "Windows".
#include "window.h"

#include "gl_context.h"
#include "handle_lookup.h"
#include "layer.h"
#include "message_queue.h"
#include "platform_layer_calls.h"
#include "platform_messages.h"
#include "platform_results.h"
#include "platform_testing.h"

#include <algorithm>
#include <map>
#include <vector>

// Keeps the records behind window handles and drives each window procedure through creation,
// showing, resizing and destruction. A window is registered and receives WM_CREATE before it has a
// native window; the native window then supplies the sizes that WM_SIZE and the rectangle queries
// report. Messages run program code that may destroy the window, so the functions here look the
// handle up again before touching the record after a send. A class must be registered before a
// window can be created from it.
struct PlatformInstance {};
struct PlatformCursor {};
struct PlatformIcon {};

namespace {

PlatformInstance programInstance;
PlatformCursor arrowCursor;
PlatformIcon applicationIcon;

struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
    HCURSOR cursor = nullptr;
    ATOM atom = 0;
};

// The window classes and the live windows; the windows are released by ReleaseWindows.
struct WindowRegistry {
    std::map<std::string, WindowClass> classes;
    // Owned through pointers, so a record keeps its address when the vector grows; the handle and
    // the device context both hold that raw address.
    std::vector<std::unique_ptr<PlatformWindow>> windows;
};

WindowRegistry& Registry() {
    return ProcessWide<WindowRegistry>();
}

// Standard resources are small integers passed as pointers, not strings, so the values are
// compared and never dereferenced. A name given as text does not match.
bool IsStandardResource(LPCSTR name, LPCSTR standard) {
    return reinterpret_cast<UINT_PTR>(name) == reinterpret_cast<UINT_PTR>(standard);
}

bool HasFrame(const PlatformWindow& window) {
    return (window.style & WS_POPUP) == 0 && !window.fullscreen;
}

// Minimized comes first, giving 0 x 0 whatever the native window reports. Before the native window
// exists, the requested outer size stands in for the client size.
void ClientSize(const PlatformWindow& window, int& width, int& height) {
    if (window.minimized) {
        width = 0;
        height = 0;
    } else if (window.native) {
        backend::GetNativeClientSize(window.native.get(), width, height);
    } else {
        width = window.outerWidth;
        height = window.outerHeight;
    }
}

// The frame the system reports, or none when it reports nothing.
WindowFrame SystemFrame(const PlatformWindow& window) {
    // An all-zero frame also covers popups and full-screen windows, so callers can subtract or add
    // it without a special case.
    if (!window.native || !HasFrame(window)) return WindowFrame{};
    return backend::GetNativeWindowFrame(window.native.get());
}

void SendShowWindow(HWND handle, bool shown) {
    SendMessageA(handle, WM_SHOWWINDOW, shown ? TRUE : FALSE, 0);
}

}  // namespace

PlatformWindow* LiveWindow(HWND window) {
    return LiveRecord<PlatformWindow>(window, ERROR_INVALID_WINDOW_HANDLE, HandleKind::Window);
}

PlatformWindow* WindowFromNative(const NativeWindow* native) {
    // Windows still without a native window hold null, so a null argument would otherwise match
    // the first of them.
    if (native == nullptr) return nullptr;
    for (const auto& window : Registry().windows) {
        if (window->native.get() == native) return window.get();
    }
    return nullptr;
}

void ReleaseWindows() {
    Registry().windows.clear();
}

// Shrinks the client area so that client plus frame equals the requested outer size. With 800 x
// 600 requested and a frame of 4 left, 30 top, 4 right and 4 bottom, the client becomes 792 x 566.
void ApplyFrameOnce(PlatformWindow& window) {
    if (window.frameApplied || window.minimized) return;
    const WindowFrame frame = SystemFrame(window);
    // No frame reported yet: frameApplied stays false, so a later call tries again.
    if (frame.left + frame.top + frame.right + frame.bottom == 0) return;
    // Set before the resize and its WM_SIZE, so a nested call from the window procedure does not
    // apply the frame a second time.
    window.frameApplied = true;
    // A requested size smaller than the frame still leaves a client area of at least 1 x 1.
    backend::SetNativeClientSize(window.native.get(), std::max(1, window.outerWidth - frame.left - frame.right),
                                 std::max(1, window.outerHeight - frame.top - frame.bottom));
    SendSizeIfChanged(window);
}

// Sends WM_SIZE only when the size differs from the last one sent. The initial -1 x -1 matches no
// real size, so the first call for a window that is not minimized sends one.
void SendSizeIfChanged(PlatformWindow& window) {
    if (window.minimized) return;
    int width = 0;
    int height = 0;
    ClientSize(window, width, height);
    if (width == window.sentWidth && height == window.sentHeight) return;
    // Recorded before sending: a nested call from the procedure then sees the size as already
    // sent, and the record is not touched after a message that may destroy it.
    window.sentWidth = width;
    window.sentHeight = height;
    SendMessageA(window.handle.Get(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

void SendMinimized(PlatformWindow& window) {
    if (window.minimized) return;
    window.minimized = true;
    // With 0 x 0 as the last size sent, restoring to the same size as before still counts as a
    // change and sends WM_SIZE.
    window.sentWidth = 0;
    window.sentHeight = 0;
    SendMessageA(window.handle.Get(), WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
}

HINSTANCE GetModuleHandleA(LPCSTR moduleName) {
    // Only the program itself is a module here.
    return moduleName == nullptr ? &programInstance : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance != nullptr || !IsStandardResource(name, IDC_ARROW)) return nullptr;
    // Systems without cursors show none; the handle still names the arrow.
    if (Layer().video.Ensure()) backend::UseArrowCursor();
    return &arrowCursor;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (instance != nullptr || !IsStandardResource(name, IDI_APPLICATION)) return nullptr;
    return &applicationIcon;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr) {
        return 0;
    }
    auto& classes = Registry().classes;
    // A name already registered is refused and keeps its first procedure and cursor. The count
    // therefore grows by one per success, giving atoms 0xC000, 0xC001 and so on.
    if (classes.contains(windowClass->lpszClassName)) return 0;
    // Registered classes get atoms from 0xC000 up, as Windows numbers them.
    const auto atom = static_cast<ATOM>(0xC000 + classes.size());
    classes[windowClass->lpszClassName] =
        WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hCursor, atom};
    return atom;
}

HWND CreateWindowExA(DWORD /*exStyle*/, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND /*parent*/, HMENU /*menu*/, HINSTANCE /*instance*/, void* /*param*/) {
    LayerState& layer = Layer();
    if (className == nullptr || !layer.video.Ensure()) return nullptr;
    WindowRegistry& registry = Registry();
    const auto found = registry.classes.find(className);
    if (found == registry.classes.end()) return nullptr;
    backend::BeforeNativeWindow();

    auto window = std::make_unique<PlatformWindow>();
    window->procedure = found->second.procedure;
    window->style = style;
    window->title = windowName != nullptr ? windowName : "";
    window->x = x;
    window->y = y;
    window->outerWidth = width;
    window->outerHeight = height;
    window->hasCursor = found->second.cursor != nullptr;
    // A popup made after an accepted display-mode change covers the screen in that mode.
    window->fullscreen = (style & WS_POPUP) != 0 && layer.fullscreenModeSet;
    window->deviceContext = std::make_unique<PlatformDeviceContext>();
    window->deviceContext->window = window.get();
    // On failure the record is still owned by the local pointer and is released on return; no
    // message has been sent.
    if (!window->handle.Open(HandleKind::Window, window.get()) ||
        !window->deviceContext->handle.Open(HandleKind::DeviceContext, window->deviceContext.get())) {
        return nullptr;
    }
    HWND handle = window->handle.Get();
    // Registered before WM_CREATE, so the procedure can already use the handle, and a
    // DestroyWindow made from it finds the record to erase.
    registry.windows.push_back(std::move(window));

    // A result of -1 is the procedure's refusal; the window is then destroyed with the usual
    // WM_DESTROY.
    if (SendMessageA(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    PlatformWindow* created = LiveWindow(handle);
    // The procedure may have destroyed the window during WM_CREATE and still returned success.
    if (created == nullptr) return nullptr;
    // A procedure that set no pixel format during WM_CREATE gets the default one now.
    if (!created->native && !CreateNativeWindow(*created, DefaultPixelFormat())) {
        DestroyWindow(handle);
        return nullptr;
    }
    SendSizeIfChanged(*created);
    // The size message may have closed it.
    return LiveWindow(handle) != nullptr ? handle : nullptr;
}

// Returns whether the window was visible before the call, not whether the call succeeded. FALSE
// also stands for a dead handle or a window without a native one.
BOOL ShowWindow(HWND handle, int showCommand) {
    PlatformWindow* window = LiveWindow(handle);
    if (window == nullptr || !window->native) return FALSE;
    const bool wasVisible = backend::IsNativeWindowShown(window->native.get());
    switch (showCommand) {
    case SW_HIDE:
        // WM_SHOWWINDOW goes out before the native window is hidden, and the procedure may destroy
        // the window, hence the second lookup.
        if (wasVisible) SendShowWindow(handle, false);
        if ((window = LiveWindow(handle)) != nullptr) backend::HideNativeWindow(window->native.get());
        return wasVisible ? TRUE : FALSE;
    case SW_MINIMIZE:
        if (!wasVisible) backend::ShowNativeWindow(window->native.get());
        backend::MinimizeNativeWindow(window->native.get());
        SendMinimized(*window);
        return wasVisible ? TRUE : FALSE;
    case SW_RESTORE:
        if (!wasVisible) backend::ShowNativeWindow(window->native.get());
        backend::RestoreNativeWindow(window->native.get());
        // Cleared before the shared steps below, since both return at once for a minimized window.
        window->minimized = false;
        break;
    default:
        if (!wasVisible) {
            SendShowWindow(handle, true);
            if ((window = LiveWindow(handle)) == nullptr) return FALSE;
            backend::ShowNativeWindow(window->native.get());
        }
        break;
    }
    ApplyFrameOnce(*window);
    // Applying the frame may have sent WM_SIZE, so the window is looked up again. If that message
    // already gave the current size, nothing more is sent.
    if ((window = LiveWindow(handle)) != nullptr) SendSizeIfChanged(*window);
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    return LiveWindow(window) != nullptr ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND handle) {
    PlatformWindow* window = LiveWindow(handle);
    if (window == nullptr) return FALSE;
    // A nested DestroyWindow from the WM_DESTROY handler reports success and leaves the removal to
    // the outer call, so the message is sent once.
    if (window->destroying) return TRUE;
    window->destroying = true;
    SendMessageA(handle, WM_DESTROY, 0, 0);
    if ((window = LiveWindow(handle)) == nullptr) return TRUE;
    // The current context and the queued messages are dropped while the record still exists;
    // erasing it then destroys the native window through its deleter.
    ForgetCurrentContextOf(*window);
    ForgetQueuedMessages(handle);
    std::erase_if(Registry().windows, [window](const auto& live) { return live.get() == window; });
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    const PlatformWindow* window = LiveWindow(handle);
    if (window == nullptr || rect == nullptr) return FALSE;
    int width = 0;
    int height = 0;
    ClientSize(*window, width, height);
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
    const PlatformWindow* window = LiveWindow(handle);
    if (window == nullptr || rect == nullptr) return FALSE;
    // Without a native window, the position and outer size asked for at creation are the answer.
    if (!window->native) {
        *rect = RECT{window->x, window->y, window->x + window->outerWidth, window->y + window->outerHeight};
        return TRUE;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    backend::GetNativeWindowPosition(window->native.get(), x, y);
    backend::GetNativeClientSize(window->native.get(), width, height);
    // The native position is the client area's corner, so the frame is added outward on each side.
    // A client of 792 x 566 at 100, 100 with a frame of 4, 30, 4 and 4 gives 96, 70, 896, 670: 800
    // x 600 again.
    const WindowFrame frame = SystemFrame(*window);
    *rect = RECT{x - frame.left, y - frame.top, x + width + frame.right, y + height + frame.bottom};
    return TRUE;
}

HWND GetFocus() {
    // Until video is ready no native window can hold the focus, so the answer is null. Focus on a
    // native window that belongs to no record also gives null.
    if (!Layer().video.IsReady()) return nullptr;
    const PlatformWindow* window = WindowFromNative(backend::NativeKeyboardFocus());
    return window != nullptr ? window->handle.Get() : nullptr;
}
