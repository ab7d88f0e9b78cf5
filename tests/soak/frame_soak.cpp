// frame_soak: does the program's resident memory stay flat over a long run?
//
//   frame_soak FRAMES WARM [ALLOWED_KB]
//
// Opens the program's window, loads logo.bmp from the current folder (a white cube without
// it), and draws FRAMES frames, started as the program starts (RunProgram, with RenderFrame
// sampled). It reads its resident set size every 1,000 frames and prints a line
// "frame F: rss K kB" whenever the figure moved since the last line, and every 50,000 frames
// regardless, so the output is the curve.
// After the last frame it closes the window with the close message, as the close button
// does, and the loop ends through the program's own close handling.
//
// Exit code: 0 when the loop ended with 0 and nothing grew by more than ALLOWED_KB (default
// 0) from frame WARM on (the highest reading at or after WARM against the reading at WARM);
// 1 when memory grew or the loop gave another code; 2 on bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform.h"
#include "platform_testing.h"
#include "scene/logo_cube.h"
#include "shell/program.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kSampleEvery = 1000;
constexpr long kPrintEvery = 50000;

long framesWanted = 0;
long warmFrame = 0;
long framesDrawn = 0;
long lastPrintedKb = -1;
long warmKb = -1;
long highestAfterWarmKb = -1;
long lastKb = -1;
bool closePosted = false;
Clock::time_point start;

// Resident set size of this process, from the second field of /proc/self/statm (pages).
long ResidentKb() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return -1;
    }
    long sizePages = 0;
    long residentPages = -1;
    if (std::fscanf(statm, "%ld %ld", &sizePages, &residentPages) != 2) {
        residentPages = -1;
    }
    std::fclose(statm);
    return residentPages < 0 ? -1 : residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

void Sample() {
    const long kb = ResidentKb();
    lastKb = kb;
    if (framesDrawn == warmFrame) {
        warmKb = kb;
    }
    if (framesDrawn >= warmFrame && kb > highestAfterWarmKb) {
        highestAfterWarmKb = kb;
    }
    if (kb != lastPrintedKb || framesDrawn % kPrintEvery == 0) {
        std::printf("frame %ld: rss %ld kB\n", framesDrawn, kb);
        std::fflush(stdout);
        lastPrintedKb = kb;
    }
}

// The program's frame, counted and sampled. The close goes out once; the frames the loop
// still runs before it takes the quit request are drawn as in the program, without samples.
void SampledFrame() {
    RenderFrame();
    if (closePosted) {
        return;
    }
    ++framesDrawn;
    if (framesDrawn % kSampleEvery == 0 || framesDrawn == warmFrame || framesDrawn == framesWanted) {
        Sample();
    }
    if (framesDrawn == framesWanted) {
        PostMessageA(RenderWindow::WindowHandle(), WM_CLOSE, 0, 0);
        closePosted = true;
    }
}

// Between the start and the loop: the first reading, and the clock.
void FirstSample(bool logoLoaded) {
    if (!logoLoaded) {
        std::printf("frame_soak: no logo.bmp here; the white cube is drawn\n");
    }
    std::printf("frame 0: rss %ld kB\n", ResidentKb());
    start = Clock::now();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: frame_soak FRAMES WARM [ALLOWED_KB]\n");
        return 2;
    }
    framesWanted = std::atol(argv[1]);
    warmFrame = std::atol(argv[2]);
    const long allowedKb = argc > 3 ? std::atol(argv[3]) : 0;
    if (framesWanted <= 0 || warmFrame <= 0 || warmFrame > framesWanted || allowedKb < 0) {
        std::fprintf(stderr, "frame_soak: need 0 < WARM <= FRAMES and ALLOWED_KB >= 0\n");
        return 2;
    }

    const ProgramRun run = RunProgram(SampledFrame, FirstSample);
    if (!run.started) {
        return 1;  // the box has said why
    }
    const int loopExit = run.loopExit;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    const long growthKb = highestAfterWarmKb - warmKb;
    std::printf("frame_soak: %ld frames in %.1f s (%.0f per second); loop exit code %d\n", framesDrawn, seconds,
                static_cast<double>(framesDrawn) / seconds, loopExit);
    std::printf("frame_soak: rss at frame %ld %ld kB, highest from there %ld kB, at the end %ld kB: "
                "growth %ld kB (allowed %ld kB)\n",
                warmFrame, warmKb, highestAfterWarmKb, lastKb, growthKb, allowedKb);
    if (warmKb < 0 || framesDrawn != framesWanted) {
        std::printf("frame_soak: FAIL, no reading at frame %ld or too few frames\n", warmFrame);
        return 1;
    }
    if (growthKb > allowedKb) {
        std::printf("frame_soak: FAIL, resident memory grew after warm-up\n");
        return 1;
    }
    if (loopExit != 0) {
        std::printf("frame_soak: FAIL, the loop ended with %d after the close\n", loopExit);
        return 1;
    }
    std::printf("frame_soak: flat after frame %ld\n", warmFrame);
    return 0;
}
