// Implemented for the browser: the modal box is the page's own dialog (Module.showBox), with
// the caption, the text and one OK button that Enter and Escape press; the program waits for
// it as for a real box, the page going on meanwhile. A page without a dialog has no box.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "web_backend.h"

#include <emscripten.h>

namespace {

EM_ASYNC_JS(int, helvane_web_show_box, (const char* caption, const char* text, int error), {
    if (!Module['showBox']) return 0;
    await Module['showBox'](UTF8ToString(caption), UTF8ToString(text), error !== 0);
    return 1;
});

}  // namespace

namespace backend {

bool ShowNativeMessageBox(NativeWindow* /*owner*/, const char* text, const char* caption, BoxIcon icon) {
    PutShownWindowOnPage();
    return helvane_web_show_box(caption, text, icon == BoxIcon::Error ? 1 : 0) != 0;
}

}  // namespace backend
