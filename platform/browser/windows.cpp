// Implemented for the browser: the one native window, the page's canvas: made, shown (it
// appears with its first frame or box) and hidden, its client size as the page's layout gives
// it (its JavaScript in canvas.js); its GL contexts and presenting a frame are in
// gl_context.cpp.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "web_backend.h"

#include <memory>

// The canvas, in canvas.js.
extern "C" {
// The canvas's drawing buffer at its size in device pixels; `width` x `height` where the page
// has not laid it out (no size yet).
void helvane_web_fit_canvas(int width, int height);
void helvane_web_set_buffer_size(int width, int height);
int helvane_web_canvas_width();
int helvane_web_canvas_height();
int helvane_web_canvas_left();
int helvane_web_canvas_top();
void helvane_web_set_canvas_shown(int shown);
}

namespace {

struct WindowState {
    std::unique_ptr<NativeWindow> window;
    FormatTraits format{};
};

WindowState& State() {
    static WindowState state;
    return state;
}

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
