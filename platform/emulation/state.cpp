// Implemented: the layer's process-wide state, the start of the backend's video on the first
// call that needs a display, the shutdown in a fixed order when the program's WinMain returns,
// and the lookups that turn handles back into the layer's records: a handle is only compared
// with the live records, never read, until it is found; a stale or foreign one is refused with
// the last error Windows gives (file handles likewise, in files.cpp).
// Where this differs from Windows: docs/platform-layer.md, "Handles, start and end".
#include "state.h"


#include <algorithm>

bool Video::Ensure() {
    if (!tried_) {
        tried_ = true;
        ready_ = backend::StartVideo(failure_);
    }
    return ready_;
}

void Video::Stop() {
    if (ready_) backend::StopVideo();
    ready_ = false;
}

// Never destroyed: ShutdownLayer releases what it holds while every library is still whole.
LayerState& Layer() {
    static LayerState& state = *new LayerState;
    return state;
}

// The process ends right after: only what holds system or driver resources is released, in order.
void ShutdownLayer() {
    LayerState& layer = Layer();
    if (layer.currentContext != nullptr) backend::MakeNativeContextCurrent(nullptr, nullptr);
    layer.currentContext = nullptr;
    layer.currentDc = nullptr;
    layer.renderContexts.clear();
    layer.windows.clear();
    layer.video.Stop();
}

PlatformWindow* LiveWindow(HWND window) {
    if (window == nullptr) return nullptr;
    const auto& windows = Layer().windows;
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [window](const auto& live) { return live.get() == window; });
    if (found == windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return found->get();
}

PlatformWindow* WindowFromNative(const NativeWindow* native) {
    if (native == nullptr) return nullptr;
    for (const auto& window : Layer().windows) {
        if (window->native.get() == native) return window.get();
    }
    return nullptr;
}

PlatformDeviceContext* LiveDeviceContext(HDC dc) {
    if (dc == nullptr) return nullptr;
    LayerState& layer = Layer();
    if (dc == &layer.screen) return dc;
    for (const auto& window : layer.windows) {
        if (window->deviceContext.get() == dc) return dc;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

PlatformRenderContext* LiveRenderContext(HGLRC context) {
    if (context == nullptr) return nullptr;
    for (const auto& live : Layer().renderContexts) {
        if (live.get() == context) return context;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}
