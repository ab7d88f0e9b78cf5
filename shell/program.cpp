#include "shell/program.h"

#include "platform.h"
#include "scene/logo_cube.h"
#include "scene/texture.h"

namespace {

// Input changes nothing in the picture; the hooks are where it would.
void OnKeyDown(int /*key*/) {}
void OnKeyUp(int /*key*/) {}
void OnMouseMove(int /*x*/, int /*y*/) {}
void OnMouseButton(int /*x*/, int /*y*/, int /*button*/) {}

}  // namespace

ProgramRun RunProgram(FrameHook frame, ReadyHook ready) {
    HCURSOR cursor = LoadCursorA(nullptr, IDC_ARROW);
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    if (!mainWindow.Create("Helvane", kWindowWidth, kWindowHeight, false, icon, cursor)) {
        return ProgramRun{false, false, 1};
    }

    SetSceneGlState();
    const bool logoLoaded = logoTexture.Load("logo.bmp");  // a missing or broken logo leaves a white cube
    RenderWindow::SetInputHooks(OnKeyDown, OnKeyUp, OnMouseMove, OnMouseButton);

    if (ready != nullptr) {
        ready(logoLoaded);
    }
    const int loopExit = mainWindow.Run(frame);
    return ProgramRun{true, logoLoaded, loopExit};
}
