// frame_rate: how many frames per second the program's window and main loop draw here.
//
//   frame_rate [SECONDS]   opens the program's window, loads logo.bmp from the current
//                          folder, turns the cube for SECONDS (default 5) and prints
//                          "frame_rate: F frames in S s = R frames per second (RENDERER)"
//                          S is longer than SECONDS where the driver had frames queued
//                          that it had yet to draw (Mesa without a screen queues many).
//
// It starts as the program does (RunProgram, with RenderFrame counted) and enters, like the
// program, at WinMain, so the figure is the program's, not a synthetic loop's, and it ends as
// the program does. Where the window or its context cannot be made it shows the program's
// "Error" box and exits with 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "scene/logo_cube.h"
#include "shell/program.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsWanted = 0.0;
Clock::time_point start;
Clock::time_point measureEnd;
long framesDrawn = 0;
bool quitPosted = false;

// The program's frame, counted; the quit request goes out once, through the queue the loop
// reads, so the loop ends as it does when the window is closed.
void CountedFrame() {
    RenderFrame();
    ++framesDrawn;
    if (!quitPosted && Clock::now() >= measureEnd) {
        PostQuitMessage(0);
        quitPosted = true;
    }
}

// The clock starts once the program has started, as its first frame is about to be drawn.
void StartClock(bool logoLoaded) {
    if (!logoLoaded) {
        std::fprintf(stderr, "frame_rate: no logo.bmp here; measuring the white cube\n");
    }
    start = Clock::now();
    measureEnd = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secondsWanted));
}

const char* RendererName() {
    const GLubyte* name = glGetString(GL_RENDERER);
    return name != nullptr ? reinterpret_cast<const char*>(name) : "unknown renderer";
}

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previousInstance*/, LPSTR commandLine,
                   int /*showCommand*/) {
    // The command line arrives without the program's name: empty, or the seconds.
    while (*commandLine == ' ') ++commandLine;
    char* rest = commandLine;
    secondsWanted = *commandLine != '\0' ? std::strtod(commandLine, &rest) : 5.0;
    while (*rest == ' ') ++rest;
    if (*rest != '\0' || secondsWanted <= 0.0) {
        std::fprintf(stderr, "usage: frame_rate [SECONDS]\n");
        return 2;
    }

    if (!RunProgram(CountedFrame, StartClock).started) {
        return 1;
    }
    // Without a screen to wait for (the offscreen driver) the driver queues frames faster than
    // it draws them; they count only once drawn.
    glFinish();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("frame_rate: %ld frames in %.2f s = %.1f frames per second (%s)\n", framesDrawn, elapsed,
                static_cast<double>(framesDrawn) / elapsed, RendererName());
    return 0;
}
