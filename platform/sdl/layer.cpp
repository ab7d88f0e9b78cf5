// Implemented: the layer's process-wide state, the lazy start of SDL video (on the first
// call that needs a display, on a desktop's driver only) and its shutdown in a fixed order
// when the program's WinMain returns, and the lookups that turn handles back into the
// layer's records.
// Where this differs from Windows: docs/platform-layer.md, "Handles, start and end".
#include "layer.h"

#include <algorithm>
#include <vector>

namespace {

// "NAME=value" for a set variable, "NAME is not set" otherwise.
std::string DescribeVariable(const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr && *value != '\0' ? std::string(name) + "=" + value : std::string(name) + " is not set";
}

bool IsSet(const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr && *value != '\0';
}

bool StartVideo(const char* driver) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    return started;
}

}  // namespace

bool SdlVideo::Ensure() {
    if (ready_ || failed_) return ready_;
    // The program never captures the mouse, so mouse messages stay inside the client area.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // SDL would turn SIGINT and SIGTERM into SDL_QUIT, which no window message stands for;
    // the default action ends the process as Windows ends a program that is killed.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (IsSet("SDL_VIDEODRIVER")) {
        // Asked for by name (the tests ask for "offscreen"): that driver or none.
        ready_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!ready_) {
            failure_ = "The video driver could not be started (" + DescribeVariable("SDL_VIDEODRIVER") + "): " +
                       SDL_GetError();
        }
    } else {
        // Left to itself SDL would fall back to its offscreen driver, and the program would
        // run on where nobody can see or close it. Only desktops are tried, each only when
        // its variable names one, so no other driver prints its own complaints.
        std::vector<const char*> drivers;
        if (IsSet("DISPLAY")) drivers.push_back("x11");
        if (IsSet("WAYLAND_DISPLAY")) drivers.push_back("wayland");
        for (const char* driver : drivers) {
            if ((ready_ = StartVideo(driver))) break;
        }
        if (!ready_) {
            failure_ = "No display could be opened (" + DescribeVariable("DISPLAY");
            if (IsSet("WAYLAND_DISPLAY")) failure_ += ", " + DescribeVariable("WAYLAND_DISPLAY");
            failure_ += ").";
        }
    }
    failed_ = !ready_;
    return ready_;
}

void SdlVideo::Quit() {
    if (ready_) SDL_Quit();
    ready_ = false;
}

// Never destroyed: ShutdownLayer releases what it holds while every library is still whole.
LayerState& Layer() {
    static LayerState& state = *new LayerState;
    return state;
}

// The process ends right after: only what holds SDL or driver resources is released, in order.
void ShutdownLayer() {
    LayerState& layer = Layer();
    if (layer.currentContext != nullptr) SDL_GL_MakeCurrent(nullptr, nullptr);
    layer.currentContext = nullptr;
    layer.currentDc = nullptr;
    layer.renderContexts.clear();
    layer.windows.clear();
    layer.arrowCursor.reset();
    layer.video.Quit();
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
