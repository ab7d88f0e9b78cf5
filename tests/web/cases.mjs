// The browser cases: the page as a visitor meets it, checked by screenshots of its canvas
// with the desktop end-to-end cases' pixel checks, the same in each engine. Each entry of
// `cases` is one CTest test per engine (tests/web/CMakeLists.txt lists them with
// `run.mjs --list`), but for what `cannotRun` says an engine cannot do.
import { execFile } from 'node:child_process';
import { readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { desktopFrames } from './frames.mjs';
import { fail } from './failures.mjs';
import { hooksQuery, ourLogo, root, sleep, waits } from './harness.mjs';
import { channelUp, colouredBox, compareFrames, readPpm, tolerance, toleranceWords } from './pixels.mjs';
import {
  canvasLabel, cannotOpenLogo, expectCannotStart, expectSharpStage, firstRunDrawing, focused, givePicture, logoAs, mib,
  oneColourBmp, pageRequests, pictureFile, startupFailure, statusLine, textLogo, unknownFormat, whiteCubeTurning,
} from './steps.mjs';

const run = promisify(execFile);

// The one table of what an engine cannot run, and why: the case is not registered there.
export const cannotRun = {
  webkit: {
    webgl1_only: 'no launch setting gives WebKitGTK WebGL 1 without WebGL 2 (its features switch WebGL as a whole), ' +
      'and WebDriver classic runs no script before the page\'s own to take WebGL 2 away',
    exact_device_pixels: 'WebKitGTK gives no devicePixelContentBoxSize, and its device pixel ratio (GDK_SCALE) is a whole number',
  },
};

export const cases = {};

// Our logo from the server, upright in its colours on a turning cube; the program tells the
// page its GL took it, at the size in the file's header.
cases.logo = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  const header = await readFile(ourLogo);
  const { image } = await c.snapshot();
  if (!image || image.width !== header.readInt32LE(18) || image.height !== header.readInt32LE(22) || image.refused !== null) {
    fail(`the program says of our logo ${JSON.stringify(image)}`);
  }
  await c.upright('logo-upright');
  await c.waitShows('logo', 'shows_logo');
  await c.waitTurning('logo');
  await c.waitShows('logo-later', 'shows_logo');
};

// No logo.bmp beside the page: the white cube, nothing said.
cases.no_logo = async (c) => {
  await c.prepare(null);
  await c.open();
  await firstRunDrawing(c, 'none');
  await whiteCubeTurning(c, 'no-logo');
};

// An empty and a text logo.bmp: the box with the program's text, before any frame, as on the
// desktop; OK pressed by a click and by Enter (Escape: dropped_text); then the white cube.
const boxCases = [
  // case, logo.bmp, the program's text, how OK is pressed
  ['empty_logo', Buffer.alloc(0), cannotOpenLogo, 'click'],
  ['text_logo', textLogo, unknownFormat, 'Enter'],
];
for (const [name, logo, text, how] of boxCases) {
  cases[name] = async (c) => {
    await c.prepare(logo);
    await c.open();
    await c.expectBox('Error', text);
    await c.expectState({ logo: 'server', frames: 0, runs: 1 });
    await c.shootPage(`${c.name}-box`);
    await c.pressOk(how);
    await whiteCubeTurning(c, c.name);
  };
}

// Keys, mouse and wheel on the canvas reach the program and change nothing. The program's
// listeners are watched from the test hooks: each event reaches them with the key's
// KeyboardEvent.code this engine gives (tests/key_map_test.cpp maps each code to its virtual
// key); Alt+F4 queued behind them all then ends the run, so the program took every one.
const inputKeys = [
  // the key pressed, its KeyboardEvent.code
  ['Escape', 'Escape'], ['a', 'KeyA'], ['q', 'KeyQ'], ['x', 'KeyX'], ['ArrowLeft', 'ArrowLeft'], ['ArrowRight', 'ArrowRight'],
  // Firefox's driver presses the number pad's Enter: VK_RETURN either way.
  ['ArrowUp', 'ArrowUp'], ['ArrowDown', 'ArrowDown'], ['Enter', /^(Numpad)?Enter$/], [' ', 'Space'], [';', 'Semicolon'],
  ['-', 'Minus'], ['=', 'Equal'], ['Escape', 'Escape'],
];
const inputListeners = ['keydown', 'keyup', 'mousemove', 'mousedown', 'mouseup', 'contextmenu', 'wheel', 'focus', 'blur'];
cases.input_changes_nothing = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  await c.waitShows('input-before', 'shows_logo');
  const { x, y } = await c.page.evaluate(() => document.getElementById('helvane-canvas').getBoundingClientRect().toJSON());
  const before = await c.hook('input');
  if (!before) fail('the program does not listen to the canvas');
  const unheard = inputListeners.filter((type) => !before.listeners.includes(type));
  if (unheard.length) fail(`the program does not listen to ${unheard.join(', ')} on the canvas (only ${before.listeners.join(', ')})`);
  const count = (seen, type) => seen.events[type] || 0;
  await c.page.pointer([{ click: [x + 320, y + 240] }]);
  for (const [key] of inputKeys) await c.page.press(key);
  await c.page.pointer([{ move: [x + 100, y + 100] }, { click: [x + 100, y + 100] }, { click: [x + 400, y + 300], button: 'right' },
    { click: [x + 400, y + 300], button: 'middle' }, { wheel: 300, at: [x + 320, y + 240] }, { wheel: -300, at: [x + 320, y + 240] }]);
  // All of it reached the program's listeners: each key down and up, in order, four clicks, two
  // wheel turns.
  const expected = { keydown: inputKeys.length, keyup: inputKeys.length, mousedown: 4, mouseup: 4, wheel: 2 };
  const seen = await c.waitFor(() => c.hook('input'),
    (now) => Object.entries(expected).every(([type, n]) => count(now, type) === count(before, type) + n) &&
      count(now, 'mousemove') > count(before, 'mousemove'),
    `the program's listeners to have the input (${JSON.stringify(expected)} more, and moves)`);
  console.log(`the program's listeners had ${JSON.stringify(seen.events)}`);
  const codes = inputKeys.map(([, code]) => code);
  const had = seen.codes.slice(-codes.length);
  if (!codes.every((code, i) => (code instanceof RegExp ? code.test(had[i]) : code === had[i]))) {
    fail(`the program had the keys ${seen.codes.join()}, not ${codes.join()}`);
  }
  const { frames } = await c.snapshot();
  // The program takes one message a frame: 60 frames on, whatever it would do it has done.
  await c.until((h) => h.frames >= frames + 60 || h.state !== 'running', '60 frames after the input');
  await c.expectState({ state: 'running', runs: 1, box: null, exitCode: null });
  await c.waitShows('input-after', 'shows_logo');
  await c.waitTurning('input-after');
  await c.page.evaluate(() => {
    const canvas = document.getElementById('helvane-canvas');
    for (const [type, code, altKey] of [['keydown', 'AltLeft', true], ['keydown', 'F4', true], ['keyup', 'F4', true], ['keyup', 'AltLeft', false]]) {
      canvas.dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, code, altKey }));
    }
  });
  await c.until((h) => h.state === 'ended', 'the run to end after Alt+F4 behind the input', waits.close);
  await c.expectState({ exitCode: 0, runs: 1 });
};

