// loop_frames: the program's own frames, drawn exactly, and the facts of its seamless loop.
//
//   loop_frames LOGO FIRST COUNT    draws the cube carrying LOGO at frames FIRST .. FIRST+COUNT-1
//                                   and writes them to stdout one after another: the window's
//                                   size, 3 bytes a pixel (RGB), top row first, nothing between
//                                   frames (what a video encoder reads: scripts/save-loop.sh)
//   loop_frames --ppm LOGO OUT FRAME...   draws each FRAME and saves it as OUT/frame-N.ppm (top
//                                   row first), for the comparisons with the saved loops and
//                                   the page's frames
//   loop_frames --facts [json]      prints the loop's facts (kLoopFirstFrame and its kin in
//                                   scene/logo_cube.h), as shell assignments
//                                   "first=402 frames=720 rate=60 width=640 height=480", or as
//                                   a JSON object with the same names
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

bool ParseCount(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 1 && value <= 100000000;
}

// The back buffer (bottom row first) as the encoder reads a picture: top row first.
bool WriteFrame(const std::vector<std::uint8_t>& rgb, std::FILE* out) {
    const std::size_t rowBytes = static_cast<std::size_t>(kWindowWidth) * 3;
    for (int row = kWindowHeight - 1; row >= 0; --row) {
        if (std::fwrite(rgb.data() + static_cast<std::size_t>(row) * rowBytes, 1, rowBytes, out) != rowBytes) {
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
    std::fprintf(stderr, "usage: loop_frames LOGO FIRST COUNT        (FIRST and COUNT from 1)\n"
                         "       loop_frames --ppm LOGO OUT FRAME...\n"
                         "       loop_frames --facts [json]\n");
    return 2;
}

// The window and the picture, ready for RenderFrame; false (with why on stderr) when not.
bool Prepare(const FrameWindow& window, const char* logo) {
    if (!window.IsCurrent()) {
        std::fprintf(stderr, "loop_frames: no OpenGL context\n");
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

int SavePictures(int count, char** args) {
    std::vector<long> frames;
    for (int arg = 2; arg < count; ++arg) {
        long frame = 0;
        if (!ParseCount(args[arg], frame)) {
            return Usage();
        }
        frames.push_back(frame);
    }
    FrameWindow window(kWindowWidth, kWindowHeight);
    if (!Prepare(window, args[0])) {
        return 1;
    }
    for (const long frame : frames) {
        SeekLogoCube(frame);
        RenderFrame();
        const std::string path = std::string(args[1]) + "/frame-" + std::to_string(frame) + ".ppm";
        SavePpm(path.c_str(), window.ReadBackBuffer(), window.Width(), window.Height());
    }
    return 0;
}

int StreamFrames(const char* logo, long first, long count) {
    FrameWindow window(kWindowWidth, kWindowHeight);
    if (!Prepare(window, logo)) {
        return 1;
    }
    SeekLogoCube(first);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--facts") == 0) {
        if (argc == 2 || (argc == 3 && std::strcmp(argv[2], "json") == 0)) {
            PrintFacts(argc == 3);
            return 0;
        }
        return Usage();
    }
    if (argc >= 5 && std::strcmp(argv[1], "--ppm") == 0) {
        return SavePictures(argc - 2, argv + 2);
    }
    long first = 0;
    long count = 0;
    if (argc != 4 || !ParseCount(argv[2], first) || !ParseCount(argv[3], count)) {
        return Usage();
    }
    return StreamFrames(argv[1], first, count);
}
