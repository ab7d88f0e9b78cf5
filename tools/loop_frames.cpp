// loop_frames: the program's own frames, drawn exactly, and the facts of its seamless loop.
//
//   loop_frames [OPTIONS] LOGO FIRST COUNT    draws the cube carrying LOGO at frames FIRST ..
//                                   FIRST+COUNT-1 and writes them to stdout one after another:
//                                   the window's size, 3 bytes a pixel (RGB), top row first,
//                                   nothing between frames (what a video encoder reads:
//                                   scripts/save-loop.sh)
//   loop_frames [OPTIONS] --ppm LOGO OUT FRAME...   draws each FRAME and saves it as
//                                   OUT/frame-N.ppm (top row first), for the comparisons with
//                                   the saved loops and the page's frames
//   loop_frames --facts [json]      prints the loop's facts (kLoopFirstFrame and its kin in
//                                   scene/logo_cube.h), as shell assignments
//                                   "first=402 frames=720 rate=60 width=640 height=480", or as
//                                   a JSON object with the same names
// OPTIONS, before the mode:
//   --size WxH   the window's client area (default the program's, 640x480; e.g. 1080x1080,
//                1080x1920): the program's frames at that window size, its projection
//                following the client area as the program's does on WM_SIZE
//   --alpha      RGBA, 4 bytes a pixel, from a context with an alpha buffer: the program's
//                clear leaves alpha 0 around the cube, the cube is opaque; --ppm then writes
//                OUT/frame-N.pam (PAM, P7, TUPLTYPE RGB_ALPHA)
//
// Frames count from 1, as the page counts them: frame N is drawn after N - 1 turns. Each run of
// frames starts where it is asked to (SeekLogoCube) rather than after drawing the ones before.
// It draws in a borderless window of the program's size with the program's projection and GL
// state and RenderFrame itself, through SDL's offscreen driver when SDL_VIDEODRIVER=offscreen:
// no display is needed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/logo_cube.h"
#include "scene/texture.h"
#include "tools/frames/frame_window.h"

namespace {

// A window side loop_frames draws: past this, frames of 4 bytes a pixel pass 256 MB.
constexpr long kLargestSide = 8192;

// How the frames are drawn and written: the window's client area and its pixels' channels.
struct Shape {
    int width = kWindowWidth;
    int height = kWindowHeight;
    bool alpha = false;
    int Channels() const { return alpha ? 4 : 3; }
};

bool ParseCount(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 1 && value <= 100000000;
}

// "WxH", each side 1 to kLargestSide in plain digits.
bool ParseSize(const char* text, Shape& shape) {
    long sides[2] = {};
    const char* at = text;
    for (int side = 0; side < 2; ++side) {
        if (*at < '0' || *at > '9') {
            return false;
        }
        char* end = nullptr;
        errno = 0;
        sides[side] = std::strtol(at, &end, 10);
        if (errno != 0 || sides[side] < 1 || sides[side] > kLargestSide || *end != (side == 0 ? 'x' : '\0')) {
            return false;
        }
        at = end + 1;
    }
    shape.width = static_cast<int>(sides[0]);
    shape.height = static_cast<int>(sides[1]);
    return true;
}

// The back buffer (bottom row first) as the encoder reads a picture: top row first.
bool WriteFrame(const std::vector<std::uint8_t>& pixels, const Shape& shape, std::FILE* out) {
    const std::size_t rowBytes = static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.Channels());
    for (int row = shape.height - 1; row >= 0; --row) {
        if (std::fwrite(pixels.data() + static_cast<std::size_t>(row) * rowBytes, 1, rowBytes, out) != rowBytes) {
            return false;
        }
    }
    return true;
}

void PrintFacts(bool json) {
    const char* format = json ? "{\"first\": %ld, \"frames\": %ld, \"rate\": %ld, \"width\": %d, \"height\": %d}\n"
                              : "first=%ld frames=%ld rate=%ld width=%d height=%d\n";
    std::printf(format, kLoopFirstFrame, kLoopFrames, kLoopFramesPerSecond, kWindowWidth, kWindowHeight);
}

