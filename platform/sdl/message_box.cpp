// Implemented for SDL2: the modal box as an SDL message box with one OK button (the default
// for both Enter and Escape), over its owner; on Wayland as zenity's or yad's error box
// (dialog_tools.cpp), with SDL's as the fallback; none without video or on the offscreen and
// dummy drivers, which have no screen to show it on. Both are shown from a child process,
// waited for; a signal that ends the program while the box is up takes that child down first
// (box_guard.cpp).
// Where this differs from Windows: docs/platform-layer.md, "Message boxes".
#include "box_guard.h"
#include "dialog_tools.h"
#include "platform_results.h"
#include "sdl_backend.h"

#include <cstring>

namespace {

bool IsDriver(const char* driver, const char* name) {
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

// A box goes to the screen the program's video runs on. Without video SDL would still try
// zenity, which may open a box on some other display, or on one nobody can reach.
bool HasScreen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && !IsDriver(driver, "offscreen") && !IsDriver(driver, "dummy");
}

bool ShowSdlBox(SDL_Window* parent, const char* text, const char* caption, backend::BoxIcon icon) {
    SDL_MessageBoxButtonData okButton{};
    okButton.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    okButton.buttonid = IDOK;
    okButton.text = "OK";
    SDL_MessageBoxData box{};
    box.flags = icon == backend::BoxIcon::Error ? SDL_MESSAGEBOX_ERROR : 0;
    box.window = parent;
    box.title = caption;
    box.message = text;
    box.numbuttons = 1;
    box.buttons = &okButton;
    int pressed = 0;
    const BoxGuard guard;
    return SDL_ShowMessageBox(&box, &pressed) == 0;
}

}  // namespace

namespace backend {

bool ShowNativeMessageBox(NativeWindow* owner, const char* text, const char* caption, BoxIcon icon) {
    if (!HasScreen()) return false;
    if (IsDriver(SDL_GetCurrentVideoDriver(), "wayland")) {
        // SDL 2.26 shows its boxes on Wayland through zenity too, but as a question with an
        // information icon: the layer asks for the error box itself. Without either tool,
        // SDL's own box with no owner, which can still reach an X server (Xwayland).
        {
            const BoxGuard guard;
            if (ShowDialogToolBox(text, caption)) return true;
        }
        return ShowSdlBox(nullptr, text, caption, icon);
    }
    return ShowSdlBox(owner != nullptr ? owner->window : nullptr, text, caption, icon);
}

}  // namespace backend
