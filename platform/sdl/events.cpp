// Implemented for SDL2: SDL's events reported to the emulation (events.h): window close,
// minimise, restore, size, frame and focus changes, keys through the key map, mouse moves,
// the left, right and middle buttons and the wheel, each with the modifier keys held after
// it; the mouse's screen position. SDL_QUIT follows the last window's close, which arrives as
// that window's close; it is not reported.
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "events.h"
#include "key_map.h"
#include "sdl_backend.h"

namespace {

KeyModifiers ModifiersOf(Uint16 mod) {
    KeyModifiers modifiers;
    modifiers.shift = (mod & KMOD_SHIFT) != 0;
    modifiers.control = (mod & KMOD_CTRL) != 0;
    modifiers.alt = (mod & KMOD_ALT) != 0;
    modifiers.capsLock = (mod & KMOD_CAPS) != 0;
    return modifiers;
}

void ReportWindowEvent(const SDL_WindowEvent& event) {
    NativeWindow* window = NativeWindowFromSdlId(event.windowID);
    if (window == nullptr) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: events::WindowClosed(window); break;
    case SDL_WINDOWEVENT_MINIMIZED: events::WindowMinimized(window); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: events::WindowRestored(window); break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: events::WindowResized(window); break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MOVED: events::WindowFrameMayHaveChanged(window); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: events::WindowFocusGained(window); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: events::WindowFocusLost(window); break;
    default: break;
    }
}

int ButtonNumber(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

// `held`: the modifiers as the events before this one left them. A key event carries its
// own; mouse events carry none, and get those of the key events before them.
void ReportEvent(const SDL_Event& event, KeyModifiers& held) {
    switch (event.type) {
    case SDL_WINDOWEVENT: ReportWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        held = ModifiersOf(event.key.keysym.mod);
        events::Key(NativeWindowFromSdlId(event.key.windowID), VirtualKeyFromSdl(event.key.keysym.sym),
                    event.type == SDL_KEYDOWN, event.key.repeat != 0, held);
        break;
    case SDL_MOUSEMOTION:
        events::MouseMoved(NativeWindowFromSdlId(event.motion.windowID), event.motion.x, event.motion.y, held);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        events::MouseButton(NativeWindowFromSdlId(event.button.windowID), ButtonNumber(event.button.button),
                            event.type == SDL_MOUSEBUTTONDOWN, event.button.x, event.button.y, held);
        break;
    case SDL_MOUSEWHEEL:
        events::MouseWheel(NativeWindowFromSdlId(event.wheel.windowID), event.wheel.y, held);
        break;
    default: break;
    }
}

}  // namespace

namespace backend {

void PumpEvents() {
    // SDL's modifier state before it reads the new events: as the last events reported left it.
    KeyModifiers held = ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) ReportEvent(event, held);
}

void GetMousePositionOnScreen(int& x, int& y) {
    SDL_GetGlobalMouseState(&x, &y);
}

}  // namespace backend