// The listeners (platform/browser/events.js, with canvas.js) on their own, in this engine, on
// a canvas of a blank page, started with numbers other than the program's: what a visitor does
// is queued as the kind and the numbers the program would take (tests/browser_events_test.cpp
// takes them on from there), and the page keys are kept from the page.
const kinds = { close: 11, key: 12, move: 13, button: 14, wheel: 15, focusGained: 16, focusLost: 17, resized: 18 };
const bits = { shift: 16, control: 32, alt: 64, capsLock: 128 };
const queuedInput = [
  // what is done to the canvas (an event's type and its fields), what it queues, whether the page's default is kept
  [['keydown', { code: 'KeyA', shiftKey: true }], [[kinds.key, 'KeyA', 1, 0, 0, bits.shift]], false],
  [['keydown', { code: 'KeyA', repeat: true, ctrlKey: true, altKey: true }], [[kinds.key, 'KeyA', 1, 1, 0, bits.control | bits.alt]], false],
  [['keyup', { code: 'F4', altKey: true }], [[kinds.key, 'F4', 0, 0, 0, bits.alt]], false],
  [['keydown', { code: 'KeyB', modifierCapsLock: true }], [[kinds.key, 'KeyB', 1, 0, 0, bits.capsLock]], false],
  [['keydown', { code: 'ArrowUp' }], [[kinds.key, 'ArrowUp', 1, 0, 0, 0]], true],
  [['keydown', { code: 'Space', ctrlKey: true }], [[kinds.key, 'Space', 1, 0, 0, bits.control]], false],
  [['mousemove', { clientX: 100, clientY: 50 }], [[kinds.move, 100, 50, 0, 0, 0]], false],
  // The DOM's left, middle and right are Windows' 1, 3 and 2; a fourth button is none of them.
  [['mousedown', { button: 0, clientX: 10, clientY: 20, shiftKey: true }], [[kinds.button, 1, 1, 10, 20, bits.shift]], false],
  [['mouseup', { button: 1, clientX: 11, clientY: 21 }], [[kinds.button, 3, 0, 11, 21, 0]], false],
  [['mousedown', { button: 2, clientX: 12, clientY: 22 }], [[kinds.button, 2, 1, 12, 22, 0]], false],
  [['mousedown', { button: 3 }], [], false],
  [['contextmenu', {}], [], true],
  // 100 pixels or 3 lines a notch, at least one.
  [['wheel', { deltaY: 300, deltaMode: 0 }], [[kinds.wheel, -3, 0, 0, 0, 0]], true],
  [['wheel', { deltaY: -1, deltaMode: 1, altKey: true }], [[kinds.wheel, 1, 0, 0, 0, bits.alt]], true],
  [['focus', {}], [[kinds.focusGained, 0, 0, 0, 0, 0]], false],
  [['blur', {}], [[kinds.focusLost, 0, 0, 0, 0, 0]], false],
  [['close', {}], [[kinds.close, 0, 0, 0, 0, 0]], false],
  // The canvas laid out at 320 x 240 CSS pixels, at ratio 1.
  [['resize', { width: 320, height: 240 }], [[kinds.resized, 320, 240, 0, 0, 0]], false],
];
cases.listeners_queue = async (c) => {
  await c.prepare('ours');
  await c.launch();
  await c.newBlankPage();
  const sources = await Promise.all(['canvas.js', 'events.js'].map((file) => readFile(path.join(root, 'platform/browser', file), 'utf8')));
  const results = await c.page.evaluate(async (sources, kinds, bits, steps) => {
    const canvas = document.createElement('canvas');
    Object.assign(canvas.style, { position: 'absolute', left: '0px', top: '0px', width: '640px', height: '480px' });
    canvas.width = 640;
    canvas.height = 480;
    document.body.append(canvas);
    const Module = { canvas };
    const HEAP32 = new Int32Array(8);
    let code = null;
    const stringToUTF8 = (text) => { code = text; };
    // As emscripten links a library: its entries merged, a $-named one as a variable of its own.
    const library = new Function('Module', 'HEAP32', 'stringToUTF8', `const LibraryManager = { library: {} };
      const mergeInto = (into, entries) => Object.assign(into, entries);
      ${sources.join('\n')}
      var helvaneInput = LibraryManager.library.$helvaneInput;
      var helvaneDevicePixels = LibraryManager.library.$helvaneDevicePixels;
      return LibraryManager.library;`)(Module, HEAP32, stringToUTF8);
    library.helvane_web_listen(kinds.close, kinds.key, kinds.move, kinds.button, kinds.wheel, kinds.focusGained, kinds.focusLost,
      kinds.resized, bits.shift, bits.control, bits.alt, bits.capsLock);
    const take = () => {
      const taken = [];
      while (library.helvane_web_next_event(0, 6, 0, 32)) {
        const event = [...HEAP32.slice(0, 6)];
        if (event[0] === kinds.key) event[1] = code;
        taken.push(event);
      }
      return taken;
    };
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const made = { keydown: KeyboardEvent, keyup: KeyboardEvent, wheel: WheelEvent, focus: FocusEvent, blur: FocusEvent };
    const results = [take()];
    for (const [type, fields] of steps) {
      let kept = false;
      const queued = [];
      if (type === 'close') Module.requestClose();
      else if (type === 'resize') {
        // Seen by the ResizeObserver within a few frames.
        Object.assign(canvas.style, { width: `${fields.width}px`, height: `${fields.height}px` });
        for (let i = 0; i < 60 && !queued.length; i++) {
          await frame();
          queued.push(...take());
        }
      } else {
        const Made = made[type] || MouseEvent;
        kept = !canvas.dispatchEvent(new Made(type, { bubbles: true, cancelable: true, ...fields }));
      }
      results.push({ queued: [...queued, ...take()], kept });
    }
    Module.stopListening();
    return results;
  }, sources, kinds, bits, queuedInput.map(([step]) => step));
  const [atStart, ...after] = results;
  if (atStart.length) fail(`the listeners queued ${JSON.stringify(atStart)} before anything happened`);
  const wrong = [];
  for (const [i, [[type, fields], queued, kept]] of queuedInput.entries()) {
    const got = after[i];
    if (JSON.stringify(got.queued) !== JSON.stringify(queued) || got.kept !== kept) {
      wrong.push(`${type} ${JSON.stringify(fields)}: queued ${JSON.stringify(got.queued)}${got.kept ? ', the page\'s default kept from it' : ''}, ` +
        `not ${JSON.stringify(queued)}${kept ? ', the default kept' : ''}`);
    }
  }
  if (wrong.length) fail(`the listeners queue what the program is not to take:\n  ${wrong.join('\n  ')}`);
  console.log(`the listeners queued each of ${queuedInput.length} visitor's doings as the program takes them`);
};

