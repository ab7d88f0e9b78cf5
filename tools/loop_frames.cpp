// loop_frames: the program's own frames, drawn exactly, as raw pixels for a video encoder.
//
//   loop_frames LOGO FIRST COUNT   draws the cube carrying LOGO at frames FIRST .. FIRST+COUNT-1
//                                  and writes them to stdout one after another: 640 x 480, 3
//                                  bytes a pixel (RGB), top row first, nothing between frames
//   loop_frames --size             prints the frames' size, "640x480"
//
// Frames count from 1, as the page counts them: frame N is drawn after N - 1 turns. From
// frame 402 on every angle turns half a degree a frame, so frames N and N + 720 are the same
// picture and any 720 frames from there make a seamless loop (scripts/save-loop.sh).
//
// It draws as tests/tools/desktop_frames does, in the same borderless 640 x 480 window with
// the program's projection and GL state and RenderFrame itself, through SDL's offscreen driver
// when SDL_VIDEODRIVER=offscreen: no display is needed. That tool writes chosen frames to files
// for the frame comparison; this one streams a run of them, hundreds of megabytes, to a pipe.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scene/logo_cube.h"
#include "scene/texture.h"
#include "tests/support/gl_window.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

bool ParseCount(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 1 && value <= 100000000;
}

// The back buffer (bottom row first) as the encoder reads a picture: top row first.
bool WriteFrame(const std::vector<std::uint8_t>& rgb, std::FILE* out) {
    const std::size_t rowBytes = static_cast<std::size_t>(kWidth) * 3;
    for (int row = kHeight - 1; row >= 0; --row) {
        if (std::fwrite(rgb.data() + static_cast<std::size_t>(row) * rowBytes, 1, rowBytes, out) != rowBytes) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--size") == 0) {
        std::printf("%dx%d\n", kWidth, kHeight);
        return 0;
    }
    long first = 0;
    long count = 0;
    if (argc != 4 || !ParseCount(argv[2], first) || !ParseCount(argv[3], count)) {
        std::fprintf(stderr, "usage: loop_frames LOGO FIRST COUNT   (FIRST and COUNT from 1)\n"
                             "       loop_frames --size\n");
        return 2;
    }
    TestGlWindow window(kWidth, kHeight);
    if (!window.IsCurrent()) {
        std::fprintf(stderr, "loop_frames: no OpenGL context\n");
        return 1;
    }
    window.UseProgramState();
    if (!logoTexture.Load(argv[1])) {
        std::fprintf(stderr, "loop_frames: the program does not read %s\n", argv[1]);
        return 1;
    }
    // The swap fails quietly without one, leaving each frame in the back buffer to read.
    presentContext = nullptr;
    for (long turns = 1; turns < first; ++turns) AdvanceLogoCube();
    for (long frame = 0; frame < count; ++frame) {
        RenderFrame();
        if (!WriteFrame(window.ReadBackBuffer(), stdout)) {
            std::fprintf(stderr, "loop_frames: writing frame %ld failed (%s)\n", first + frame, std::strerror(errno));
            return 1;
        }
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "loop_frames: writing the frames failed (%s)\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