int Usage() {
    std::fprintf(stderr, "usage: loop_frames [--size WxH] [--alpha] LOGO FIRST COUNT   (FIRST and COUNT from 1)\n"
                         "       loop_frames [--size WxH] [--alpha] --ppm LOGO OUT FRAME...\n"
                         "       loop_frames --facts [json]\n");
    return 2;
}

// The window and the picture, ready for RenderFrame; false (with why on stderr) when not.
bool Prepare(const FrameWindow& window, const char* logo) {
    if (!window.IsCurrent()) {
        std::fprintf(stderr, "loop_frames: no OpenGL context\n");
        return false;
    }
    GLint largest[2] = {};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    if (window.Width() > largest[0] || window.Height() > largest[1]) {
        std::fprintf(stderr, "loop_frames: this OpenGL draws at most %d x %d, not %d x %d\n", largest[0], largest[1],
                     window.Width(), window.Height());
        return false;
    }
    if (window.Channels() == 4 && window.AlphaBits() < 8) {
        std::fprintf(stderr, "loop_frames: this OpenGL gave no alpha buffer (%d bits)\n", window.AlphaBits());
        return false;
    }
    window.UseProgramState();
    if (!logoTexture.Load(logo)) {
        std::fprintf(stderr, "loop_frames: the program does not read %s\n", logo);
        return false;
    }
    // The swap fails quietly without one, leaving each frame in the back buffer to read.
    presentContext = nullptr;
    return true;
}

int SavePictures(const Shape& shape, int count, char** args) {
    std::vector<long> frames;
    for (int arg = 2; arg < count; ++arg) {
        long frame = 0;
        if (!ParseCount(args[arg], frame)) {
            return Usage();
        }
        frames.push_back(frame);
    }
    FrameWindow window(shape.width, shape.height, shape.alpha);
    if (!Prepare(window, args[0])) {
        return 1;
    }
    const char* extension = shape.alpha ? ".pam" : ".ppm";
    for (const long frame : frames) {
        SeekLogoCube(frame);
        RenderFrame();
        const std::string path = std::string(args[1]) + "/frame-" + std::to_string(frame) + extension;
        SavePpm(path.c_str(), window.ReadBackBuffer(), window.Width(), window.Height(), window.Channels());
    }
    return 0;
}

int StreamFrames(const Shape& shape, const char* logo, long first, long count) {
    FrameWindow window(shape.width, shape.height, shape.alpha);
    if (!Prepare(window, logo)) {
        return 1;
    }
    SeekLogoCube(first);
    for (long frame = 0; frame < count; ++frame) {
        RenderFrame();
        if (!WriteFrame(window.ReadBackBuffer(), shape, stdout)) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--facts") == 0) {
        if (argc == 2 || (argc == 3 && std::strcmp(argv[2], "json") == 0)) {
            PrintFacts(argc == 3);
            return 0;
        }
        return Usage();
    }
    Shape shape;
    int arg = 1;
    for (; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--alpha") == 0) {
            shape.alpha = true;
        } else if (std::strcmp(argv[arg], "--size") == 0) {
            if (arg + 1 == argc || !ParseSize(argv[arg + 1], shape)) {
                std::fprintf(stderr, "loop_frames: --size takes WIDTHxHEIGHT, each side 1 to %ld pixels "
                                     "(e.g. 640x480, 1080x1080, 1080x1920), not '%s'\n",
                             kLargestSide, arg + 1 == argc ? "" : argv[arg + 1]);
                return 2;
            }
            ++arg;
        } else {
            break;
        }
    }
    const int left = argc - arg;
    char** args = argv + arg;
    if (left >= 4 && std::strcmp(args[0], "--ppm") == 0) {
        return SavePictures(shape, left - 1, args + 1);
    }
    long first = 0;
    long count = 0;
    if (left != 3 || !ParseCount(args[1], first) || !ParseCount(args[2], count)) {
        return Usage();
    }
    return StreamFrames(shape, args[0], first, count);
}