// Our logo as pictures the program refuses and the page converts, dropped or picked on a
// page showing the white cube: the cube then carries the logo, upright, in its own
// proportions. The pictures are not square: on the cube's face at the first frame (seen face
// on) the logo keeps its width to height, which a width and height swapped or a picture
// stretched in the conversion changes.
const pictureCases = [
  // case, given by, format, width, height, ImageMagick arguments, type
  ['dropped_png', 'drop', 'png', 320, 200, [], 'image/png'],
  ['picked_jpeg', 'pick', 'jpg', 180, 260, ['-quality', '90'], 'image/jpeg'],
  ['dropped_v5_bmp', 'drop', 'bmp', 256, 160, [], 'image/bmp'],
];
for (const [name, how, format, width, height, args, type] of pictureCases) {
  cases[name] = async (c) => {
    await c.prepare(null);
    await c.open();
    await firstRunDrawing(c, 'none');
    await c.waitShows(`${c.name}-before`, 'shows_white_cube');
    await c.hook('holdAtFrame', 1);
    await givePicture(c, how, await logoAs(c, format, ['-resize', `${width}x${height}!`, ...args]), type);
    await c.until((h) => h.runs === 2 && h.frames === 1, 'the new run held at its first frame');
    await c.expectState({ state: 'running', logo: 'converted', box: null });
    await c.shoot(`${c.name}-face-on`);
    const logo = colouredBox(await readPpm(c.ppm(`${c.name}-face-on`)));
    // Held again, turned a little, for the logo's orientation: a loaded machine draws on
    // while a screenshot is taken, but not past a hold.
    await c.hook('holdAtFrame', 20);
    await c.until((h) => h.runs === 2 && h.frames === 20, 'the new run held at frame 20');
    if (!logo) fail('no logo on the cube\'s face');
    const [expected, shown] = [width / height, logo.width / logo.height];
    console.log(`${width} x ${height} picture: the logo ${logo.width} x ${logo.height} pixels on the face (${shown.toFixed(2)}, the picture ${expected.toFixed(2)})`);
    if (Math.abs(shown / expected - 1) > 0.1) fail(`the ${width} x ${height} picture is ${logo.width} x ${logo.height} on the cube: not its proportions`);
    await c.upright(`${c.name}-upright`);
    await c.hook('release');
    await c.waitShows(c.name, 'shows_logo');
    await c.waitTurning(c.name);
  };
}

// A dropped text file goes to the program as it is, whose box says why; then the white cube.
cases.dropped_text = async (c) => {
  await c.prepare(null);
  await c.open();
  await firstRunDrawing(c, 'none');
  const notes = path.join(c.temp, 'notes.txt');
  await writeFile(notes, textLogo);
  await givePicture(c, 'drop', notes, 'text/plain');
  await c.expectBox('Error', unknownFormat);
  await c.expectState({ logo: 'as-is', frames: 0, runs: 2 });
  await c.shootPage('dropped-text-box');
  await c.pressOk('Escape');
  await whiteCubeTurning(c, 'dropped-text');
};

// No WebGL in the browser, or WebGL 1 only (the browser started so): the program's startup
// box, never a blank page; OK ends the run with the desktop's exit code for a program that
// cannot start, and the stage says what to do, for the reason the program found.
const graphicsMissing = [
  // case, the browser's settings, the program's box, what the stage says
  ['no_webgl', { webgl: false }, startupFailure,
    /^This browser gives the page no WebGL, and the cube is drawn with it\. Turn on hardware acceleration/],
  // The program finds no WebGL 2 API (Firefox without it) or a context refused (Chromium).
  ['webgl1_only', { webgl2: false }, /^Could not (create the window\. This browser has no WebGL 2\.|create the OpenGL rendering context\.)$/,
    /^This browser has no WebGL 2, and the cube is drawn with it\. Update the browser, or open the page in a current one/],
];
for (const [name, settings, text, words] of graphicsMissing) {
  cases[name] = async (c) => {
    await c.prepare('ours');
    await c.open(settings);
    const offered = await c.page.evaluate(() => ['webgl', 'webgl2'].filter((api) => document.createElement('canvas').getContext(api)));
    const expected = settings.webgl === false ? [] : ['webgl'];
    if (offered.join() !== expected.join()) fail(`the browser was to offer ${expected.join(' and ') || 'no WebGL'}, not ${offered.join(' and ')}`);
    await c.expectBox('Error', text);
    await c.shootPage(`${c.name}-box`);
    await c.pressOk('click');
    await expectCannotStart(c, words);
    await c.expectState({ exitCode: 1, runs: 1 });
    await c.shootPage(`${c.name}-after`);
  };
}

// Twenty pictures dropped in a row, our BMP as it is and as a PNG to convert in turn: each
// run shows the logo upright, and nothing of the runs before stays in the page.
cases.twenty_drops = async (c) => {
  await c.prepare('ours');
  await c.open({}, { watchMemory: true });
  await firstRunDrawing(c, 'server');
  const pictures = [
    [await pictureFile(ourLogo, 'image/bmp'), 'as-is'],
    [await pictureFile(await logoAs(c, 'png', []), 'image/png'), 'converted'],
  ];
  const figures = [['before', await c.memory()]];
  // Each run is held at this frame while its logo's orientation is judged; the first run is
  // past it, so only the new run stops there.
  const judged = 20;
  await c.until((h) => h.frames > judged, `run 1 past frame ${judged}`);
  for (let drop = 1; drop <= 20; ++drop) {
    const [picture, logo] = pictures[drop % 2 ? 0 : 1];
    await c.hook('holdAtFrame', judged);
    await c.drop(picture);
    await c.until((h) => h.runs === drop + 1 && h.state === 'running' && h.frames === judged, `run ${drop + 1} after drop ${drop}`, waits.start);
    await c.expectState({ logo, box: null });
    await c.upright(`drop-${drop}-upright`);
    await c.hook('release');
    if (drop === 2 || drop === 20) figures.push([`after ${drop} drops`, await c.memory()]);
  }
  for (const [when, m] of figures) {
    const heap = m.jsHeap === null ? '' : `JS heap ${mib(m.jsHeap)}, array buffers ${mib(m.arrayBuffers)}, `;
    console.log(`memory ${when}: ${heap}${m.wasmMemories} wasm memories of ${mib(m.wasmBytes)} not yet collected, ` +
      `${m.canvases} of ${m.canvasesMade} canvases, ${m.canvasesInPage} in the page, ${m.domNodes} elements`);
  }
  const [warm, last] = [figures[1][1], figures[2][1]];
  // What every engine shows: the runs' canvases leave the page, and the page does not grow.
  if (last.canvasesInPage > 1) fail(`${last.canvasesInPage} canvases in the page after 20 drops: runs are left behind`);
  if (last.domNodes > warm.domNodes + 20) fail(`the page grew from ${warm.domNodes} to ${last.domNodes} elements`);
  // Where garbage can be collected (Chromium): a run left behind keeps its wasm memory (16 MiB
  // or more), its canvas and the picture it was given (some 200 KiB): eighteen of them, or
  // every other one, pass the bounds by far. Here 20 drops left the JS heap 0.3 MiB larger (the
  // console's lines) and the array buffers as they were; the room left is for the collector.
  if (last.jsHeap !== null) {
    console.log(`memory growth from drop 2 to drop 20: JS heap ${mib(last.jsHeap - warm.jsHeap)}, ` +
      `array buffers ${mib(last.arrayBuffers - warm.arrayBuffers)}, wasm ${mib(last.wasmBytes - warm.wasmBytes)}`);
    if (last.wasmMemories > 2) fail(`${last.wasmMemories} wasm memories alive after 20 drops: runs are left behind`);
    if (last.wasmBytes > warm.wasmBytes + 8 * 2 ** 20) fail(`wasm memory grew from ${mib(warm.wasmBytes)} to ${mib(last.wasmBytes)}`);
    if (last.jsHeap > warm.jsHeap + 2 * 2 ** 20) fail(`the JS heap grew from ${mib(warm.jsHeap)} to ${mib(last.jsHeap)} in 18 drops`);
    if (last.arrayBuffers > warm.arrayBuffers + 2 ** 20) {
      fail(`array buffers grew from ${mib(warm.arrayBuffers)} to ${mib(last.arrayBuffers)} in 18 drops`);
    }
    if (last.canvases > 2) fail(`${last.canvases} of the ${last.canvasesMade} canvases alive after 20 drops: runs are left behind`);
  }
  await c.collectConsole();
  const lost = c.log.find((line) => /too many active webgl contexts/i.test(line));
  if (lost) fail(`the browser dropped old WebGL contexts, so runs keep theirs: ${lost}`);
  await c.waitShows('twenty-drops', 'shows_logo');
  await c.waitTurning('twenty-drops');
};

