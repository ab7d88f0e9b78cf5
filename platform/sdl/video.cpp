// Implemented for SDL2: starting video (on a desktop's driver only, or the one
// SDL_VIDEODRIVER names; never SDL's wayland driver on a compositor it would crash on) and
// stopping it, the arrow cursor, the screen's colour depth,
// message times and display modes.
// Where this differs from Windows: docs/platform-layer.md, "Handles, start and end" and
// "Display modes".
#include "sdl_backend.h"

#include <memory>
#include <string>

namespace {

struct SdlCursorDeleter {
    void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
};

struct VideoState {
    std::unique_ptr<SDL_Cursor, SdlCursorDeleter> arrowCursor;
    bool displayModeAccepted = false;
    SDL_DisplayMode displayMode{};
};

// Never destroyed: StopVideo releases what it holds while SDL is still whole.
VideoState& State() {
    static VideoState& state = *new VideoState;
    return state;
}

// "NAME=value" for a set variable, "NAME is not set" otherwise.
std::string DescribeVariable(const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr && *value != '\0' ? std::string(name) + "=" + value : std::string(name) + " is not set";
}

bool IsSet(const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr && *value != '\0';
}

bool StartDriver(const char* driver) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    return started;
}

// Why SDL's wayland driver must not be started here, or empty: SDL 2.26 crashes on a
// compositor without an input seat instead of failing.
std::string WaylandRefusal() {
    if (LookForWaylandSeat() != WaylandSeat::Missing) return {};
    const std::string where = IsSet("WAYLAND_DISPLAY") ? DescribeVariable("WAYLAND_DISPLAY") : "wayland-0";
    return "the Wayland compositor at " + where + " offers no keyboard or mouse";
}

bool Matches(const SDL_DisplayMode& offered, const DEVMODEA& wanted) {
    if ((wanted.dmFields & DM_PELSWIDTH) != 0 && offered.w != static_cast<int>(wanted.dmPelsWidth)) return false;
    if ((wanted.dmFields & DM_PELSHEIGHT) != 0 && offered.h != static_cast<int>(wanted.dmPelsHeight)) return false;
    return (wanted.dmFields & DM_BITSPERPEL) == 0 || SDL_BITSPERPIXEL(offered.format) == wanted.dmBitsPerPel;
}

}  // namespace

namespace backend {

bool StartVideo(std::string& failure) {
    // The program never captures the mouse, so mouse messages stay inside the client area.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // SDL would turn SIGINT and SIGTERM into SDL_QUIT, which no window message stands for;
    // the default action ends the process as Windows ends a program that is killed.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (IsSet("SDL_VIDEODRIVER")) {
        // Asked for by name (the tests ask for "offscreen"): that driver or none.
        // (A list of names, which SDL also takes, is left to SDL.)
        const std::string refusal = SDL_strcasecmp(SDL_getenv("SDL_VIDEODRIVER"), "wayland") == 0 ? WaylandRefusal() : "";
        if (refusal.empty() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        failure = "The video driver could not be started (" + DescribeVariable("SDL_VIDEODRIVER") + "): " +
                  (refusal.empty() ? SDL_GetError() : refusal + ".");
        return false;
    }
    // Left to itself SDL would fall back to its offscreen driver, and the program would run
    // on where nobody can see or close it. Only desktops are tried, each only when its
    // variable names one, so no other driver prints its own complaints.
    // X11 first where both are set, as SDL 2 itself chooses: on a Wayland desktop that is
    // its X server (Xwayland), where the window always has its frame.
    if (IsSet("DISPLAY") && StartDriver("x11")) return true;
    std::string waylandRefusal;
    if (IsSet("WAYLAND_DISPLAY")) {
        waylandRefusal = WaylandRefusal();
        if (waylandRefusal.empty() && StartDriver("wayland")) return true;
    }
    failure = "No display could be opened (" + DescribeVariable("DISPLAY");
    if (IsSet("WAYLAND_DISPLAY")) {
        failure += waylandRefusal.empty() ? ", " + DescribeVariable("WAYLAND_DISPLAY") : ", and " + waylandRefusal;
    }
    failure += ").";
    return false;
}

void StopVideo() {
    State().arrowCursor.reset();
    SDL_Quit();
}

void UseArrowCursor() {
    VideoState& state = State();
    if (state.arrowCursor) return;
    // Drivers without cursors (offscreen) give none.
    state.arrowCursor.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
    if (state.arrowCursor) SDL_SetCursor(state.arrowCursor.get());
}

int DesktopBitsPerPixel() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

DWORD Milliseconds() {
    return static_cast<DWORD>(SDL_GetTicks());
}

bool SetDisplayMode(const DEVMODEA& wanted) {
    VideoState& state = State();
    const int modeCount = SDL_GetNumDisplayModes(0);
    for (int index = 0; index < modeCount; ++index) {
        SDL_DisplayMode offered{};
        if (SDL_GetDisplayMode(0, index, &offered) == 0 && Matches(offered, wanted)) {
            state.displayMode = offered;
            state.displayModeAccepted = true;
            return true;
        }
    }
    return false;
}

void ResetDisplayMode() {
    State().displayModeAccepted = false;
}

}  // namespace backend

const SDL_DisplayMode* AcceptedDisplayMode() {
    const VideoState& state = State();
    return state.displayModeAccepted ? &state.displayMode : nullptr;
}
