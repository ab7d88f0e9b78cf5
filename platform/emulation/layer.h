// Private to the layer: its own process-wide state (the backend's video and the display mode it
// last accepted), and the one rule for every area's process-wide state. Each area keeps its own
// records and state in its file and gives the others what they use in its header: window.h,
// gl_context.h, message_queue.h, key_state.h. The system's own windows and contexts sit behind
// backend.h. Everything runs on the one thread that creates the windows.
#pragma once

#include "backend.h"

#include <string>

// An area's process-wide state, made on first use and never destroyed: ShutdownLayer
// (shutdown.h) releases what holds system resources, in order, while every library is still
// whole. Other libraries (Mesa's EGL among them) tear their own state down in exit handlers,
// and the system called after them may hang.
template <typename State>
State& ProcessWide() {
    static State& state = *new State;
    return state;
}

// The backend's video, started once on the first call that needs a display.
class Video {
public:
    bool Ensure();
    bool IsReady() const { return ready_; }
    // Why video could not be started, or "".
    const std::string& Failure() const { return failure_; }
    void Stop();

private:
    bool ready_ = false;
    bool tried_ = false;
    std::string failure_;
};

struct LayerState {
    Video video;
    // ChangeDisplaySettingsA accepted a mode: the next popup covers the screen in it.
    bool fullscreenModeSet = false;
};

LayerState& Layer();