// The page draws what the desktop draws: the same frames of the cube, held at the same frame
// numbers, compared pixel by pixel with the desktop build's (pixels.mjs says how closely).
// The pictures go to the program as they are, dropped on the page: four coloured quadrants,
// and our logo with sides that are not powers of two.
const comparedFrames = [1, 202, 402, 1001];
const frameCases = [
  // case, ImageMagick arguments making the picture
  ['same_frames_quadrants', ['-size', '128x128', 'xc:#e02020', 'xc:#f0e000', '+append', '(', '-size', '128x128',
    'xc:#2040e0', 'xc:#20c040', '+append', ')', '-append']],
  ['same_frames_odd_sides', [ourLogo, '-resize', '201x120!']],
];
for (const [name, picture] of frameCases) {
  cases[name] = async (c) => {
    await c.prepare('ours');
    const logo = path.join(c.temp, 'picture.bmp');
    await run('convert', [...picture, '-type', 'truecolor', `BMP3:${logo}`]);
    await desktopFrames(logo, c.shots, comparedFrames);
    await c.open();
    await firstRunDrawing(c, 'server');
    // Held from the new run's first frame on; the run before is past it.
    await c.hook('holdAtFrame', comparedFrames[0]);
    await givePicture(c, 'drop', logo, 'image/bmp');
    await c.expectState({ logo: 'as-is', box: null });
    const failures = [];
    const blind = [];
    for (const [i, frame] of comparedFrames.entries()) {
      await c.untilFrame(frame, (h) => h.runs === 2 && h.frames === frame, `frame ${frame} held`);
      await c.shoot(`page-${frame}`);
      // On to the next frame, held there in turn.
      if (i + 1 < comparedFrames.length) await c.hook('holdAtFrame', comparedFrames[i + 1]);
      const page = await readPpm(c.ppm(`page-${frame}`));
      const desktop = await readPpm(c.ppm(`frame-${frame}`));
      await run('convert', [c.ppm(`frame-${frame}`), path.join(c.shots, `desktop-${frame}.png`)]);
      const { differing, share, levels, shareOff, meanOff } = await compareFrames(page, desktop, c.ppm(`diff-${frame}`));
      await run('convert', [c.ppm(`diff-${frame}`), path.join(c.shots, `diff-${frame}.png`)]);
      console.log(`frame ${frame}: ${differing} pixels (${(100 * share).toFixed(3)} %) off by more than ${tolerance.channel}, ` +
        `mean R/G/B ${levels}`);
      if (shareOff) failures.push(`frame ${frame}: ${(100 * share).toFixed(2)} % of the pixels differ`);
      if (meanOff) failures.push(`frame ${frame}: a mean difference of ${levels}`);
      // The comparison tells frames apart: against the desktop's next compared frame this one
      // is off by the share, and with red 10 levels up (a colour fault of the page's) by the mean.
      const next = comparedFrames[(i + 1) % comparedFrames.length];
      if (!(await compareFrames(page, await readPpm(c.ppm(`frame-${next}`)))).shareOff) blind.push(`frame ${frame} against the desktop's ${next}`);
      if (!(await compareFrames(page, channelUp(page, 0, 10))).meanOff) blind.push(`frame ${frame} with red 10 levels up`);
    }
    await c.hook('release');
    if (failures.length) fail(`the page does not draw what the desktop draws (${toleranceWords}): ${failures.join('; ')} (diff-N.png)`);
    if (blind.length) fail(`the comparison (${toleranceWords}) passes frames that differ: ${blind.join('; ')}`);
  };
}

// One change that satisfies several waits on the page's state settles every one of them, and
// none whose condition it leaves false: three waits for one frame around one for a later
// frame, with the program held at that frame, so no later change settles a wait it skipped.
cases.waits_settled = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  const frame = await c.page.evaluate(() => {
    const n = window.helvane.frames + 10;
    window.helvaneTestSettled = [];
    const waits = [['held', window.helvaneTest.holdAtFrame(n)], ['later', window.helvaneTest.whenFrames(n + 1000)],
      ['first', window.helvaneTest.whenFrames(n)], ['second', window.helvaneTest.whenFrames(n)]];
    for (const [name, wait] of waits) wait.then(() => window.helvaneTestSettled.push(name));
    return n;
  });
  await c.until((h) => h.frames === frame, `the program held at frame ${frame}`);
  const settled = await c.page.evaluate(() => window.helvaneTestSettled.slice().sort());
  await c.hook('release');
  if (settled.join() !== 'first,held,second') fail(`at frame ${frame} the waits settled are ${settled.join(', ') || 'none'}, not first, held and second`);
};

// The window closed with keys, mouse moves, buttons and wheel turns still queued behind the
// close, twenty times: the frames after the close run without a GL context and draw nothing,
// and the program ends with 0, nothing thrown.
cases.close_with_input_queued = async (c) => {
  await c.prepare('ours');
  await c.open();
  const logo = await pictureFile(ourLogo, 'image/bmp');
  for (let round = 1; round <= 20; ++round) {
    await c.until((h) => h.runs === round && h.state === 'running' && h.frames >= 2, `run ${round} drawing`, waits.start);
    // In one task, so the program takes all of it in its next frame: Alt+F4, Alt let go at
    // once, then the rest. Each queued key keeps the modifiers of its own moment, so the F4
    // taken after Alt came up is still Alt+F4.
    await c.page.evaluate(() => {
      const canvas = document.getElementById('helvane-canvas');
      const at = { bubbles: true, cancelable: true, clientX: 40, clientY: 40 };
      const key = (type, code, altKey = false) => canvas.dispatchEvent(new KeyboardEvent(type, { ...at, code, altKey }));
      key('keydown', 'AltLeft', true);
      key('keydown', 'F4', true);
      key('keyup', 'AltLeft');
      for (let i = 0; i < 5; i++) {
        key('keyup', 'F4');
        key('keydown', `Key${String.fromCharCode(65 + i)}`);
        key('keyup', `Key${String.fromCharCode(65 + i)}`);
        canvas.dispatchEvent(new MouseEvent('mousemove', { ...at, clientX: 20 + i, clientY: 30 + i }));
        canvas.dispatchEvent(new MouseEvent('mousedown', { ...at, button: i % 3 }));
        canvas.dispatchEvent(new MouseEvent('mouseup', { ...at, button: i % 3 }));
        canvas.dispatchEvent(new WheelEvent('wheel', { ...at, deltaY: i % 2 ? 100 : -100 }));
      }
    });
    await c.until((h) => h.state === 'ended', `run ${round} to end after Alt+F4`, waits.close);
    await c.expectState({ exitCode: 0 });
    await c.collectConsole();
    if (c.pageErrors.length) fail(`run ${round}: the page threw: ${c.pageErrors.join('; ')}`);
    if (round < 20) await c.drop(logo);
  }
};

