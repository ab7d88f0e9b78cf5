// Implemented for the browser: the program's start as a few tasks of the page's main thread
// instead of one. Where Windows runs the start straight through, the page gives the browser
// its main thread back at the start's natural points, so that a tap, a scroll or a paint of
// the page can come in between: before the window and its GL context are made (the context
// is the start's longest piece, most of it spent waiting for the browser's graphics process);
// once they are made and shown, before the picture is read and uploaded; and before the first
// frame is drawn while the browser is still linking the shaders the context was made with, a
// task at a time until it is done, so that the first draw does not stop the page for the
// link. Where the browser cannot tell whether the link is done without waiting for it, the
// first draw follows the upload in one task: a yield there would only make the first frame
// later.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "web_backend.h"
#include "webgl_calls.h"

#include <emscripten.h>

namespace {

enum class StartStep { Window, Picture, FirstFrame, Done };

StartStep nextStep = StartStep::Window;

// One task of the browser's own before the program goes on; scheduler.yield where there is
// one, as it lets the program go on before work the page queued later.
EM_ASYNC_JS(void, helvane_web_yield, (), {
    var scheduler = globalThis['scheduler'];
    if (scheduler && typeof scheduler['yield'] === 'function') await scheduler['yield']();
    else await new Promise(function(resolve) { setTimeout(resolve, 0); });
});

}  // namespace

void StartStepBeforeWindow() {
    if (nextStep != StartStep::Window) return;
    nextStep = StartStep::Picture;
    helvane_web_yield();
}

void StartStepWindowShown() {
    if (nextStep != StartStep::Picture) return;
    nextStep = StartStep::FirstFrame;
    helvane_web_yield();
}

void StartStepBeforeFirstFrame() {
    if (nextStep != StartStep::FirstFrame) return;
    nextStep = StartStep::Done;
    while (helvane_webgl_link_pending() != 0) helvane_web_yield();
}
