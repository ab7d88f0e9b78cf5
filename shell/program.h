// The program's start and its loop, written once: the program's entry runs it, and so do the
// tools that must start as the program does (frame_rate, frame_bench, frame_soak), each with
// its own frame hook.
#pragma once

#include "shell/render_window.h"

struct ProgramRun {
    bool started;     // false: the window or its context could not be made, and a box said which
    bool logoLoaded;  // false: a white cube (no logo.bmp, or one the program refused)
    int loopExit;     // the main loop's exit code, once started
};

// Called once between the start and the loop, with whether the logo was loaded.
using ReadyHook = void (*)(bool logoLoaded);

// Creates the 640 x 480 window (its rendering context current, viewport and projection set),
// sets the scene's fixed GL state, loads logo.bmp from the current folder, sets the input
// hooks, calls `ready` (if any), then runs the main loop with `frame` until the window is
// closed.
ProgramRun RunProgram(FrameHook frame, ReadyHook ready = nullptr);