// The browser's largest texture side, asked on a blank page.
async function textureLimit(c) {
  await c.launch();
  await c.newBlankPage();
  return c.page.evaluate(() => document.createElement('canvas').getContext('webgl2').getParameter(0x0D33));
}

// A picture wider than the browser's largest texture: GL refuses the image, the texture stays
// without one, and the cube is white, never black; nothing on the console.
cases.oversized_logo = async (c) => {
  await c.prepare('ours');
  const limit = await textureLimit(c);
  const logo = await oneColourBmp(c, limit + 1, 4, 'e02020');
  await c.openPage(await c.serveSite());
  await firstRunDrawing(c, 'server');
  console.log(`MAX_TEXTURE_SIZE ${limit}: a ${limit + 1} x 4 picture`);
  await givePicture(c, 'drop', logo, 'image/bmp');
  await c.expectState({ logo: 'as-is', box: null });
  await c.running();
  await c.waitShows('oversized', 'shows_white_cube');
  await c.waitTurning('oversized');
};

// A logo.bmp the program takes but WebGL cannot hold: not black, and the page says why.
cases.texture_limit = async (c) => {
  await c.prepare(Buffer.alloc(0));
  const limit = await textureLimit(c);
  await rm(path.join(c.dir, 'logo.bmp'));
  await writeFile(path.join(c.dir, 'logo.bmp'), await readFile(await oneColourBmp(c, limit * 2, 4, 'c00000')));
  await c.openPage(await c.serveSite());
  await firstRunDrawing(c, 'server');
  const { note } = await c.until((h) => h.note !== null, 'the note on a picture larger than WebGL takes');
  console.log(`MAX_TEXTURE_SIZE ${limit}, logo.bmp ${limit * 2} x 4: ${note}`);
  if (!new RegExp(`logo\\.bmp is ${limit * 2} x 4 pixels, more than this browser's graphics can hold \\(${limit} pixels`).test(note)) fail(`the page says "${note}"`);
  const { image } = await c.snapshot();
  const told = { width: limit * 2, height: 4, refused: 'limit', limit };
  if (!image || Object.entries(told).some(([field, value]) => image[field] !== value)) fail(`the program says of logo.bmp ${JSON.stringify(image)}, not ${JSON.stringify(told)}`);
  await c.waitShows('too-large', 'shows_white_cube');
};

// --- the page as visitors and hosts meet it ------------------------------------------------

// Each way the program can fail to start, a case each: what is done to a copy of the site, how
// it is served, what the stage says, and the browser's own complaints about the fault planted
// (in each engine's words), which are expected then and only then.
const startFailures = [
  // case, change to the site, server arguments, expected words, the browser's lines
  ['wasm_missing', async (dir) => removeAll(dir, /^helvane\..*\.wasm/), [], /helvane\.[0-9a-f]+\.wasm is missing on this site \(the server answered 404\)/,
    [/^console\.error: .*(404|Not Found)/i]],
  ['wasm_damaged', async (dir) => overwrite(dir, /^helvane\..*\.wasm/, 'not wasm'), [], /is damaged: this browser cannot read it as WebAssembly/, []],
  ['script_missing', async (dir) => removeAll(dir, /^helvane\..*\.js/), [], /program's script helvane\.[0-9a-f]+\.js is missing on this site \(the server answered 404\)/,
    [/^console\.error: .*(404|Not Found)/i]],
  ['script_damaged', async (dir) => overwrite(dir, /^helvane\..*\.js/, 'var createHelvane = function ('), [], /program's script helvane\.[0-9a-f]+\.js did not load or is damaged/,
    [/^page error: (Unexpected end of input|SyntaxError|expected expression|Unexpected end of script)/]],
  ['wasm_refused', async () => {}, ["--csp=default-src 'self'"], /security policy does not let the browser run WebAssembly.*'wasm-unsafe-eval'/,
    [/^console\.error: policy violation: script-src/, /^(console\.(error|warn)|page error): .*(Content[- ]Security[- ]Policy|wasm-eval|WebAssembly)/i]],
];

async function removeAll(dir, pattern) {
  for (const file of await readdir(dir)) if (pattern.test(file)) await rm(path.join(dir, file));
}

async function overwrite(dir, pattern, text) {
  for (const file of await readdir(dir)) if (pattern.test(file)) await rm(path.join(dir, file));
  const named = (await readFile(path.join(dir, 'index.html'), 'utf8')).match(new RegExp(pattern.source.slice(1) + '[^"]*'))[0];
  await writeFile(path.join(dir, named), text);
}

for (const [name, change, args, text, browserLines] of startFailures) {
  cases[name] = async (c) => {
    await c.prepare('ours');
    await change(c.dir);
    c.expectedConsole.push(...browserLines);
    await c.open({}, { serverArgs: args });
    await expectCannotStart(c, text);
    await c.shootPage(c.name);
    if (name === 'wasm_missing') await c.accessible('after a failure to start');
  };
}

// From the disk: the stage says to serve the folder, with the README's command.
cases.opened_from_disk = async (c) => {
  await c.prepare('ours');
  await c.launch();
  await c.openPage(`file://${c.dir}/index.html`);
  await expectCannotStart(c, /opened from a file on this computer.*python3 -m http\.server 8000/);
  // The files a page from the disk may not fetch, as each browser says it.
  c.expectedConsole.push(/^console\.error: (Failed to load resource: net::ERR_FAILED|Access to .* has been blocked by CORS policy)/,
    /^console\.(error|warn): .*(file:|CORS|Cross-Origin|same origin)/i);
};

// Without JavaScript: the <noscript> notice fills the stage.
cases.no_javascript = async (c) => {
  await c.prepare('ours');
  await c.open({ javaScript: false }, { waitForPage: false });
  const words = await c.page.evaluate(() => document.getElementById('helvane-stage').innerText);
  if (!/needs JavaScript\. Turn JavaScript on/.test(words)) fail(`without JavaScript the stage says "${words}"`);
  await c.shootPage('no-javascript');
  console.log(`without JavaScript: ${words.trim()}`);
};

// The stage on three screens, at a real device pixel ratio (the browser started so, not a
// ratio emulated): a phone at 3, then, while running, a desktop screen, then the narrowest
// phone; then a desktop screen at ratio 1.
const screens = [
  // device pixel ratio, [name, width, height] one after another in one run
  [3, [['phone', 375, 667], ['desktop', 1280, 900], ['narrow', 320, 568]]],
  [1, [['desktop at 1', 1024, 768]]],
];
cases.any_screen = async (c) => {
  await c.prepare(null);
  const url = await c.serveSite();
  for (const [scale, sizes] of screens) {
    const [, width, height] = sizes[0];
    await c.launch({ scale, width, height });
    await c.openPage(url);
    await c.running();
    for (const [name, w, h] of sizes) {
      await c.page.resize(w, h);
      await expectSharpStage(c, name, scale);
    }
    await c.expectState({ runs: 1, box: null });
  }
};

