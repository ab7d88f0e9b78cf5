// Implemented: ChangeDisplaySettingsA accepts a mode only when the display offers exactly
// the requested width, height and colour depth (each only if its DM_ flag is set); the
// accepted mode is kept, and the next popup window is made full-screen in it. A null mode
// goes back to the desktop mode. Anything else is refused with DISP_CHANGE_BADMODE.
// Where this differs from Windows: docs/platform-layer.md, "Display modes".
#include "layer.h"
#include "platform_results.h"

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD /*flags*/) {
    LayerState& layer = Layer();
    if (mode == nullptr) {
        if (layer.video.IsReady()) backend::ResetDisplayMode();
        layer.fullscreenModeSet = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (!layer.video.Ensure()) return DISP_CHANGE_FAILED;
    if (!backend::SetDisplayMode(*mode)) return DISP_CHANGE_BADMODE;
    layer.fullscreenModeSet = true;
    return DISP_CHANGE_SUCCESSFUL;
}
