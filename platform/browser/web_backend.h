// Private to the browser backend: what lies behind the backend's window and context. The
// window is the page's canvas (Module.canvas); the page gives each run of the program a fresh
// canvas and a fresh module, so there is one window at a time.
#pragma once

#include "backend.h"
#include "webgl_contexts.h"

struct NativeWindow {
    bool shown = false;
    // Whether the canvas is visible: a shown window's canvas appears with its first frame.
    bool onPage = false;
};

struct NativeContext {
    webgl::Context* context = nullptr;
};

// The one window, or null while there is none.
NativeWindow* TheNativeWindow();
// The buffers the one window's pixel format asks for.
const FormatTraits& TheWindowFormat();
// The canvas's drawing buffer in device pixels, as the page's layout now makes it.
void SetCanvasBufferSize(int width, int height);
// Starts queueing the canvas's events and the page's close request, once video has started.
void ListenToPage();
// Tells the page why the program has nothing to draw with: "webgl2" (the browser has no WebGL 2)
// or "context" (it has, and gives the canvas no context).
void ReportGraphicsMissing(const char* why);
// Makes the shown window's canvas visible, with the frame about to be presented or the box
// about to be shown in front of it (not before, where it would show an empty buffer).
void PutShownWindowOnPage();
// The start's yields to the browser (start_tasks.cpp): before the window and its GL context
// are made, once the window is first shown, and before the first frame is drawn.
void StartStepBeforeWindow();
void StartStepWindowShown();
void StartStepBeforeFirstFrame();
