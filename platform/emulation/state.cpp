// Implemented: the layer's process-wide state, the start of the backend's video on the first
// call that needs a display, the shutdown in a fixed order when the program's WinMain returns,
// and the lookups that turn handles back into the layer's records through the handle table
// (handle_table.h): a handle is an index checked with its generation and kind, never read as
// an address; a stale, reused, foreign or other kind's one is refused with the last error
// Windows gives (file handles likewise, in kernel_objects.h).
// Where this differs from Windows: docs/platform-layer.md, "Handles, start and end".
#include "state.h"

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

namespace {

template <typename Record, typename Handle>
Record* LiveRecord(Handle handle, HandleKind kind, DWORD error) {
    if (handle == nullptr) return nullptr;
    auto* record = static_cast<Record*>(Handles().Find(ValueOf(handle), kind));
    if (record == nullptr) SetLastError(error);
    return record;
}

}  // namespace

PlatformWindow* LiveWindow(HWND window) {
    return LiveRecord<PlatformWindow>(window, HandleKind::Window, ERROR_INVALID_WINDOW_HANDLE);
}

PlatformWindow* WindowFromNative(const NativeWindow* native) {
    if (native == nullptr) return nullptr;
    for (const auto& window : Layer().windows) {
        if (window->native.get() == native) return window.get();
    }
    return nullptr;
}

PlatformDeviceContext* LiveDeviceContext(HDC dc) {
    return LiveRecord<PlatformDeviceContext>(dc, HandleKind::DeviceContext, ERROR_INVALID_HANDLE);
}

PlatformRenderContext* LiveRenderContext(HGLRC context) {
    return LiveRecord<PlatformRenderContext>(context, HandleKind::RenderContext, ERROR_INVALID_HANDLE);
}
