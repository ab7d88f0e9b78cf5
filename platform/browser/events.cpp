// Implemented for the browser: the canvas's events reported to the emulation (events.h): keys
// (KeyboardEvent.code mapped to Windows' virtual keys, key_map.h), mouse moves, the left,
// right and middle buttons, the wheel, focus, a change of the canvas's size in device pixels
// (the page's layout or devicePixelRatio), which arrives as the window's resize, and the page
// asking the program to end, which arrives as the window's close. Listeners queue what
// happens; PumpEvents reports it between frames. The page can read what the program took
// (Module.helvaneInput.taken).
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "events.h"
#include "key_map.h"
#include "web_backend.h"

#include <emscripten.h>

#include <string_view>

namespace {

// The queued events' kinds, given to the listeners; each event is [kind, a, b, c, d,
// modifiers], a key's a being its KeyboardEvent.code, and modifiers the ModifierBits the
// browser gave with the event itself (0 for events that have none).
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

// Bits of an event's modifiers.
enum ModifierBit { kShift = 1, kControl = 2, kAlt = 4, kCapsLock = 8 };

EM_JS(void, helvane_web_listen,
      (int closeKind, int keyKind, int moveKind, int buttonKind, int wheelKind, int focusGainedKind, int focusLostKind, int resizedKind), {
    var kinds = { 'close': closeKind, 'key': keyKind, 'move': moveKind, 'button': buttonKind, 'wheel': wheelKind,
                  'focusGained': focusGainedKind, 'focusLost': focusLostKind, 'resized': resizedKind };
    // taken: how many events of each kind the program took, and the last keys it saw pressed.
    var input = { queue: [], screenX: 0, screenY: 0, kindNames: {}, 'taken': { 'keys': [] } };
    for (var name in kinds) {
        input.kindNames[kinds[name]] = name;
        input['taken'][name] = 0;
    }
    Module['helvaneInput'] = input;
    // The page ends a run as a user closes a window.
    Module['requestClose'] = function() { input.queue.push([closeKind, 0, 0, 0, 0, 0]); };
    var canvas = Module['canvas'];
    // The modifiers held as the event happened, kept with it: the program may take it later.
    function modifiersOf(event) {
        var caps = event.getModifierState && event.getModifierState('CapsLock');
        return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) | (caps ? 8 : 0);
    }
    function clientPoint(event) {
        var box = canvas.getBoundingClientRect();
        var scaleX = box.width > 0 ? canvas.width / box.width : 1;
        var scaleY = box.height > 0 ? canvas.height / box.height : 1;
        input.screenX = Math.round(event.clientX);
        input.screenY = Math.round(event.clientY);
        return [Math.floor((event.clientX - box.left) * scaleX), Math.floor((event.clientY - box.top) * scaleY)];
    }
    // Keys that would scroll the page or go back in its history.
    var pageKeys = { 'Backspace': 1, 'Space': 1, 'PageUp': 1, 'PageDown': 1, 'End': 1, 'Home': 1,
                     'ArrowLeft': 1, 'ArrowUp': 1, 'ArrowRight': 1, 'ArrowDown': 1 };
    function onKey(pressed) {
        return function(event) {
            input.queue.push([keyKind, String(event.code || ""), pressed ? 1 : 0, event.repeat ? 1 : 0, 0,
                              modifiersOf(event)]);
            if (pageKeys[event.code] && !event.ctrlKey && !event.metaKey) event.preventDefault();
        };
    }
    canvas.addEventListener('keydown', onKey(true));
    canvas.addEventListener('keyup', onKey(false));
    canvas.addEventListener('mousemove', function(event) {
        var point = clientPoint(event);
        input.queue.push([moveKind, point[0], point[1], 0, 0, modifiersOf(event)]);
    });
    // The DOM numbers buttons left 0, middle 1, right 2; Windows' order is left, right, middle.
    var buttons = { 0: 1, 1: 3, 2: 2 };
    function onButton(pressed) {
        return function(event) {
            if (pressed) canvas.focus();
            var point = clientPoint(event);
            if (buttons[event.button] !== undefined) {
                input.queue.push([buttonKind, buttons[event.button], pressed ? 1 : 0, point[0], point[1],
                                  modifiersOf(event)]);
            }
        };
    }
    canvas.addEventListener('mousedown', onButton(true));
    canvas.addEventListener('mouseup', onButton(false));
    canvas.addEventListener('contextmenu', function(event) { event.preventDefault(); });
    canvas.addEventListener('wheel', function(event) {
        // One notch is 100 pixels, 3 lines or a page; a turn never counts for nothing.
        var perNotch = event.deltaMode === 0 ? 100 : (event.deltaMode === 1 ? 3 : 1);
        var notches = Math.max(1, Math.round(Math.abs(event.deltaY) / perNotch));
        if (event.deltaY !== 0) {
            input.queue.push([wheelKind, event.deltaY < 0 ? notches : -notches, 0, 0, 0, modifiersOf(event)]);
        }
        event.preventDefault();
    }, { passive: false });
    canvas.addEventListener('focus', function() { input.queue.push([focusGainedKind, 0, 0, 0, 0, 0]); });
    canvas.addEventListener('blur', function() { input.queue.push([focusLostKind, 0, 0, 0, 0, 0]); });
    // The canvas's size in device pixels: its CSS size times the ratio, or exactly where the
    // browser tells it and that agrees with the ratio to a pixel (an emulated screen's, as
    // Chromium's DevTools make one, is in CSS pixels); a change is queued as the window's new
    // client size.
    var deviceSize = null;
    function noteSize() {
        var box = canvas.getBoundingClientRect();
        var ratio = window.devicePixelRatio || 1;
        var width = Math.round(box.width * ratio);
        var height = Math.round(box.height * ratio);
        if (deviceSize && Math.abs(deviceSize[0] - width) <= 1 && Math.abs(deviceSize[1] - height) <= 1) {
            width = deviceSize[0];
            height = deviceSize[1];
        }
        if (width < 1 || height < 1) return;
        var last = input.size || [canvas.width, canvas.height];
        if (last[0] === width && last[1] === height) return;
        input.size = [width, height];
        input.queue.push([resizedKind, width, height, 0, 0, 0]);
    }
    var observer = null;
    if (typeof ResizeObserver !== 'undefined') {
        observer = new ResizeObserver(function(entries) {
            var entry = entries[entries.length - 1];
            // Quoted: closure compiler's externs lack these names and would rename them.
            var exact = entry['devicePixelContentBoxSize'] && entry['devicePixelContentBoxSize'][0];
            deviceSize = exact ? [exact['inlineSize'], exact['blockSize']] : null;
            noteSize();
        });
        try {
            observer.observe(canvas, { box: 'device-pixel-content-box' });
        } catch (error) {
            observer.observe(canvas);
        }
    }
    // A new devicePixelRatio (zoom, another screen) without a new CSS size.
    var stopRatio = null;
    function watchRatio() {
        var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        var onChange = function() {
            deviceSize = null;
            noteSize();
            watchRatio();
        };
        query.addEventListener('change', onChange, { once: true });
        stopRatio = function() { query.removeEventListener('change', onChange); };
    }
    watchRatio();
    // The observer and the media query outlive the canvas unless stopped; the page stops them
    // when a run ends, so nothing keeps the run's module alive.
    Module['stopListening'] = function() {
        if (observer) observer.disconnect();
        stopRatio();
    };
});

