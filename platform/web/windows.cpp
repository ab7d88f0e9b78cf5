// Implemented for the browser: the one native window is the page's canvas (shown and hidden;
// it has no frame and is never minimised), its GL context is WebGL through emscripten's EGL,
// and presenting a frame waits for the browser's next animation frame. The page's layout
// decides the window's size, as a desktop user decides a window's: its client area is the
// canvas's CSS size in device pixels, so the picture is drawn at the screen's own sharpness.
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

// Two OpenGL 1.1 rules WebGL lacks, kept on the context itself so the program's calls stay as
// they are:
// - glTexImage2D names the internal format by its number of components; WebGL takes only one
//   equal to the pixel format.
// - With no image given, the default texture (name 0) leaves texturing as if it were off: the
//   cube takes its own colour. WebGL samples black there; a 1 x 1 white texture stands in for
//   the default one, which with the default GL_MODULATE gives the same colour.
EM_JS(void, helvane_web_fit_opengl_1_1, (), {
    var gl = GLctx;
    if (!gl || gl.helvaneFitted) return;
    var byCount = { 1: gl.LUMINANCE, 2: gl.LUMINANCE_ALPHA, 3: gl.RGB, 4: gl.RGBA };
    var texImage2D = gl.texImage2D;
    gl.texImage2D = function() {
        var args = Array.prototype.slice.call(arguments);
        if (byCount[args[2]] !== undefined) args[2] = byCount[args[2]];
        return texImage2D.apply(gl, args);
    };
    var bindTexture = gl.bindTexture;
    var defaultTexture = gl.createTexture();
    bindTexture.call(gl, gl.TEXTURE_2D, defaultTexture);
    texImage2D.call(gl, gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([255, 255, 255, 255]));
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.bindTexture = function(target, texture) {
        return bindTexture.call(gl, target, !texture && target === gl.TEXTURE_2D ? defaultTexture : texture);
    };
    gl.helvaneFitted = true;
});

// The drawn frame reaches the screen once control is back with the browser: wait for the
// next animation frame, one frame per display refresh, then tell the page.
EM_ASYNC_JS(void, helvane_web_present, (), {
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
    // The page may hold the next frame back (paused) by answering with a promise.
    var held = Module['onFramePresented'] ? Module['onFramePresented']() : null;
    if (held) await held;
});

}  // namespace

NativeWindow* TheNativeWindow() {
    return State().window.get();
}

void SetCanvasBufferSize(int width, int height) {
    helvane_web_set_buffer_size(width, height);
}

namespace backend {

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

NativeContext* CreateNativeContext(NativeWindow* window) {
    if (window == nullptr || window != TheNativeWindow()) return nullptr;
    const FormatTraits& format = State().format;
    // Emscripten's EGL turns these into the WebGL context's attributes: alpha, depth and
    // stencil buffers as the pixel format has them, and no multisampling, as on the desktop.
    const EGLint wanted[] = {EGL_RED_SIZE,     8,
                             EGL_GREEN_SIZE,   8,
                             EGL_BLUE_SIZE,    8,
                             EGL_ALPHA_SIZE,   format.alphaBits,
                             EGL_DEPTH_SIZE,   format.depthBits,
                             EGL_STENCIL_SIZE, format.stencilBits,
                             EGL_SAMPLE_BUFFERS, 0,
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    const EGLDisplay display = WebDisplay();
    if (eglChooseConfig(display, wanted, &config, 1, &configCount) != EGL_TRUE || configCount != 1) return nullptr;
    const EGLSurface surface = eglCreateWindowSurface(display, config, 0, nullptr);
    if (surface == EGL_NO_SURFACE) return nullptr;
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
    if (context == EGL_NO_CONTEXT) {
        eglDestroySurface(display, surface);
        return nullptr;
    }
    return new NativeContext{context, surface};
}

bool MakeNativeContextCurrent(NativeWindow* window, NativeContext* context) {
    const EGLDisplay display = WebDisplay();
    if (window == nullptr || context == nullptr) {
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
    if (eglMakeCurrent(display, context->surface, context->surface, context->context) != EGL_TRUE) return false;
    helvane_web_fit_opengl_1_1();
    return true;
}

void DeleteNativeContext(NativeContext* context) {
    if (context == nullptr) return;
    const EGLDisplay display = WebDisplay();
    eglDestroyContext(display, context->context);
    eglDestroySurface(display, context->surface);
    delete context;
}

void PresentNativeWindow(NativeWindow* /*window*/) {
    helvane_web_present();
}

}  // namespace backend
