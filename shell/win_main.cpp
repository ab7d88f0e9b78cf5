// The program's entry: window and context, fixed GL state, the logo, the input hooks, then
// the main loop until the window is closed (exit code 0). Without a window or a context
// there is nothing to show: after the "Error" box saying which, the exit code is 1.
#include "platform.h"
#include "scene/logo_cube.h"
#include "shell/program.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/,
                   int /*showCommand*/) {
    return RunProgram(RenderFrame).started ? 0 : 1;
}
