// Implemented: the listeners behind the browser backend's events (events.cpp), in JavaScript of
// our own: keys, mouse moves, buttons and the wheel on the canvas, its focus, its size in
// device pixels (a ResizeObserver, and a media query for a new devicePixelRatio), and the
// page's close request, each queued as it happens, for the program to take between frames.
// Every number they share with the program (the events' kinds, the modifier bits, how many
// ints an event is) is events.cpp's, given to them when they start and when an event is taken.
// Linked with --js-library; events.cpp declares its functions.
mergeInto(LibraryManager.library, {
  // This instance's queue, each event [kind, a, b, c, d, modifiers] (a key's a its
  // KeyboardEvent.code), and the pointer's last place in the page.
  $helvaneInput: { queue: [], screenX: 0, screenY: 0, size: null },

  // Starts queueing; `kinds` and `bits` as events.cpp names them (its EventKind and
  // ModifierBit).
  helvane_web_listen__deps: ['$helvaneInput', '$helvaneDevicePixels'],
  helvane_web_listen: function(closeKind, keyKind, moveKind, buttonKind, wheelKind, focusGainedKind, focusLostKind,
                               resizedKind, shiftBit, controlBit, altBit, capsLockBit) {
    var input = helvaneInput;
    function queue(kind, a, b, c, d, modifiers) { input.queue.push([kind, a, b, c, d, modifiers]); }
    // The page ends a run as a user closes a window.
    Module['requestClose'] = function() { queue(closeKind, 0, 0, 0, 0, 0); };
    var canvas = Module['canvas'];
    // The modifiers held as the event happened, kept with it: the program may take it later.
    function modifiersOf(event) {
        var caps = event.getModifierState && event.getModifierState('CapsLock');
        return (event.shiftKey ? shiftBit : 0) | (event.ctrlKey ? controlBit : 0) | (event.altKey ? altBit : 0) |
               (caps ? capsLockBit : 0);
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
            queue(keyKind, String(event.code || ""), pressed ? 1 : 0, event.repeat ? 1 : 0, 0, modifiersOf(event));
            if (pageKeys[event.code] && !event.ctrlKey && !event.metaKey) event.preventDefault();
        };
    }
    canvas.addEventListener('keydown', onKey(true));
    canvas.addEventListener('keyup', onKey(false));
    canvas.addEventListener('mousemove', function(event) {
        var point = clientPoint(event);
        queue(moveKind, point[0], point[1], 0, 0, modifiersOf(event));
    });
    // The DOM numbers buttons left 0, middle 1, right 2; Windows' order is left, right, middle.
    var buttons = { 0: 1, 1: 3, 2: 2 };
    function onButton(pressed) {
        return function(event) {
            if (pressed) canvas.focus();
            var point = clientPoint(event);
            if (buttons[event.button] !== undefined) {
                queue(buttonKind, buttons[event.button], pressed ? 1 : 0, point[0], point[1], modifiersOf(event));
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
        if (event.deltaY !== 0) queue(wheelKind, event.deltaY < 0 ? notches : -notches, 0, 0, 0, modifiersOf(event));
        event.preventDefault();
    }, { passive: false });
    canvas.addEventListener('focus', function() { queue(focusGainedKind, 0, 0, 0, 0, 0); });
    canvas.addEventListener('blur', function() { queue(focusLostKind, 0, 0, 0, 0, 0); });
    // The canvas's size in device pixels: its CSS size times the ratio, or exactly where the
    // browser tells it and that agrees with the ratio to a pixel (an emulated screen's, as
    // Chromium's DevTools make one, is in CSS pixels); a change is queued as the window's new
    // client size.
    var deviceSize = null;
    function noteSize() {
        var size = helvaneDevicePixels(canvas.getBoundingClientRect());
        var width = size[0];
        var height = size[1];
        if (deviceSize && Math.abs(deviceSize[0] - width) <= 1 && Math.abs(deviceSize[1] - height) <= 1) {
            width = deviceSize[0];
            height = deviceSize[1];
        }
        if (width < 1 || height < 1) return;
        var last = input.size || [canvas.width, canvas.height];
        if (last[0] === width && last[1] === height) return;
        input.size = [width, height];
        queue(resizedKind, width, height, 0, 0, 0);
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
  },

  // Takes the oldest queued event into `event` (`ints` of them, as events.cpp's event has),
  // a key's code into `code` (its a is then 0); 0 when there is none.
  helvane_web_next_event__deps: ['$helvaneInput'],
  helvane_web_next_event: function(event, ints, code, codeSize) {
    var next = helvaneInput.queue.shift();
    if (!next) return 0;
    var key = typeof next[1] === 'string';
    stringToUTF8(key ? next[1] : "", code, codeSize);
    if (key) next[1] = 0;
    for (var i = 0; i < ints; i++) HEAP32[(event >> 2) + i] = next[i];
    return 1;
  },

  helvane_web_pointer_x__deps: ['$helvaneInput'],
  helvane_web_pointer_x: function() { return helvaneInput.screenX; },
  helvane_web_pointer_y__deps: ['$helvaneInput'],
  helvane_web_pointer_y: function() { return helvaneInput.screenY; },

  helvane_web_has_focus: function() {
    return Module['canvas'] && document.activeElement === Module['canvas'] ? 1 : 0;
  },
});
