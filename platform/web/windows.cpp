// Implemented for the browser: the one native window is the page's canvas (sized, shown and
// hidden; it has no frame and is never minimised). Its GL contexts and presenting a frame:
// gl_context.cpp.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "web_backend.h"

#include <emscripten.h>

#include <memory>

namespace {

struct WindowState {
    std::unique_ptr<NativeWindow> window;
    FormatTraits format{};
};

WindowState& State() {
    static WindowState state;
    return state;
}

EM_JS(void, helvane_web_set_canvas_size, (int width, int height), {
    var canvas = Module['canvas'];
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
});

EM_JS(int, helvane_web_canvas_width, (), { return Module['canvas'].width; });
EM_JS(int, helvane_web_canvas_height, (), { return Module['canvas'].height; });
EM_JS(int, helvane_web_canvas_left, (), { return Math.round(Module['canvas'].getBoundingClientRect().left); });
EM_JS(int, helvane_web_canvas_top, (), { return Math.round(Module['canvas'].getBoundingClientRect().top); });

EM_JS(void, helvane_web_set_canvas_shown, (int shown), {
    Module['canvas'].style.visibility = shown ? 'visible' : 'hidden';
});

}  // namespace

NativeWindow* TheNativeWindow() {
    return State().window.get();
}

const FormatTraits& TheWindowFormat() {
    return State().format;
}

namespace backend {

NativeWindow* CreateNativeWindow(const NativeWindowRequest& request, const FormatTraits& format) {
    WindowState& state = State();
    // One canvas, one window.
    if (state.window) return nullptr;
    helvane_web_set_canvas_size(request.width, request.height);
    helvane_web_set_canvas_shown(0);
    state.window = std::make_unique<NativeWindow>();
    state.format = format;
    return state.window.get();
}

void DestroyNativeWindow(NativeWindow* window) {
    WindowState& state = State();
    if (window == nullptr || window != state.window.get()) return;
    state.window.reset();
}

void ShowNativeWindow(NativeWindow* window) {
    window->shown = true;
    helvane_web_set_canvas_shown(1);
}

void HideNativeWindow(NativeWindow* window) {
    window->shown = false;
    helvane_web_set_canvas_shown(0);
}

// A canvas cannot be minimised; it stays as it is.
void MinimizeNativeWindow(NativeWindow* /*window*/) {}
void RestoreNativeWindow(NativeWindow* /*window*/) {}

bool IsNativeWindowShown(NativeWindow* window) {
    return window->shown;
}

void GetNativeClientSize(NativeWindow* /*window*/, int& width, int& height) {
    width = helvane_web_canvas_width();
    height = helvane_web_canvas_height();
}

void SetNativeClientSize(NativeWindow* /*window*/, int width, int height) {
    helvane_web_set_canvas_size(width, height);
}

// In the page's coordinates, as the mouse's position.
void GetNativeWindowPosition(NativeWindow* /*window*/, int& x, int& y) {
    x = helvane_web_canvas_left();
    y = helvane_web_canvas_top();
}

WindowFrame GetNativeWindowFrame(NativeWindow* /*window*/) {
    return WindowFrame{};
}

}  // namespace backend
