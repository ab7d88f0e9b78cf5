// Implemented: MessageBoxA as the backend's modal box with the caption, the text and one OK
// button (the default for both Enter and Escape), over the owner's window if it has one;
// MB_ICONERROR marks it as an error box. Where no box can be shown, "caption: text" goes to
// stderr. It returns IDOK.
// Where this differs from Windows: docs/platform-layer.md, "Message boxes".
#include "layer.h"
#include "platform_results.h"
#include "window.h"

#include <cstdio>
#include <string>

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::string textAndReason = text != nullptr ? text : "";
    const std::string& videoFailure = Layer().video.Failure();
    if (!videoFailure.empty()) textAndReason += (textAndReason.empty() ? "" : " ") + videoFailure;
    const char* shownText = textAndReason.c_str();
    // Windows captions a box without a caption "Error".
    const char* shownCaption = caption != nullptr ? caption : "Error";
    const PlatformWindow* window = LiveWindow(owner);
    NativeWindow* parent = window != nullptr ? window->native.get() : nullptr;
    const backend::BoxIcon icon = (type & MB_ICONERROR) != 0 ? backend::BoxIcon::Error : backend::BoxIcon::None;
    if (!backend::ShowNativeMessageBox(parent, shownText, shownCaption, icon)) {
        std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    }
    return IDOK;
}
