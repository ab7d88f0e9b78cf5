// Implemented for the browser: starting video (only where the browser gives WebGL 2) and
// stopping it, telling the page why there are no graphics (Module.onGraphicsMissing), the
// arrow cursor, the screen's colour depth, message times, and display modes, which a page
// has none of.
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

// Which WebGL the browser has at all: 2 (WebGL 2), 1 (WebGL 1 only), 0 (none: switched off,
// as WebKit does by taking both away). Making a context to find out would cost as much as
// the program's own context (a second one on the way to the first frame); a browser that has
// the API and still refuses a context fails in the program's context creation instead.
EM_JS(int, helvane_web_webgl_api, (), {
    if (typeof WebGL2RenderingContext === 'function') return 2;
    return typeof WebGLRenderingContext === 'function' ? 1 : 0;
});

// The page learns why there is nothing to draw with, in the program's own terms ('webgl2': no
// WebGL 2 at all; 'context': no context given), to say what a visitor can do about it.
EM_JS(void, helvane_web_graphics_missing, (const char* why), {
    if (Module['onGraphicsMissing']) Module['onGraphicsMissing'](UTF8ToString(why));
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

void ReportGraphicsMissing(const char* why) {
    helvane_web_graphics_missing(why);
}

namespace backend {

bool StartVideo(std::string& failure) {
    if (helvane_web_has_canvas() == 0) {
        failure = "The page has no canvas to draw on.";
        return false;
    }
    const int api = helvane_web_webgl_api();
    if (api == 1) {
        failure = "This browser has no WebGL 2.";
        ReportGraphicsMissing("webgl2");
        return false;
    }
    if (api == 0) {
        failure = "This browser gives the page no WebGL.";
        ReportGraphicsMissing("context");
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