// The drawing buffer is the canvas's exact size in device pixels as the browser tells it
// (devicePixelContentBoxSize), not its CSS size times the ratio rounded: at a fractional ratio
// the two differ by a pixel on some screens, which the case looks for by widening the window
// a pixel at a time; there the buffer must be the browser's size.
cases.exact_device_pixels = async (c) => {
  await c.prepare(null);
  const scale = 1.5;
  await c.launch({ scale, width: 360, height: 700 });
  await c.openPage(await c.serveSite());
  await c.running();
  // What the browser tells of the canvas at its first layout at WIDTH (watched from before the
  // resize, which returns once the page has its new size), before the page has done anything
  // about it; null where the canvas kept its size.
  const told = async (width) => {
    await c.page.evaluate(() => {
      const canvas = document.getElementById('helvane-canvas');
      const before = canvas.getBoundingClientRect().width;
      window.helvaneTestTold = null;
      const observer = new ResizeObserver(([entry]) => {
        if (entry.contentRect.width === before) return;
        observer.disconnect();
        const exact = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        const box = canvas.getBoundingClientRect();
        window.helvaneTestTold = { exact: exact ? [exact.inlineSize, exact.blockSize] : null,
          rounded: [Math.round(box.width * devicePixelRatio), Math.round(box.height * devicePixelRatio)] };
      });
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    });
    await c.page.resize(width, 700);
    return c.page.evaluate(() => window.helvaneTestTold);
  };
  for (let width = 360; width <= 420; width++) {
    const sizes = await told(width);
    if (sizes === null) continue;
    if (!sizes.exact) fail('the browser gives no devicePixelContentBoxSize');
    if (sizes.exact.join() === sizes.rounded.join()) continue;
    console.log(`at ${width} CSS px and ratio ${scale}: the browser's device pixels ${sizes.exact.join(' x ')}, the CSS size times the ratio ${sizes.rounded.join(' x ')}`);
    const buffer = await c.waitFor(() => c.page.evaluate(() => [document.getElementById('helvane-canvas').width, document.getElementById('helvane-canvas').height]),
      (now) => now.join() === sizes.exact.join(), `a ${sizes.exact.join(' x ')} buffer`).catch(async (error) => {
      const now = await c.page.evaluate(() => [document.getElementById('helvane-canvas').width, document.getElementById('helvane-canvas').height]);
      fail(`the buffer is ${now.join(' x ')}, not the browser's ${sizes.exact.join(' x ')} device pixels: the page does not read them (${error.message})`);
    });
    console.log(`the buffer: ${buffer.join(' x ')}`);
    return;
  }
  fail(`no window from 360 to 420 CSS px wide where the CSS size times ${scale} is not the device pixels: nothing proven`);
};

// The running page without a WCAG 2.2 A/AA violation; the canvas named for its picture, not
// focused at load.
cases.accessible_page = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  if (await focused(c) !== 'body') fail(`${await focused(c)} has focus at load`);
  const label = await canvasLabel(c);
  if (!/^img: A turning cube with the picture logo\.bmp on each face$/.test(label)) fail(`the canvas is "${label}"`);
  await c.accessible('on the running page');
};

// Tab reaches the canvas, which shows a ring of at least 2 px.
cases.focus_ring = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  await c.page.press('Tab');
  const ring = await c.page.evaluate(() => {
    const canvas = document.getElementById('helvane-canvas');
    const style = getComputedStyle(canvas);
    return { focused: document.activeElement === canvas, style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
  });
  if (!ring.focused || ring.style === 'none' || !(ring.width >= 2)) fail(`after Tab the canvas has no visible focus ring: ${JSON.stringify(ring)}`);
};

// Frames stand still while paused, the canvas says it is still, and frames go on after Play.
cases.pause_and_play = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  await c.page.click('#helvane-pause');
  await c.until((h) => h.paused, 'Pause');
  if (!/^img: A still cube/.test(await canvasLabel(c))) fail(`paused, the canvas says "${await canvasLabel(c)}"`);
  const held = (await c.snapshot()).frames;
  await c.browserFrames(40);
  const after = (await c.snapshot()).frames;
  if (after > held + 1) fail(`paused, the program drew ${after - held} frames`);
  await c.page.click('#helvane-pause');
  await c.until((h) => !h.paused && h.frames > after + 3, 'frames after Play');
};

// A picked file the program refuses: the box and the page's words under it without a WCAG
// violation, focus back on the picker after OK, and the canvas names the file.
cases.box_explained = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  const notes = path.join(c.temp, 'notes.png');
  await writeFile(notes, textLogo);
  await c.page.focus('#helvane-file');
  await givePicture(c, 'pick', notes, 'image/png');
  await c.expectBox('Error', unknownFormat);
  const { explanation } = await c.until((h) => h.explanation !== null, 'the explanation under the box');
  if (!/^notes\.png is not a picture this browser can read\. It is a text file, not a picture/.test(explanation)) fail(`the box explains "${explanation}"`);
  await c.shootPage('box-explained');
  await c.accessible('with the box open');
  await c.pressOk('Enter');
  if (await focused(c) !== 'helvane-file') fail(`after the box, ${await focused(c)} has focus, not the picker`);
  await c.until((h) => h.state === 'running', 'the white cube after the box');
  if (!/notes\.png/.test(await canvasLabel(c))) fail(`the canvas does not name notes.png: "${await canvasLabel(c)}"`);
};

// Asked for less motion (the browser's own setting): a page that starts still on its first
// frame and says how to play; Play turns it.
cases.reduced_motion = async (c) => {
  await c.prepare('ours');
  await c.open({ reducedMotion: true });
  await c.until((h) => h.paused && h.frames === 1, 'a still first frame');
  await c.browserFrames(40);
  await c.expectState({ frames: 1, paused: true });
  const said = await statusLine(c);
  if (!/less motion\. Press Play to turn it/.test(said)) fail(`asked for less motion, the page says "${said}"`);
  await c.waitShows('reduced-motion', 'shows_logo');
  await c.page.click('#helvane-pause');
  await c.until((h) => !h.paused && h.frames > 5, 'frames after Play');
};

// A visitor's files in their own words under the box, an SVG rasterised, two files in one
// drop, and no request made for the pictures: they never leave the machine (the server's log
// of every request says so).
const refusedPictures = [
  // file name, bytes, the program's text, the page's words under it
  ['zero.png', Buffer.alloc(0), cannotOpenLogo, /^zero\.png is empty\. The file is empty \(0 bytes\)/],
  ['notes.png', textLogo, unknownFormat, /^notes\.png is not a picture this browser can read\. It is a text file/],
  ['os2.bmp', Buffer.concat([Buffer.from('BM'), Buffer.alloc(12), Buffer.from([64, 0, 0, 0]), Buffer.alloc(60)]), unknownFormat,
    /^os2\.bmp is not a picture this browser can read\. It is a BMP with an OS\/2 version 2 header \(64 bytes\)/],
];

