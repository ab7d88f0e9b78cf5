// Implemented for the browser: the canvas's GL contexts are OpenGL 1.1 on WebGL 2 (our own,
// platform/webgl/), with alpha, depth and stencil buffers as the window's pixel format has
// them (alpha also where the page asks for it: a transparent save) and no multisampling; one context at a time on the canvas; a context the browser does
// not give is reported to the page (ReportGraphicsMissing), as no WebGL 2 where it gives
// WebGL 1. Presenting a frame waits for the browser's next animation frame (or, where the page
// takes the frames, until it has taken this one), then tells the page, which may hold the
// program there (a pause) by returning a promise.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "web_backend.h"

#include <emscripten.h>

namespace {

// The drawn frame reaches the screen once control is back with the browser: wait for the
// next animation frame, one frame per display refresh. A page that takes the frames as they
// are drawn (to save them) reads each one here, while the drawing buffer still holds it,
// through the WebGL context it is handed with it, and may hand out the next frame sooner than
// the display would (the promise it returns).
EM_ASYNC_JS(void, helvane_web_present, (), {
    var bound = Module.webgl && Module.webgl.bound;
    var taken = Module['takeFrame'] ? Module['takeFrame'](bound ? bound.gl : null) : null;
    await (taken || new Promise(function(resolve) { requestAnimationFrame(resolve); }));
    var held = Module['onFramePresented'] ? Module['onFramePresented']() : null;
    if (held && typeof held.then === 'function') await held;
});

// Whether the browser gives a WebGL 1 context where it refused the program's WebGL 2 one (WebGL 2
// switched off or not allowed on this graphics card): asked only once the program cannot start.
EM_JS(int, helvane_web_gives_webgl1, (), {
    var gl = document.createElement('canvas').getContext('webgl');
    if (!gl) return 0;
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return 1;
});

// Whether the page asked for the canvas's alpha whatever the pixel format (Save's transparent
// run): the cleared background then stays transparent in the frames it reads.
EM_JS(int, helvane_web_page_wants_alpha, (), { return Module['transparent'] ? 1 : 0; });

}  // namespace

namespace backend {

NativeContext* CreateNativeContext(NativeWindow* window) {
    if (window == nullptr || window != TheNativeWindow()) return nullptr;
    const FormatTraits& format = TheWindowFormat();
    webgl::Context* context =
        webgl::CreateContext({format.alphaBits != 0 || helvane_web_page_wants_alpha() != 0, format.depthBits != 0,
                              format.stencilBits != 0});
    if (context == nullptr) {
        ReportGraphicsMissing(helvane_web_gives_webgl1() != 0 ? "webgl2" : "context");
        return nullptr;
    }
    return new NativeContext{context};
}

bool MakeNativeContextCurrent(NativeWindow* window, NativeContext* context) {
    if (window == nullptr || context == nullptr) {
        webgl::MakeCurrent(nullptr);
        return true;
    }
    webgl::MakeCurrent(context->context);
    return true;
}

void DeleteNativeContext(NativeContext* context) {
    if (context == nullptr) return;
    webgl::DeleteContext(context->context);
    delete context;
}

void PresentNativeWindow(NativeWindow* /*window*/) {
    PutShownWindowOnPage();
    helvane_web_present();
}

}  // namespace backend
