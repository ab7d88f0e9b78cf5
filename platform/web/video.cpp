// Implemented for the browser: starting video (only where the browser gives WebGL 2) and
// stopping it, the arrow cursor, the screen's colour depth, message times, and display modes,
// which a page has none of.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

namespace {

struct VideoState {
    double startedAt = 0.0;
};

VideoState& State() {
    static VideoState state;
    return state;
}

// Asks for WebGL 2 on a canvas of its own, so that the page's canvas keeps the attributes the
// program's pixel format asks for later; the probe's context is given back at once.
EM_JS(int, helvane_web_has_webgl2, (), {
    var probe = document.createElement('canvas');
    var gl = null;
    try { gl = probe.getContext('webgl2'); } catch (e) { gl = null; }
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

namespace backend {

bool StartVideo(std::string& failure) {
    if (helvane_web_has_canvas() == 0) {
        failure = "The page has no canvas to draw on.";
        return false;
    }
    if (helvane_web_has_webgl2() == 0) {
        failure = "This browser has no WebGL 2.";
        return false;
    }
    VideoState& state = State();
    state.startedAt = emscripten_get_now();
    ListenToPage();
    return true;
}

void StopVideo() {}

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
