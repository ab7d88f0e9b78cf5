// Implemented for the browser: the canvas's events reported to the emulation (events.h): keys
// (KeyboardEvent.code mapped to Windows' virtual keys, key_map.h), mouse moves, the left,
// right and middle buttons, the wheel, focus, a change of the canvas's size in device pixels
// (the page's layout or devicePixelRatio), which arrives as the window's resize, and the page
// asking the program to end, which arrives as the window's close. Listeners (events.js) queue
// what happens; PumpEvents reports it between frames.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "events.h"
#include "key_map.h"
#include "web_backend.h"

#include <string_view>

// The listeners, in events.js.
extern "C" {
void helvane_web_listen(int closeKind, int keyKind, int moveKind, int buttonKind, int wheelKind, int focusGainedKind,
                        int focusLostKind, int resizedKind, int shiftBit, int controlBit, int altBit, int capsLockBit);
// Takes the oldest queued event into `event` (`ints` ints), a key's code into `code` (its a is
// then 0); 0 when there is none.
int helvane_web_next_event(int* event, int ints, char* code, int codeSize);
int helvane_web_pointer_x();
int helvane_web_pointer_y();
int helvane_web_has_focus();
}

namespace {

// The queued events' kinds, given to the listeners (events.js); each event is kEventInts ints,
// [kind, a, b, c, d, modifiers], a key's a being its KeyboardEvent.code, and modifiers the
// ModifierBits the browser gave with the event itself (0 for events that have none).
enum EventKind {
    kClose = 1,
    kKey = 2,
    kMove = 3,
    kButton = 4,
    kWheel = 5,
    kFocusGained = 6,
    kFocusLost = 7,
    kResized = 8,
};

// Bits of an event's modifiers, given to the listeners.
enum ModifierBit { kShift = 1, kControl = 2, kAlt = 4, kCapsLock = 8 };

// How many ints one event is, told to the listeners as each is taken.
constexpr int kEventInts = 6;

KeyModifiers ModifiersOf(int bits) {
    KeyModifiers modifiers;
    modifiers.shift = (bits & kShift) != 0;
    modifiers.control = (bits & kControl) != 0;
    modifiers.alt = (bits & kAlt) != 0;
    modifiers.capsLock = (bits & kCapsLock) != 0;
    return modifiers;
}

// Reports `event` to the window; a key the map does not know is dropped.
void Report(NativeWindow* window, const int (&event)[kEventInts], std::string_view code) {
    const KeyModifiers modifiers = ModifiersOf(event[5]);
    switch (event[0]) {
    case kClose: events::WindowClosed(window); break;
    case kKey: {
        const int virtualKey = VirtualKeyFromCode(code);
        if (virtualKey == 0) return;
        events::Key(window, virtualKey, event[2] != 0, event[3] != 0, modifiers);
        break;
    }
    case kMove: events::MouseMoved(window, event[1], event[2], modifiers); break;
    case kButton: events::MouseButton(window, event[1], event[2] != 0, event[3], event[4], modifiers); break;
    case kWheel: events::MouseWheel(window, event[1], modifiers); break;
    case kFocusGained: events::WindowFocusGained(window); break;
    case kFocusLost: events::WindowFocusLost(window); break;
    case kResized:
        SetCanvasBufferSize(event[1], event[2]);
        events::WindowResized(window);
        break;
    default: break;
    }
}

}  // namespace

void ListenToPage() {
    helvane_web_listen(kClose, kKey, kMove, kButton, kWheel, kFocusGained, kFocusLost, kResized, kShift, kControl, kAlt,
                       kCapsLock);
}

namespace backend {

void PumpEvents() {
    StartStepBeforeFirstFrame();
    int event[kEventInts] = {};
    // Longer than any key's code.
    char code[32] = {};
    while (helvane_web_next_event(event, kEventInts, code, sizeof code) != 0) {
        NativeWindow* window = TheNativeWindow();
        if (window != nullptr) Report(window, event, code);
    }
}

// In the page's coordinates, as the window's position.
void GetMousePositionOnScreen(int& x, int& y) {
    x = helvane_web_pointer_x();
    y = helvane_web_pointer_y();
}

NativeWindow* NativeKeyboardFocus() {
    return helvane_web_has_focus() != 0 ? TheNativeWindow() : nullptr;
}

}  // namespace backend
