// The program's entry: window and context, fixed GL state, the logo, the input hooks, then
// the main loop until the window is closed (exit code 0). Without a window or a context
// there is nothing to show: after the "Error" box saying which, the exit code is 1.
#include "platform.h"
#include "scene/logo_cube.h"
#include "scene/texture.h"
#include "shell/render_window.h"

namespace {

// Input changes nothing in the picture; the hooks are where it would.
void OnKeyDown(int /*key*/) {}
void OnKeyUp(int /*key*/) {}
void OnMouseMove(int /*x*/, int /*y*/) {}
void OnMouseButton(int /*x*/, int /*y*/, int /*button*/) {}

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/,
                   int /*showCommand*/) {
    HCURSOR cursor = LoadCursorA(nullptr, IDC_ARROW);
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    if (!mainWindow.Create("Helvane", 640, 480, false, icon, cursor)) {
        return 1;
    }

    SetSceneGlState();
    logoTexture.Load("logo.bmp");  // a missing or broken logo leaves a white cube
    RenderWindow::SetInputHooks(OnKeyDown, OnKeyUp, OnMouseMove, OnMouseButton);

    mainWindow.Run(RenderFrame);
    return 0;
}