cases.visitor_pictures = async (c) => {
  await c.prepare(null);
  await c.open();
  await firstRunDrawing(c, 'none');
  // The service worker's downloads done before the drops, whose requests are counted.
  await c.until((h) => h.offline !== null && h.offline !== 'keeping', 'the site kept for offline visits');
  for (const [name, bytes, text, words] of refusedPictures) {
    const from = c.served.length;
    await c.drop({ bytes, name, type: 'image/png' });
    await c.expectBox('Error', text);
    const { explanation } = await c.until((h) => h.explanation !== null, `the explanation of ${name}`);
    if (!words.test(explanation)) fail(`for ${name} the page says "${explanation}", not ${words}`);
    console.log(`${name}: ${text.trim()} / ${explanation}`);
    // The first drop fetches the picture checker; no drop sends anything. (The browser fetches
    // the page's icon when it likes, a GET that carries nothing.)
    const stray = c.served.slice(from).filter((r) => r.method !== 'GET' || r.received > 0 ||
      !/^\/(explain\.[0-9a-f]+\.(js|wasm)|icon\.[0-9a-f]+\.png)$/.test(r.path));
    if (stray.length) fail(`requests after dropping ${name}: ${stray.map((r) => `${r.method} ${r.path}`).join(', ')}`);
    await c.pressOk('Escape');
  }
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="32" height="64" fill="#e00000"/></svg>';
  const before = c.served.length;
  await c.drop({ bytes: Buffer.from(svg), name: 'drawing.svg', type: 'image/svg+xml' }, { bytes: Buffer.from('x'), name: 'second.png', type: 'image/png' });
  await c.until((h) => h.picture === 'drawing.svg' && h.state === 'running' && h.frames > 3, 'the SVG on the cube');
  await c.expectState({ logo: 'converted', box: null });
  const said = await statusLine(c);
  if (!/^2 files were dropped; the cube shows the first, drawing\.svg\./.test(said)) fail(`after two files the page says "${said}"`);
  const made = c.served.slice(before).filter((r) => !/^\/icon\.[0-9a-f]+\.png$/.test(r.path));
  if (made.length) fail(`the SVG drop made requests: ${made.map((r) => `${r.method} ${r.path}`).join(', ')}`);
  console.log(`two files: ${said}; no request after the drops but the picture checker's`);
};

// A picture that takes long to decode: the page says so before the new run, whether or not
// the browser's decoding lets a timer fire meanwhile, and the cube it had turns on.
cases.slow_picture = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  // Made in the page: ImageMagick's limits here refuse a picture this large.
  const size = await c.page.evaluate(async () => {
    const canvas = new OffscreenCanvas(8000, 8000);
    const context = canvas.getContext('2d');
    context.fillStyle = '#3060c0';
    context.fillRect(0, 0, 8000, 8000);
    context.fillStyle = '#ffffff';
    context.fillRect(1000, 1000, 6000, 6000);
    window.helvaneTestBig = new File([await canvas.convertToBlob({ type: 'image/png' })], 'big.png', { type: 'image/png' });
    window.helvaneTestSaid = null;
    const line = document.getElementById('helvane-status');
    new MutationObserver(() => {
      if (window.helvaneTestSaid === null && /^Reading and converting big\.png \(/.test(line.textContent)) {
        window.helvaneTestSaid = { at: performance.now() - window.helvaneTestDropped, runs: window.helvane.runs };
      }
    }).observe(line, { childList: true, characterData: true, subtree: true });
    return window.helvaneTestBig.size;
  });
  await c.page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(window.helvaneTestBig);
    window.helvaneTestDropped = performance.now();
    document.getElementById('helvane-canvas').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  });
  const said = await c.waitFor(() => c.page.evaluate(() => window.helvaneTestSaid), (value) => value !== null,
    '"Reading and converting big.png" on the status line', waits.start);
  said.seen = Date.now();
  console.log(`"Reading and converting big.png" ${said.at.toFixed(0)} ms after the drop (an 8000 x 8000 PNG of ${(size / 1024).toFixed(0)} KiB)`);
  if (said.runs !== 1) fail('the page said it was converting only after the new run had started');
  // Meanwhile the cube it had turns on, unless the browser was done first.
  for (;;) {
    await c.shoot('while-converting');
    if (await c.check('shows_logo', 'while-converting') === null) break;
    const { runs } = await c.snapshot();
    if (runs === 2) {
      console.log('converted before a screenshot showed the cube it had');
      break;
    }
    if (Date.now() - said.seen > waits.frames * 1000) fail('while converting, the stage does not show the cube it had');
    await sleep(250);
  }
  await c.until((h) => h.runs === 2 && h.state === 'running' && h.frames > 2, 'the big picture on the cube', waits.start);
  await c.expectState({ logo: 'converted', picture: 'big.png' });
};

// The browser takes the WebGL context back and gives it back: the stage says so, and the
// program runs again with the same picture.
cases.context_lost = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  await c.page.evaluate(() => {
    const canvas = document.getElementById('helvane-canvas');
    const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
    window.helvaneTestLose = gl.getExtension('WEBGL_lose_context');
    window.helvaneTestLose.loseContext();
  });
  await c.until((h) => h.contextLost === true, 'the page to see the context lost');
  const words = await c.page.evaluate(() => {
    const notice = document.getElementById('helvane-notice');
    return notice.hidden ? '' : notice.textContent;
  });
  if (!/took back the graphics.*starts again when it gives them back/.test(words)) fail(`with the context lost the stage says "${words}"`);
  await c.shootPage('context-lost');
  await c.page.evaluate(() => window.helvaneTestLose.restoreContext());
  await c.until((h) => h.runs === 2 && h.state === 'running' && h.frames > 2, 'a new run when the context is back', waits.start);
  await c.expectState({ logo: 'server', picture: 'logo.bmp', contextLost: false });
  await c.waitShows('context-back', 'shows_logo');
};

// A first visit fetches each file of the site once: the server's log after the page has run
// past the time a browser gives a preload to be used (a few seconds after the load event).
cases.files_fetched_once = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  await sleep(4000);
  const counts = new Map();
  for (const r of pageRequests(c, c.served)) counts.set(r.path, (counts.get(r.path) || 0) + 1);
  console.log(`requests: ${[...counts].map(([file, n]) => `${file} ${n}`).join(', ')}`);
  const twice = [...counts].filter(([, n]) => n > 1);
  if (twice.length) fail(`fetched more than once: ${twice.map(([file, n]) => `${file} ${n} times`).join(', ')}`);
  for (const file of ['/index.html', '/logo.bmp']) if (!counts.has(file)) fail(`${file} was never fetched`);
  if (![...counts.keys()].some((file) => /^\/helvane\.[0-9a-f]+\.wasm$/.test(file))) fail('the wasm was never fetched');
  await c.collectConsole();
  const warnings = c.log.filter((line) => /preload/i.test(line));
  if (warnings.length) fail(`the browser says of the preloads: ${warnings.join(' | ')}`);
};