// Takes the oldest queued event into `event` (six ints), a key's code into `code` (its a is
// then 0); 0 when there is none.
EM_JS(int, helvane_web_next_event, (int* event, char* code, int codeSize), {
    var input = Module['helvaneInput'];
    if (!input || input.queue.length === 0) return 0;
    var next = input.queue.shift();
    stringToUTF8(typeof next[1] === 'string' ? next[1] : "", code, codeSize);
    if (typeof next[1] === 'string') next[1] = 0;
    for (var i = 0; i < 6; i++) HEAP32[(event >> 2) + i] = next[i];
    return 1;
});

// Counts an event the program took; `pressedKey` is a pressed key's virtual key, else 0.
EM_JS(void, helvane_web_took, (int kind, int pressedKey), {
    var input = Module['helvaneInput'];
    var taken = input['taken'];
    taken[input.kindNames[kind]]++;
    if (pressedKey === 0) return;
    taken['keys'].push(pressedKey);
    if (taken['keys'].length > 32) taken['keys'].shift();
});

EM_JS(int, helvane_web_pointer_x, (), { return Module['helvaneInput'] ? Module['helvaneInput'].screenX : 0; });
EM_JS(int, helvane_web_pointer_y, (), { return Module['helvaneInput'] ? Module['helvaneInput'].screenY : 0; });

EM_JS(int, helvane_web_has_focus, (), {
    return Module['canvas'] && document.activeElement === Module['canvas'] ? 1 : 0;
});

KeyModifiers ModifiersOf(int bits) {
    KeyModifiers modifiers;
    modifiers.shift = (bits & kShift) != 0;
    modifiers.control = (bits & kControl) != 0;
    modifiers.alt = (bits & kAlt) != 0;
    modifiers.capsLock = (bits & kCapsLock) != 0;
    return modifiers;
}

// Reports `event` to the window and counts it; a key the map does not know is dropped.
void Report(NativeWindow* window, const int (&event)[6], std::string_view code) {
    const KeyModifiers modifiers = ModifiersOf(event[5]);
    int pressedKey = 0;
    switch (event[0]) {
    case kClose: events::WindowClosed(window); break;
    case kKey: {
        const int virtualKey = VirtualKeyFromCode(code);
        if (virtualKey == 0) return;
        events::Key(window, virtualKey, event[2] != 0, event[3] != 0, modifiers);
        if (event[2] != 0) pressedKey = virtualKey;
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
    default: return;
    }
    helvane_web_took(event[0], pressedKey);
}

}  // namespace

void ListenToPage() {
    helvane_web_listen(kClose, kKey, kMove, kButton, kWheel, kFocusGained, kFocusLost, kResized);
}

namespace backend {

void PumpEvents() {
    StartStepBeforeFirstFrame();
    int event[6] = {};
    // Longer than any key's code.
    char code[32] = {};
    while (helvane_web_next_event(event, code, sizeof code) != 0) {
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
