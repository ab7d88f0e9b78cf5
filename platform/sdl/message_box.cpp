// Implemented: MessageBoxA as a modal SDL message box with the caption, the text and one OK
// button (the default for both Enter and Escape), over the owner's window if it has one;
// MB_ICONERROR marks it as an error box. It returns IDOK.
// Approximates:
// - Only the OK button exists, whatever the style asks for.
// - Where no box can be shown (no display, or the offscreen driver, which has no screen to
//   show it on), "caption: text" goes to stderr instead and IDOK is returned at once.
// - While the box is up, Windows keeps dispatching messages to the thread's windows; here
//   the program's windows get none until the box is closed.
#include "layer.h"

#include <cstring>

namespace {

bool RunsWithoutScreen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool ShowSdlBox(SDL_Window* parent, const char* text, const char* caption, UINT type) {
    SDL_MessageBoxButtonData okButton{};
    okButton.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    okButton.buttonid = IDOK;
    okButton.text = "OK";
    SDL_MessageBoxData box{};
    box.flags = (type & MB_ICONERROR) != 0 ? SDL_MESSAGEBOX_ERROR : 0;
    box.window = parent;
    box.title = caption;
    box.message = text;
    box.numbuttons = 1;
    box.buttons = &okButton;
    int pressed = 0;
    return SDL_ShowMessageBox(&box, &pressed) == 0;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* shownText = text != nullptr ? text : "";
    // Windows captions a box without a caption "Error".
    const char* shownCaption = caption != nullptr ? caption : "Error";
    const PlatformWindow* window = LiveWindow(owner);
    SDL_Window* parent = window != nullptr ? window->native.get() : nullptr;
    if (RunsWithoutScreen() || !ShowSdlBox(parent, shownText, shownCaption, type)) {
        std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    }
    return IDOK;
}