// logo.bmp replaced on the server shows at once, after the browser's Reload and on a new visit
// (away to another page and back): a text file's box after a good picture and a good picture
// after a text file's box, each way. Each load asks for logo.bmp once; one that did not change
// is revalidated (304), not sent again.
const logoChanges = [
  // how the page is loaded, logo.bmp then (the same as before: not written again)
  ['first visit', 'text'],
  ['reload', 'ours'],
  ['reload', 'ours'],
  ['new visit', 'text'],
  ['new visit', 'text'],
  ['new visit', 'ours'],
  ['reload', 'text'],
];
cases.logo_replaced = async (c) => {
  await c.prepare(textLogo);
  let address = null;
  let before = null;
  for (const [how, logo] of logoChanges) {
    const changed = logo !== before;
    before = logo;
    if (changed) await writeFile(path.join(c.dir, 'logo.bmp'), logo === 'text' ? textLogo : await readFile(ourLogo));
    const from = c.served.length;
    if (how === 'first visit') {
      await c.open();
      address = await c.page.evaluate(() => location.href);
    } else {
      if (how === 'reload') {
        await c.page.reload(waits.start);
      } else {
        await c.page.goto('about:blank', waits.start);
        await c.page.goto(address, waits.start);
      }
      await c.waitFor(() => c.page.evaluate(() => window.helvane !== undefined && window.helvaneTest !== undefined).catch(() => false),
        Boolean, `the page again after ${how}`, waits.start);
    }
    const asked = () => c.served.slice(from).map((r) => `${r.path.replace(/\.[0-9a-f]{12}\./, '.')} ${r.status}`).join(', ');
    const step = `${how}, logo.bmp ${changed ? 'now' : 'still'} ${logo}`;
    try {
      if (logo === 'text') await c.expectBox('Error', unknownFormat);
      else await firstRunDrawing(c, 'server');
    } finally {
      console.log(`${step}: ${asked()}`);
    }
    // WebKit sends its fetch() without a validator (here; the picture checker's wasm too) and gets the file again.
    const expected = changed ? [200] : c.engine === 'webkit' ? [200, 304] : [304];
    const logos = pageRequests(c, c.served.slice(from)).filter((r) => r.path === '/logo.bmp').map((r) => r.status);
    if (logos.length !== 1 || !expected.includes(logos[0])) fail(`${step}: logo.bmp answered ${logos.join(', ') || 'never'}, not once ${expected.join(' or ')}`);
  }
};

// The site as a static host serves it: under the strict Content-Security-Policy without a
// console error, its icon, the wasm fetched once whatever its type, compressed copies that are
// the files, caching by name; and the bytes a visitor loads before the first frame (from the
// server's log of what it sent).
const strictPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' blob: data:";
cases.static_host = async (c) => {
  await c.prepare('ours');
  for (const file of await readdir(c.dir)) {
    const copy = /\.(gz|br)$/.exec(file);
    if (!copy) continue;
    const packed = await readFile(path.join(c.dir, file));
    const bytes = copy[1] === 'gz' ? gunzipSync(packed) : brotliDecompressSync(packed);
    if (!bytes.equals(await readFile(path.join(c.dir, file.slice(0, -3))))) fail(`${file} is not ${file.slice(0, -3)} compressed`);
  }
  await c.launch();
  for (const wasmType of ['application/wasm', 'application/octet-stream']) {
    const from = c.served.length;
    c.consoleErrors.length = 0;
    const url = await c.serveSite(c.dir, [`--csp=${strictPolicy}`, `--wasm-type=${wasmType}`]);
    await c.openPage(url);
    await firstRunDrawing(c, 'server');
    await c.collectConsole();
    // What a visitor loads: the harness's test hooks are no file of the site.
    const loaded = c.served.slice(from).filter((r) => r.path !== '/test-hooks.js');
    const wasm = pageRequests(c, loaded).filter((r) => /^\/helvane\.[0-9a-f]+\.wasm$/.test(r.path));
    if (wasm.length !== 1) fail(`with .wasm as ${wasmType}, the wasm was requested ${wasm.length} times`);
    const warnings = c.log.filter((line) => /preload/i.test(line));
    if (c.consoleErrors.length || warnings.length) fail(`console errors under the policy: ${[...c.consoleErrors, ...warnings].join('; ')}`);
    const page = loaded.find((r) => r.path === '/index.html');
    if (!page || page.csp !== strictPolicy) fail(`the page was served with policy "${page?.csp}"`);
    // The browser asks for the page's icon when it likes, maybe after the first frame.
    const isIcon = (r) => /^\/icon\.[0-9a-f]+\.png$/.test(r.path);
    const icon = await c.waitFor(async () => c.served.slice(from).find(isIcon), Boolean, 'the page\'s icon asked for').catch(() => null);
    if (!icon || icon.status !== 200 || !/image\/png/.test(icon.type)) fail(`no icon loaded: ${JSON.stringify(icon)}`);
    if (wasmType !== 'application/wasm') continue;
    let plain = 0;
    let sent = 0;
    // The page asks for its service worker once its first frame is on the screen; what that
    // worker downloads comes after.
    const worker = loaded.findIndex((r) => r.path === '/sw.js');
    const early = worker < 0 ? loaded : loaded.slice(0, worker);
    for (const r of loaded) {
      const hashed = /\.[0-9a-f]{12}\.[a-z]+$/.test(r.path);
      if (hashed ? !/max-age=31536000, immutable/.test(r.cacheControl) : r.cacheControl !== 'no-cache' || !r.etag) {
        fail(`${r.path} is served with Cache-Control "${r.cacheControl}"`);
      }
      if (!/^(br|gzip)$/.test(r.encoding || '') || !/Accept-Encoding/.test(r.vary || '')) fail(`${r.path} is not sent compressed`);
      if (early.includes(r)) {
        plain += (await readFile(path.join(c.dir, r.path))).length;
        sent += r.bytes;
      }
      console.log(`  ${r.path}: ${r.encoding}, ${r.cacheControl}`);
    }
    console.log(`before the first frame: ${early.length} files, ${(plain / 1024).toFixed(1)} KiB plain, ${(sent / 1024).toFixed(1)} KiB sent compressed`);
  }
};

// As visitors get it, the page has no test hooks (it asks for none), and its state is for
// reading only. The hooks are in none of the site's files, so a visitor who puts the tests'
// query in the address gets none either: the page asks for them and the site has none.
const hookNames = /\bhelvaneTest\b|\bholdAtFrame\b|\bwhenFrames\b|\bwhenState\b/;
cases.shipped_page = async (c) => {
  await c.prepare('ours');
  for (const file of await readdir(c.site)) {
    if (/test-hooks/.test(file)) fail(`the site has ${file}`);
    if (!/\.js$/.test(file)) continue;
    const found = hookNames.exec(await readFile(path.join(c.site, file), 'utf8'));
    if (found) fail(`the site's ${file} carries the test hooks ("${found[0]}")`);
  }
  await c.open({}, { testHooks: false });
  await firstRunDrawing(c, 'server');
  const view = await c.page.evaluate(() => {
    const h = window.helvane;
    const before = h.frames;
    Reflect.set(h, 'frames', -1);
    return { hooks: typeof window.helvaneTest, frozen: Object.isFrozen(h), written: h.frames === -1 || h.frames < before,
      methods: Object.keys(h).filter((key) => typeof h[key] === 'function') };
  });
  const hookRequests = c.served.filter((r) => /test-hooks/.test(r.path));
  if (view.hooks !== 'undefined' || hookRequests.length) fail(`the page as shipped loads test hooks: ${JSON.stringify(view)}`);
  if (!view.frozen || view.written || view.methods.length) fail(`window.helvane is not a read-only view: ${JSON.stringify(view)}`);
  await rm(path.join(c.dir, 'test-hooks.js'));
  // The page's line, and the browser's own for the missing file (Firefox: the 404's type).
  c.expectedConsole.push(/^console\.error: the test hooks did not load: /,
    /^console\.error: (Failed to load resource: the server responded with a status of 404|.*404)/,
    /^page error: Loading module from .*\/test-hooks\.js.* was blocked because of a disallowed MIME type/);
  await c.openPage(`${c.url}?${hooksQuery}`, { testHooks: false });
  await firstRunDrawing(c, 'server');
  const hooks = await c.page.evaluate(() => typeof window.helvaneTest);
  if (hooks !== 'undefined') fail(`with the tests' query the page as shipped has window.helvaneTest (${hooks})`);
};
