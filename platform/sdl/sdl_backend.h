// Private to the SDL2 backend: what lies behind the backend's window and context, and the
// little state the backend keeps of its own.
#pragma once

#include "backend.h"

#include <SDL.h>

struct NativeWindow {
    SDL_Window* window = nullptr;
};

struct NativeContext {
    SDL_GLContext context = nullptr;
};

// The window SDL names by its id, or null for one the backend did not make.
NativeWindow* NativeWindowFromSdlId(Uint32 windowId);
// Whether the Wayland compositor SDL would connect to offers an input seat; Unknown where it
// cannot be reached or asked (SDL then finds that out, and says so, itself).
enum class WaylandSeat { Offered, Missing, Unknown };
WaylandSeat LookForWaylandSeat();
// The mode SetDisplayMode accepted, for the next full-screen window; null when none was.
const SDL_DisplayMode* AcceptedDisplayMode();
