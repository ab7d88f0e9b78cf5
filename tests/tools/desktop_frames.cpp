// Frames of the program as the desktop build draws them (our Linux layer on Mesa, through
// SDL's offscreen driver), for the browser case that compares the page's frames with them
// pixel by pixel: the cube carrying LOGO at each frame asked for, in a 640 x 480 window, saved
// as OUT/frame-N.ppm (top row first). Frames count from 1, as the page counts them: frame N
// is drawn after N - 1 turns.
// Usage: desktop_frames LOGO OUT FRAME...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene/logo_cube.h"
#include "scene/texture.h"
#include "tests/support/gl_window.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: desktop_frames LOGO OUT FRAME...\n");
        return 2;
    }
    TestGlWindow window(640, 480);
    if (!window.IsCurrent()) {
        std::fprintf(stderr, "desktop_frames: no OpenGL context\n");
        return 1;
    }
    window.UseProgramState();
    if (!logoTexture.Load(argv[1])) {
        std::fprintf(stderr, "desktop_frames: the program does not read %s\n", argv[1]);
        return 1;
    }
    // The swap fails quietly without one, leaving each frame in the back buffer to read.
    presentContext = nullptr;
    long drawn = 0;
    for (int arg = 3; arg < argc; ++arg) {
        const long frame = std::strtol(argv[arg], nullptr, 10);
        if (frame <= drawn) {
            std::fprintf(stderr, "desktop_frames: frames must rise from 1 (%s)\n", argv[arg]);
            return 2;
        }
        for (; drawn + 1 < frame; ++drawn) AdvanceLogoCube();
        RenderFrame();
        ++drawn;
        const std::string path = std::string(argv[2]) + "/frame-" + std::to_string(frame) + ".ppm";
        SavePpm(path.c_str(), window.ReadBackBuffer(), window.Width(), window.Height());
    }
    return 0;
}
