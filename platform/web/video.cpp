// Implemented for the browser: starting video (only where the browser gives WebGL) and
// stopping it, the arrow cursor, the screen's colour depth, message times, and display modes,
// which a page has none of.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

namespace {

struct VideoState {
    EGLDisplay display = EGL_NO_DISPLAY;
    double startedAt = 0.0;
};

VideoState& State() {
    static VideoState state;
    return state;
}

// Asks for WebGL on a canvas of its own, so that the page's canvas keeps the attributes the
// program's pixel format asks for later; the probe's context is given back at once.
EM_JS(int, helvane_web_has_webgl, (), {
    var probe = document.createElement('canvas');
    var gl = null;
    try { gl = probe.getContext('webgl') || probe.getContext('experimental-webgl'); } catch (e) { gl = null; }
    if (!gl) return 0;
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return 1;
});

EM_JS(int, helvane_web_has_canvas, (), {
    return Module['canvas'] ? 1 : 0;
});

EM_JS(void, helvane_web_use_arrow_cursor, (), {
    if (Module['canvas']) Module['canvas'].style.cursor = 'default';
});

EM_JS(int, helvane_web_colour_depth, (), {
    return (typeof screen !== 'undefined' && screen.colorDepth) ? screen.colorDepth : 0;
});

}  // namespace

EGLDisplay WebDisplay() {
    return State().display;
}

namespace backend {

bool StartVideo(std::string& failure) {
    if (helvane_web_has_canvas() == 0) {
        failure = "The page has no canvas to draw on.";
        return false;
    }
    if (helvane_web_has_webgl() == 0) {
        failure = "This browser has no WebGL.";
        return false;
    }
    VideoState& state = State();
    state.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (state.display == EGL_NO_DISPLAY || eglInitialize(state.display, nullptr, nullptr) != EGL_TRUE) {
        failure = "WebGL could not be started.";
        return false;
    }
    state.startedAt = emscripten_get_now();
    ListenToPage();
    return true;
}

void StopVideo() {
    VideoState& state = State();
    if (state.display != EGL_NO_DISPLAY) eglTerminate(state.display);
    state.display = EGL_NO_DISPLAY;
}

void UseArrowCursor() {
    helvane_web_use_arrow_cursor();
}

int DesktopBitsPerPixel() {
    return helvane_web_colour_depth();
}

DWORD Milliseconds() {
    return static_cast<DWORD>(emscripten_get_now() - State().startedAt);
}

// A page cannot change the screen's mode: nothing matches.
bool SetDisplayMode(const DEVMODEA& /*wanted*/) {
    return false;
}

void ResetDisplayMode() {}

}  // namespace backend
