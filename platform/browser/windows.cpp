// Implemented for the browser: the one native window, the page's canvas: made, shown (it
// appears with its first frame or box) and hidden, its client size as the page's layout gives
// it; its GL contexts and presenting a frame are in gl_context.cpp.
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

// The canvas's drawing buffer at its CSS size times devicePixelRatio; `width` x `height` where
// the page has not laid it out (no size yet).
EM_JS(void, helvane_web_fit_canvas, (int width, int height), {
    var canvas = Module['canvas'];
    var box = canvas.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    if (box.width > 0 && box.height > 0) {
        width = Math.max(1, Math.round(box.width * ratio));
        height = Math.max(1, Math.round(box.height * ratio));
    }
    canvas.width = width;
    canvas.height = height;
});

EM_JS(void, helvane_web_set_buffer_size, (int width, int height), {
    var canvas = Module['canvas'];
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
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

void SetCanvasBufferSize(int width, int height) {
    helvane_web_set_buffer_size(width, height);
}

void PutShownWindowOnPage() {
    NativeWindow* window = TheNativeWindow();
    if (window == nullptr || !window->shown || window->onPage) return;
    window->onPage = true;
    helvane_web_set_canvas_shown(1);
}

namespace backend {

void BeforeNativeWindow() {
    StartStepBeforeWindow();
}

NativeWindow* CreateNativeWindow(const NativeWindowRequest& request, const FormatTraits& format) {
    WindowState& state = State();
    // One canvas, one window.
    if (state.window) return nullptr;
    helvane_web_fit_canvas(request.width, request.height);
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
    StartStepWindowShown();
}

void HideNativeWindow(NativeWindow* window) {
    window->shown = false;
    window->onPage = false;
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

// The page's layout decides the canvas's size; the program learns it through WM_SIZE.
void SetNativeClientSize(NativeWindow* /*window*/, int /*width*/, int /*height*/) {}

// In the page's coordinates, as the mouse's position.
void GetNativeWindowPosition(NativeWindow* /*window*/, int& x, int& y) {
    x = helvane_web_canvas_left();
    y = helvane_web_canvas_top();
}

WindowFrame GetNativeWindowFrame(NativeWindow* /*window*/) {
    return WindowFrame{};
}

}  // namespace backend
