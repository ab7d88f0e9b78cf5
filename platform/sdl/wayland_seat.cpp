// Implemented for SDL2 on Wayland: a look at the compositor's globals before SDL starts its
// wayland driver. SDL 2.26 takes an input seat for granted and crashes in its mouse set-up on
// a compositor that offers none (weston's headless backend), so the layer asks first: one
// connection of its own, one round trip through the registry, closed again before SDL
// connects. What else SDL needs from the compositor it checks itself, and says so.
#include "sdl_backend.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void NoteGlobal(void* data, wl_registry* /*registry*/, uint32_t /*name*/, const char* interface,
                uint32_t /*version*/) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void IgnoreRemovedGlobal(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener globalsListener{NoteGlobal, IgnoreRemovedGlobal};

}  // namespace

WaylandSeat LookForWaylandSeat() {
    // A socket handed over in WAYLAND_SOCKET can be connected to only once, and that once is
    // SDL's: nothing to look at.
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return WaylandSeat::Unknown;
    // The display SDL would connect to: WAYLAND_DISPLAY, or wayland-0 without it.
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return WaylandSeat::Unknown;
    bool seatOffered = false;
    wl_registry* registry = wl_display_get_registry(display);
    WaylandSeat found = WaylandSeat::Unknown;
    if (registry != nullptr && wl_registry_add_listener(registry, &globalsListener, &seatOffered) == 0 &&
        wl_display_roundtrip(display) >= 0) {
        found = seatOffered ? WaylandSeat::Offered : WaylandSeat::Missing;
    }
    if (registry != nullptr) wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return found;
}
