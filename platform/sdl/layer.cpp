// Implemented: the layer's process-wide state, the lazy start of SDL video (on the first
// call that needs a display) and its shutdown when the process exits, and the lookups
// that turn handles back into the layer's records.
// Approximates: handles are plain pointers checked against the live records, so a stale
// handle is refused as Win32 refuses it, but a freed handle's address may be reused.
#include "layer.h"

#include <algorithm>

SdlVideo::~SdlVideo() {
    if (ready_) SDL_Quit();
}

bool SdlVideo::Ensure() {
    if (ready_ || failed_) return ready_;
    // The program never captures the mouse, so mouse messages stay inside the client area.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // SDL would turn SIGINT and SIGTERM into SDL_QUIT, which no window message stands for;
    // the default action ends the process as Windows ends a program that is killed.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ready_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    failed_ = !ready_;
    return ready_;
}

LayerState& Layer() {
    static LayerState state;
    return state;
}

PlatformWindow* LiveWindow(HWND window) {
    if (window == nullptr) return nullptr;
    const auto& windows = Layer().windows;
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [window](const auto& live) { return live.get() == window; });
    return found == windows.end() ? nullptr : found->get();
}

PlatformWindow* WindowFromSdlId(Uint32 windowId) {
    for (const auto& window : Layer().windows) {
        if (window->native && SDL_GetWindowID(window->native.get()) == windowId) return window.get();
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
    return nullptr;
}

PlatformRenderContext* LiveRenderContext(HGLRC context) {
    if (context == nullptr) return nullptr;
    for (const auto& live : Layer().renderContexts) {
        if (live.get() == context) return context;
    }
    return nullptr;
}
