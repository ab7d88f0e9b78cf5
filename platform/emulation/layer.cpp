// Implemented: the layer's own state, the start of the backend's video on the first call that
// needs a display, and the shutdown in a fixed order when the program's WinMain returns.
// Where this differs from Windows: docs/platform-layer.md, "Handles, start and end".
#include "layer.h"

#include "gl_context.h"
#include "shutdown.h"
#include "window.h"

bool Video::Ensure() {
    if (!tried_) {
        tried_ = true;
        ready_ = backend::StartVideo(failure_);
    }
    return ready_;
}

void Video::Stop() {
    if (ready_) backend::StopVideo();
    ready_ = false;
}

LayerState& Layer() {
    return ProcessWide<LayerState>();
}

// The process ends right after: only what holds system or driver resources is released, in order.
void ShutdownLayer() {
    ReleaseContexts();
    ReleaseWindows();
    Layer().video.Stop();
}
