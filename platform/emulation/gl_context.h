// Private to the layer: what the pixel formats and rendering contexts (gl_context.cpp) give
// window creation, DestroyWindow and the shutdown.
#pragma once

#include "window.h"

// Creates the hidden native window of `window` with the buffers of `format` (1-based).
bool CreateNativeWindow(PlatformWindow& window, int format);
// The format of a window whose procedure set none during WM_CREATE.
int DefaultPixelFormat();

// Called by DestroyWindow: a context current on the window's device context is let go.
void ForgetCurrentContextOf(PlatformWindow& window);

// At the layer's end (shutdown.h): the current context let go, then every rendering context
// deleted.
void ReleaseContexts();
