// Implemented: ChangeDisplaySettingsA accepts a mode only when the display offers exactly
// the requested width, height and colour depth (each only if its DM_ flag is set); the
// accepted mode is kept, and the next popup window is made full-screen in it. A null mode
// goes back to the desktop mode. Anything else is refused with DISP_CHANGE_BADMODE.
// Where this differs from Windows: docs/platform-layer.md, "Display modes".
#include "layer.h"

namespace {

bool Matches(const SDL_DisplayMode& offered, const DEVMODEA& wanted) {
    if ((wanted.dmFields & DM_PELSWIDTH) != 0 && offered.w != static_cast<int>(wanted.dmPelsWidth)) return false;
    if ((wanted.dmFields & DM_PELSHEIGHT) != 0 && offered.h != static_cast<int>(wanted.dmPelsHeight)) return false;
    return (wanted.dmFields & DM_BITSPERPEL) == 0 || SDL_BITSPERPIXEL(offered.format) == wanted.dmBitsPerPel;
}

}  // namespace

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD /*flags*/) {
    LayerState& layer = Layer();
    if (mode == nullptr) {
        layer.fullscreenModeSet = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (!layer.video.Ensure()) return DISP_CHANGE_FAILED;
    const int modeCount = SDL_GetNumDisplayModes(0);
    for (int index = 0; index < modeCount; ++index) {
        SDL_DisplayMode offered{};
        if (SDL_GetDisplayMode(0, index, &offered) == 0 && Matches(offered, *mode)) {
            layer.fullscreenMode = offered;
            layer.fullscreenModeSet = true;
            return DISP_CHANGE_SUCCESSFUL;
        }
    }
    return DISP_CHANGE_BADMODE;
}
