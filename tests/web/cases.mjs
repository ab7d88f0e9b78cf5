// The browser cases: the page as a visitor meets it, checked by screenshots of its canvas
// with the desktop end-to-end cases' pixel checks. Each entry of `cases` is one CTest test
// (tests/web/CMakeLists.txt lists them with `run.mjs --list`).
import { execFile } from 'node:child_process';
import { readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { desktopFrames, differingPixels, readPpm, tolerance } from './frames.mjs';
import { fail, ourLogo, timeScale, waits, within } from './harness.mjs';

const run = promisify(execFile);

// The program's texts, as tests/error_boxes_test.cpp expects them on the desktop (there as
// "caption: text" lines); the text logo is the one tests/e2e/run.sh writes.
const textLogo = Buffer.from('This is not a picture.\nJust some text.\n');
const cannotOpenLogo = 'Failed to open DIB file logo.bmp.\n';
const unknownFormat = 'Unknown DIB file format.';
// The startup failures' texts (shell/render_window.cpp, as tests/startup expects them), with
// whatever the layer adds after them.
const startupFailure =
  /^Could not (create the window|get the window's device context|set an OpenGL pixel format for the window|create the OpenGL rendering context|make the OpenGL rendering context current)\./;

// --- steps the cases share ---------------------------------------------------------------

// window.helvane's fields have these values now.
async function expectState(c, expected) {
  for (const [field, value] of Object.entries(expected)) {
    const actual = await c.helvane(`h.${field}`);
    if (actual !== value) fail(`window.helvane.${field} is ${JSON.stringify(actual)}, not ${JSON.stringify(value)}`);
  }
}

// The first run drawing, with LOGO as its logo.bmp's origin, and no box.
async function firstRunDrawing(c, logo) {
  await c.running();
  await expectState(c, { runs: 1, logo, box: null });
}

// The white cube turning and no box: what follows a missing or refused logo.
async function whiteCubeTurning(c, shot) {
  await c.running();
  await c.waitShows(shot, 'shows_white_cube');
  await expectState(c, { state: 'running', box: null });
  await c.waitTurning(shot);
}

// Our logo made into FORMAT by ImageMagick with ARGS; the file's path.
async function logoAs(c, format, args) {
  const file = path.join(c.temp, `logo.${format}`);
  await run('convert', [ourLogo, ...args, `${format}:${file}`]);
  return file;
}

// FILE given to the page, dropped or picked (HOW); waits for the run it starts.
async function givePicture(c, how, file, type) {
  const runs = await c.helvane('h.runs');
  if (how === 'drop') {
    await c.drop(await readFile(file), path.basename(file), type);
  } else {
    await c.pick(file);
  }
  await c.until(`h.runs === ${runs + 1} && (h.state === 'running' || h.state === 'box')`,
    `a new run after the ${how} of ${path.basename(file)}`, waits.start);
}

function mib(bytes) {
  return `${(bytes / 2 ** 20).toFixed(2)} MiB`;
}

// --- the cases ---------------------------------------------------------------------------

export const cases = {};

// Our logo from the server, upright in its colours on a turning cube.
cases.logo = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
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
    await expectState(c, { logo: 'server', frames: 0, runs: 1 });
    await c.shootPage(`${c.name}-box`);
    await c.pressOk(how);
    await whiteCubeTurning(c, c.name);
  };
}

// Keys, mouse and wheel on the canvas reach the program and change nothing.
const inputKeys = [
  // puppeteer's key, the virtual key the program takes
  ['Escape', 0x1b], ['a', 0x41], ['q', 0x51], ['x', 0x58], ['ArrowLeft', 0x25], ['ArrowRight', 0x27],
  ['ArrowUp', 0x26], ['ArrowDown', 0x28], ['Enter', 0x0d], ['Space', 0x20], ['Semicolon', 0xba],
  ['Minus', 0xbd], ['Equal', 0xbb], ['Escape', 0x1b],
];
cases.input_changes_nothing = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  await c.waitShows('input-before', 'shows_logo');
  const canvas = await c.page.$('#helvane-canvas');
  const { x, y } = await canvas.boundingBox();
  const { mouse, keyboard } = c.page;
  const before = await c.hook('input');
  if (!before) fail('the program does not listen to the canvas');
  await mouse.click(x + 320, y + 240);
  for (const [key] of inputKeys) await keyboard.press(key);
  await mouse.move(x + 100, y + 100);
  await mouse.click(x + 100, y + 100);
  await mouse.click(x + 400, y + 300, { button: 'right' });
  await mouse.click(x + 400, y + 300, { button: 'middle' });
  await mouse.wheel({ deltaY: 300 });
  await mouse.wheel({ deltaY: -300 });
  // The program took all of it: each key down and up, in order, four clicks, two wheel turns.
  const expected = { key: before.key + 2 * inputKeys.length, button: before.button + 8, wheel: before.wheel + 2 };
  const took = (input) => Object.entries(expected).every(([kind, n]) => input[kind] === n) && input.move > before.move;
  await within(waits.frames, 'the program to take the input', (async () => {
    while (!took(await c.hook('input'))) await new Promise((resolve) => setTimeout(resolve, 100));
  })());
  const taken = await c.hook('input');
  console.log(`the program took ${JSON.stringify(taken)}`);
  const keys = inputKeys.map(([, virtualKey]) => virtualKey);
  if (taken.keys.slice(-keys.length).join() !== keys.join()) fail(`the program took the keys ${taken.keys.join()}, not ${keys.join()}`);
  const frames = await c.helvane('h.frames');
  // The program takes one message a frame: a second is some 60 frames.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await expectState(c, { state: 'running', runs: 1, box: null, exitCode: null });
  await c.until(`h.frames > ${frames}`, 'frames after the input');
  await c.waitShows('input-after', 'shows_logo');
  await c.waitTurning('input-after');
};

// Our logo as pictures the program refuses and the page converts, dropped or picked on a
// page showing the white cube: the cube then carries the logo, upright.
const pictureCases = [
  // case, given by, format, ImageMagick arguments, type
  ['dropped_png', 'drop', 'png', ['-resize', '300x300'], 'image/png'],
  ['picked_jpeg', 'pick', 'jpg', ['-quality', '90'], 'image/jpeg'],
  ['dropped_v5_bmp', 'drop', 'bmp', [], 'image/bmp'],
];
for (const [name, how, format, args, type] of pictureCases) {
  cases[name] = async (c) => {
    await c.prepare(null);
    await c.open();
    await firstRunDrawing(c, 'none');
    await c.waitShows(`${c.name}-before`, 'shows_white_cube');
    await givePicture(c, how, await logoAs(c, format, args), type);
    await expectState(c, { state: 'running', logo: 'converted', box: null });
    await c.upright(`${c.name}-upright`);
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
  await expectState(c, { logo: 'as-is', frames: 0, runs: 2 });
  await c.shootPage('dropped-text-box');
  await c.pressOk('Escape');
  await whiteCubeTurning(c, 'dropped-text');
};

// No WebGL in the browser, or WebGL 1 only: the program's startup box, never a blank page; OK
// ends the run with the desktop's exit code for a program that cannot start, and the stage
// says what to do, for the reason the program found.
const graphicsMissing = [
  // case, how the browser is opened, the program's box, what the stage says
  ['no_webgl', { webgl: false }, startupFailure,
    /^This browser gives the page no WebGL, and the cube is drawn with it\. Turn on hardware acceleration/],
  ['webgl1_only', { webgl2: false }, 'Could not create the window. This browser has no WebGL 2.',
    /^This browser has no WebGL 2, and the cube is drawn with it\. Update the browser, or open the page in a current one/],
];
for (const [name, options, text, words] of graphicsMissing) {
  cases[name] = async (c) => {
    await c.prepare('ours');
    await c.open(options);
    await c.expectBox('Error', text);
    await c.shootPage(`${c.name}-box`);
    await c.pressOk('click');
    await expectCannotStart(c, words);
    await expectState(c, { exitCode: 1, runs: 1 });
    await c.shootPage(`${c.name}-after`);
  };
}

// Twenty pictures dropped in a row, our BMP as it is and as a PNG to convert in turn: each
// run shows the logo upright, and nothing of the runs before stays in memory.
cases.twenty_drops = async (c) => {
  await c.prepare('ours');
  await c.open({ watchMemory: true });
  await firstRunDrawing(c, 'server');
  const pictures = [
    [await readFile(ourLogo), 'logo.bmp', 'image/bmp', 'as-is'],
    [await readFile(await logoAs(c, 'png', [])), 'logo.png', 'image/png', 'converted'],
  ];
  const figures = [['before', await c.memory()]];
  // Each run is held at this frame while its logo's orientation is judged; the first run is
  // past it, so only the new run stops there.
  const judged = 20;
  await c.until(`h.frames > ${judged}`, `run 1 past frame ${judged}`);
  for (let drop = 1; drop <= 20; ++drop) {
    const [bytes, name, type, logo] = pictures[drop % 2 ? 0 : 1];
    await c.hook('holdAtFrame', judged);
    await c.drop(bytes, name, type);
    await c.until(`h.runs === ${drop + 1} && h.state === 'running' && h.frames === ${judged}`, `run ${drop + 1} after drop ${drop}`, waits.start);
    await expectState(c, { logo, box: null });
    await c.upright(`drop-${drop}-upright`);
    await c.hook('release');
    if (drop === 2 || drop === 20) figures.push([`after ${drop} drops`, await c.memory()]);
  }
  for (const [when, m] of figures) {
    console.log(`memory ${when}: JS heap ${mib(m.jsHeap)}, array buffers ${mib(m.arrayBuffers)}, ${m.wasmMemories} wasm memories of ${mib(m.wasmBytes)} ` +
      `in all, ${m.canvases} of ${m.canvasesMade} canvases, ${m.domNodes} DOM nodes`);
  }
  const [warm, last] = [figures[1][1], figures[2][1]];
  console.log(`memory growth from drop 2 to drop 20: JS heap ${mib(last.jsHeap - warm.jsHeap)}, ` +
    `array buffers ${mib(last.arrayBuffers - warm.arrayBuffers)}, wasm ${mib(last.wasmBytes - warm.wasmBytes)}`);
  // A run left behind keeps its wasm memory (16 MiB or more), its canvas and the picture it
  // was given (some 200 KiB): eighteen of them, or every other one, pass the bounds by far.
  // Here 20 drops left the JS heap 0.3 MiB larger (the console's lines) and the array
  // buffers as they were; the room left is for the collector's timing.
  if (last.wasmMemories > 2) fail(`${last.wasmMemories} wasm memories alive after 20 drops: runs are left behind`);
  if (last.wasmBytes > warm.wasmBytes + 8 * 2 ** 20) fail(`wasm memory grew from ${mib(warm.wasmBytes)} to ${mib(last.wasmBytes)}`);
  if (last.jsHeap > warm.jsHeap + 2 * 2 ** 20) fail(`the JS heap grew from ${mib(warm.jsHeap)} to ${mib(last.jsHeap)} in 18 drops`);
  if (last.arrayBuffers > warm.arrayBuffers + 2 ** 20) {
    fail(`array buffers grew from ${mib(warm.arrayBuffers)} to ${mib(last.arrayBuffers)} in 18 drops`);
  }
  if (last.canvases > 2) fail(`${last.canvases} of the ${last.canvasesMade} canvases alive after 20 drops: runs are left behind`);
  if (last.domNodes > warm.domNodes + 200) fail(`the DOM grew from ${warm.domNodes} to ${last.domNodes} nodes`);
  const lost = c.log.find((line) => /too many active webgl contexts/i.test(line));
  if (lost) fail(`the browser dropped old WebGL contexts, so runs keep theirs: ${lost}`);
  await c.waitShows('twenty-drops', 'shows_logo');
  await c.waitTurning('twenty-drops');
};

// The page draws what the desktop draws: the same frames of the cube, held at the same frame
// numbers, compared pixel by pixel with the desktop build's (frames.mjs says how closely).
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
    await expectState(c, { logo: 'as-is', box: null });
    const failures = [];
    for (const [i, frame] of comparedFrames.entries()) {
      await c.until(`h.runs === 2 && h.frames === ${frame}`, `frame ${frame} held`, 60 * timeScale);
      await c.shoot(`page-${frame}`);
      // On to the next frame, held there in turn.
      if (i + 1 < comparedFrames.length) await c.hook('holdAtFrame', comparedFrames[i + 1]);
      const page = await readPpm(c.ppm(`page-${frame}`));
      const desktop = await readPpm(c.ppm(`frame-${frame}`));
      await run('convert', [c.ppm(`frame-${frame}`), path.join(c.shots, `desktop-${frame}.png`)]);
      const differing = await differingPixels(page, desktop, c.ppm(`diff-${frame}`));
      const share = differing / (page.width * page.height);
      console.log(`frame ${frame}: ${differing} pixels (${(100 * share).toFixed(3)} %) off by more than ${tolerance.channel}`);
      if (share > tolerance.share) failures.push(`frame ${frame}: ${(100 * share).toFixed(2)} % of the pixels differ`);
    }
    await c.hook('release');
    if (failures.length) {
      fail(`the page does not draw what the desktop draws (more than ${100 * tolerance.share} % off by more than ` +
        `${tolerance.channel}): ${failures.join('; ')} (diff-N.png)`);
    }
  };
}

// The window closed with keys, mouse moves, buttons and wheel turns still queued behind the
// close, twenty times: the frames after the close run without a GL context and draw nothing,
// and the program ends with 0, nothing thrown.
cases.close_with_input_queued = async (c) => {
  await c.prepare('ours');
  await c.open();
  const logo = await readFile(ourLogo);
  for (let round = 1; round <= 20; ++round) {
    await c.until(`h.runs === ${round} && h.state === 'running' && h.frames >= 2`, `run ${round} drawing`, waits.start);
    // In one task, so the program takes all of it in its next frame: Alt+F4, then the rest,
    // Alt held throughout (the program reads the modifiers as the last event left them).
    await c.page.evaluate(() => {
      const canvas = document.getElementById('helvane-canvas');
      const at = { bubbles: true, cancelable: true, altKey: true, clientX: 40, clientY: 40 };
      const key = (type, code) => canvas.dispatchEvent(new KeyboardEvent(type, { ...at, code }));
      key('keydown', 'AltLeft');
      key('keydown', 'F4');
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
    await c.until("h.state === 'ended'", `run ${round} to end after Alt+F4`, waits.close);
    await expectState(c, { exitCode: 0 });
    if (c.pageErrors.length) fail(`run ${round}: the page threw: ${c.pageErrors.join('; ')}`);
    if (round < 20) await c.drop(logo, 'logo.bmp', 'image/bmp');
  }
};

// A picture wider than the browser's largest texture: GL refuses the image, the texture stays
// without one, and the cube is white, never black; nothing on the console.
cases.oversized_logo = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  const limit = await c.page.evaluate(() => document.createElement('canvas').getContext('webgl2').getParameter(0x0D33));
  const logo = path.join(c.temp, 'wide.bmp');
  await run('convert', ['-size', `${limit + 1}x4`, 'xc:#e02020', '-type', 'truecolor', `BMP3:${logo}`]);
  console.log(`MAX_TEXTURE_SIZE ${limit}: a ${limit + 1} x 4 picture`);
  await givePicture(c, 'drop', logo, 'image/bmp');
  await expectState(c, { logo: 'as-is', box: null });
  await c.running();
  await c.waitShows('oversized', 'shows_white_cube');
  await c.waitTurning('oversized');
};

// --- the page as visitors and hosts meet it ------------------------------------------------

// The stage's notice and the controls after a failure to start: the notice says TEXT, the
// picker is off and says why, and a dropped picture is answered, not swallowed.
async function expectCannotStart(c, text) {
  await c.until("h.state === 'failed'", 'the page to say the program cannot start', waits.start);
  const shown = await c.page.evaluate(() => {
    const notice = document.getElementById('helvane-notice');
    const box = notice.getBoundingClientRect();
    return { text: notice.textContent, visible: !notice.hidden && box.width > 0, role: notice.getAttribute('role'),
      picker: document.getElementById('helvane-file').disabled, label: document.getElementById('helvane-picker-label').textContent };
  });
  if (!shown.visible || shown.role !== 'alert') fail(`no failure notice on the stage: ${JSON.stringify(shown)}`);
  if (!text.test(shown.text)) fail(`the stage says "${shown.text}", not ${text}`);
  if (!shown.picker || !/cannot/.test(shown.label)) fail(`the picker still invites pictures: ${JSON.stringify(shown)}`);
  await c.drop(Buffer.from('BM'), 'late.bmp', 'image/bmp');
  await c.page.waitForFunction(() => /late\.bmp cannot be shown/.test(document.getElementById('helvane-status').textContent),
    { timeout: waits.frames * 1000 });
  console.log(`the stage says: ${shown.text}`);
}

// Each way the program can fail to start, in one browser: what is done to a copy of the site,
// how it is opened, and what the stage says.
const startFailures = [
  // name, change to the site, server arguments, expected words
  ['wasm missing', async (dir) => removeAll(dir, /^helvane\..*\.wasm/), [], /helvane\.[0-9a-f]+\.wasm is missing on this site \(the server answered 404\)/],
  ['wasm damaged', async (dir) => overwrite(dir, /^helvane\..*\.wasm/, 'not wasm'), [], /is damaged: this browser cannot read it as WebAssembly/],
  ['script missing', async (dir) => removeAll(dir, /^helvane\..*\.js/), [], /program's script helvane\.[0-9a-f]+\.js is missing on this site \(the server answered 404\)/],
  ['script damaged', async (dir) => overwrite(dir, /^helvane\..*\.js/, 'var createHelvane = function ('), [], /program's script helvane\.[0-9a-f]+\.js did not load or is damaged/],
  ['WebAssembly refused', async () => {}, ["--csp=default-src 'self'"], /security policy does not let the browser run WebAssembly.*'wasm-unsafe-eval'/],
];

async function removeAll(dir, pattern) {
  for (const file of await readdir(dir)) if (pattern.test(file)) await rm(path.join(dir, file));
}

async function overwrite(dir, pattern, text) {
  for (const file of await readdir(dir)) if (pattern.test(file)) await rm(path.join(dir, file));
  const named = (await readFile(path.join(dir, 'index.html'), 'utf8')).match(new RegExp(pattern.source.slice(1) + '[^"]*'))[0];
  await writeFile(path.join(dir, named), text);
}

cases.start_failures = async (c) => {
  await c.prepare('ours');
  await c.launch();
  for (const [what, change, args, text] of startFailures) {
    const dir = await c.copySite(what.replaceAll(' ', '-'));
    await change(dir);
    await c.openPage(await c.serveSite(dir, args));
    console.log(`${what}:`);
    await expectCannotStart(c, text);
    // The damaged script's syntax error is the fault planted, not the page's.
    if (what === 'script damaged') c.pageErrors.length = 0;
    if (what === 'wasm missing') {
      await c.shootPage('wasm-missing');
      await c.accessible('after a failure to start');
    }
    await c.page.close();
  }
  // From the disk: the stage says to serve the folder, with the README's command.
  await c.openPage(`file://${c.dir}/index.html`);
  console.log('opened from disk:');
  await expectCannotStart(c, /opened from a file on this computer.*python3 -m http\.server 8000/);
  await c.page.close();
  // Without JavaScript: the <noscript> notice fills the stage.
  await c.openPage(await c.serveSite(), { javaScript: false, waitForPage: false });
  const words = await c.page.evaluate(() => document.getElementById('helvane-stage').innerText);
  if (!/needs JavaScript\. Turn JavaScript on/.test(words)) fail(`without JavaScript the stage says "${words}"`);
  await c.shootPage('no-javascript');
  console.log(`without JavaScript: ${words.trim()}`);
  // The browser's own complaints about the faults planted are expected here, and only those:
  // the missing files, the damaged script, the refused compile, the files a page from the
  // disk may not fetch.
  c.consoleErrors.length = 0;
  c.expectedConsole.push(
    /^console\.error: Failed to load resource: (the server responded with a status of 404|net::ERR_FAILED)/,
    /^page error: Unexpected end of input$/,
    /^console\.error: policy violation: script-src wasm-eval$/,
    /^console\.error: Access to link element resource at 'file:.* has been blocked by CORS policy/,
  );
};

// The canvas's size in CSS and device pixels, the drawing buffer's, and the page's scroll width.
async function stageSizes(c) {
  return c.page.evaluate(() => {
    const canvas = document.getElementById('helvane-canvas');
    const box = canvas.getBoundingClientRect();
    return { css: [box.width, box.height], buffer: [canvas.width, canvas.height], ratio: devicePixelRatio,
      scrollWidth: document.documentElement.scrollWidth, viewWidth: innerWidth };
  });
}

// The white cube on black in a screenshot of the canvas at device pixels: its box, and how many
// pixels its left edge takes from black to white on average (about 0 drawn at the screen's
// pixels, 2 or more for a smaller buffer stretched).
async function cubeOnStage(c, name) {
  await c.shoot(name);
  const ppm = await readFile(c.ppm(name));
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = ppm.subarray(header[0].length);
  const grey = (x, y) => { const at = (y * width + x) * 3; return (pixels[at] + pixels[at + 1] + pixels[at + 2]) / 3; };
  let [left, top, right, bottom] = [width, height, -1, -1];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (grey(x, y) > 40) { left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y); }
    }
  }
  if (right < 0) fail(`${name}: no cube on the stage`);
  let soft = 0;
  let rows = 0;
  for (let y = top + Math.floor((bottom - top) / 4); y < bottom - (bottom - top) / 4; y++) {
    let x = 0;
    while (x < width && grey(x, y) <= 24) x++;
    let run = 0;
    while (x < width && grey(x, y) < 200) { run++; x++; }
    if (x < width) { soft += run; rows++; }
  }
  return { width, height, box: { left, top, right, bottom }, edge: rows ? soft / rows : Infinity };
}

// A screen of VIEWPORT: the stage CSS_WIDTH wide at 4:3, its buffer that in device pixels, no
// sideways scrolling, and the white cube centred, whole and drawn at device pixels.
async function expectSharpStage(c, name, cssWidth) {
  const viewport = c.page.viewport();
  const expectBuffer = [Math.round(cssWidth * viewport.deviceScaleFactor), Math.round(cssWidth * 0.75 * viewport.deviceScaleFactor)];
  await c.page.waitForFunction((w, h) => {
    const canvas = document.getElementById('helvane-canvas');
    return Math.abs(canvas.width - w) <= 1 && Math.abs(canvas.height - h) <= 1;
  }, { timeout: waits.frames * 1000 }, ...expectBuffer).catch(async () => fail(`${name}: ${JSON.stringify(await stageSizes(c))}, not a ${expectBuffer.join(' x ')} buffer`));
  const frames = await c.helvane('h.frames');
  await c.until(`h.frames > ${frames + 2}`, `${name}: frames after the resize`);
  const sizes = await stageSizes(c);
  if (Math.abs(sizes.css[0] - cssWidth) > 0.5 || Math.abs(sizes.css[1] - cssWidth * 0.75) > 0.5) fail(`${name}: the stage is ${sizes.css.join(' x ')} CSS pixels, not ${cssWidth} x ${cssWidth * 0.75}`);
  if (sizes.scrollWidth > sizes.viewWidth) fail(`${name}: the page scrolls sideways (${sizes.scrollWidth} px in ${sizes.viewWidth})`);
  const cube = await cubeOnStage(c, name);
  const { left, top, right, bottom } = cube.box;
  const [centreX, centreY] = [(left + right) / 2 / cube.width, (top + bottom) / 2 / cube.height];
  console.log(`${name}: ${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor}: stage ${sizes.css.join(' x ')} CSS px, ` +
    `buffer ${sizes.buffer.join(' x ')}, screenshot ${cube.width} x ${cube.height}, cube ${left}..${right} x ${top}..${bottom}, ` +
    `centre ${centreX.toFixed(3)}, ${centreY.toFixed(3)}, edge ${cube.edge.toFixed(2)} px`);
  // The screenshot's clip rounds the stage's fractional CSS height its own way.
  if (Math.abs(cube.width - expectBuffer[0]) > 1 || Math.abs(cube.height - expectBuffer[1]) > 1) fail(`${name}: the screenshot is ${cube.width} x ${cube.height} device pixels, not ${expectBuffer.join(' x ')}`);
  // The turning cube's outline is not symmetric; a viewport left at another size is far off.
  if (Math.abs(centreX - 0.5) > 0.1 || Math.abs(centreY - 0.5) > 0.1) fail(`${name}: the cube is not centred (${centreX.toFixed(3)}, ${centreY.toFixed(3)})`);
  if (left < 2 || top < 2 || right > cube.width - 3 || bottom > cube.height - 3) fail(`${name}: the cube is cut by the stage's edge`);
  if (cube.edge > 1) fail(`${name}: the cube's edge is ${cube.edge.toFixed(2)} device pixels soft: the buffer is stretched`);
}

// A phone at ratio 3, then, while running, a desktop screen at ratio 1, then the narrowest phone.
cases.any_screen = async (c) => {
  await c.prepare(null);
  await c.launch();
  await c.openPage(await c.serveSite(), { viewport: { width: 375, height: 667, deviceScaleFactor: 3 } });
  await c.running();
  await expectSharpStage(c, 'phone', 375 - 32);
  await c.page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
  await expectSharpStage(c, 'desktop', 640);
  await c.page.setViewport({ width: 320, height: 568, deviceScaleFactor: 2 });
  await expectSharpStage(c, 'narrow', 320 - 32);
  await expectState(c, { runs: 1, box: null });
};

// What has focus: the element's id, or its tag.
async function focused(c) {
  return c.page.evaluate(() => document.activeElement.id || document.activeElement.tagName.toLowerCase());
}

// Frames stand still while paused and go on after Play.
async function expectPauseAndPlay(c) {
  const held = await c.helvane('h.frames');
  await new Promise((resolve) => setTimeout(resolve, 700));
  const after = await c.helvane('h.frames');
  if (after > held + 1) fail(`paused, the program drew ${after - held} frames`);
  await c.page.click('#helvane-pause');
  await c.until(`!h.paused && h.frames > ${after + 3}`, 'frames after Play');
}

// The running page, a box and a failure without a WCAG 2.2 A/AA violation; the canvas named
// for its picture, not focused at load, with a visible focus ring; Pause and Play; focus back
// on the picker after the box its picture brought. Then, asked for less motion, a page that
// starts still on its first frame and says how to play.
cases.accessible = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  if (await focused(c) !== 'body') fail(`${await focused(c)} has focus at load`);
  const label = await c.page.$eval('#helvane-canvas', (canvas) => `${canvas.getAttribute('role')}: ${canvas.getAttribute('aria-label')}`);
  if (!/^img: A turning cube with the picture logo\.bmp on each face$/.test(label)) fail(`the canvas is "${label}"`);
  await c.accessible('on the running page');
  await c.page.keyboard.press('Tab');
  const ring = await c.page.$eval('#helvane-canvas', (canvas) => document.activeElement === canvas &&
    getComputedStyle(canvas).outlineStyle !== 'none' && parseFloat(getComputedStyle(canvas).outlineWidth) >= 2);
  if (!ring) fail('the canvas has no visible focus ring after Tab');
  await c.page.click('#helvane-pause');
  await c.until('h.paused', 'Pause');
  if (!/^img: A still cube/.test(await c.page.$eval('#helvane-canvas', (e) => `${e.getAttribute('role')}: ${e.getAttribute('aria-label')}`))) fail('paused, the canvas still says it turns');
  await expectPauseAndPlay(c);
  const notes = path.join(c.temp, 'notes.png');
  await writeFile(notes, textLogo);
  await c.page.focus('#helvane-file');
  await givePicture(c, 'pick', notes, 'image/png');
  await c.expectBox('Error', unknownFormat);
  await c.until('h.explanation !== null', 'the explanation under the box');
  const explanation = await c.helvane('h.explanation');
  if (!/^notes\.png is not a picture this browser can read\. It is a text file, not a picture/.test(explanation)) fail(`the box explains "${explanation}"`);
  await c.shootPage('box-explained');
  await c.accessible('with the box open');
  await c.pressOk('Enter');
  if (await focused(c) !== 'helvane-file') fail(`after the box, ${await focused(c)} has focus, not the picker`);
  await c.until("h.state === 'running'", 'the white cube after the box');
  if (!/notes\.png/.test(await c.page.$eval('#helvane-canvas', (e) => e.getAttribute('aria-label')))) fail('the canvas does not name notes.png');

  await c.page.close();
  await c.openPage(c.url, { reducedMotion: true });
  await c.until('h.paused && h.frames === 1', 'a still first frame');
  await new Promise((resolve) => setTimeout(resolve, 700));
  await expectState(c, { frames: 1, paused: true });
  const said = await c.page.$eval('#helvane-status', (e) => e.textContent);
  if (!/less motion\. Press Play to turn it/.test(said)) fail(`asked for less motion, the page says "${said}"`);
  await c.waitShows('reduced-motion', 'shows_logo');
  await c.page.click('#helvane-pause');
  await c.until('!h.paused && h.frames > 5', 'frames after Play');
};

// A visitor's files in their own words under the box, an SVG rasterised, two files in one
// drop, and no request made for the pictures: they never leave the machine.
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
  const siteRequests = () => c.requests.filter((r) => r.url.startsWith(c.url)).length;
  for (const [name, bytes, text, words] of refusedPictures) {
    const from = c.requests.length;
    await c.drop(bytes, name, 'image/png');
    await c.expectBox('Error', text);
    await c.until('h.explanation !== null', `the explanation of ${name}`);
    const explanation = await c.helvane('h.explanation');
    if (!words.test(explanation)) fail(`for ${name} the page says "${explanation}", not ${words}`);
    console.log(`${name}: ${text.trim()} / ${explanation}`);
    // The first drop fetches the picture checker; no drop sends anything.
    const made = c.requests.slice(from).filter((r) => r.url.startsWith(c.url));
    const stray = made.filter((r) => r.method !== 'GET' || r.body !== null || !/\/explain\.[0-9a-f]+\.(js|wasm)$/.test(r.url));
    if (stray.length) fail(`requests after dropping ${name}: ${stray.map((r) => `${r.method} ${r.url}`).join(', ')}`);
    await c.pressOk('Escape');
  }
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="32" height="64" fill="#e00000"/></svg>';
  const before = siteRequests();
  await c.page.evaluate((svg, png) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([svg], 'drawing.svg', { type: 'image/svg+xml' }));
    transfer.items.add(new File([png], 'second.png', { type: 'image/png' }));
    document.getElementById('helvane-canvas').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, svg, 'x');
  await c.until("h.picture === 'drawing.svg' && h.state === 'running' && h.frames > 3", 'the SVG on the cube');
  await expectState(c, { logo: 'converted', box: null });
  const said = await c.page.$eval('#helvane-status', (e) => e.textContent);
  if (!/^2 files were dropped; the cube shows the first, drawing\.svg\./.test(said)) fail(`after two files the page says "${said}"`);
  if (siteRequests() !== before) fail('the SVG drop made a request');
  console.log(`two files: ${said}; no request after the drops but the picture checker's`);
};

// A picture that takes seconds to read: the page says so at once, and the cube it had turns on.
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
  await c.page.waitForFunction(() => window.helvaneTestSaid !== null, { timeout: waits.frames * 1000 });
  const said = await c.page.evaluate(() => window.helvaneTestSaid);
  console.log(`"Reading and converting big.png" ${said.at.toFixed(0)} ms after the drop (an 8000 x 8000 PNG of ${(size / 1024).toFixed(0)} KiB)`);
  if (said.runs !== 1) fail('the page said it was converting only after the new run had started');
  await c.waitShows('while-converting', 'shows_logo');
  await c.until("h.runs === 2 && h.state === 'running' && h.frames > 2", 'the big picture on the cube', waits.start);
  await expectState(c, { logo: 'converted', picture: 'big.png' });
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
  await c.until('h.contextLost === true', 'the page to see the context lost');
  const words = await c.page.$eval('#helvane-notice', (e) => (e.hidden ? '' : e.textContent));
  if (!/took back the graphics.*starts again when it gives them back/.test(words)) fail(`with the context lost the stage says "${words}"`);
  await c.shootPage('context-lost');
  await c.page.evaluate(() => window.helvaneTestLose.restoreContext());
  await c.until("h.runs === 2 && h.state === 'running' && h.frames > 2", 'a new run when the context is back', waits.start);
  await expectState(c, { logo: 'server', picture: 'logo.bmp' });
  await c.waitShows('context-back', 'shows_logo');
};

// A red 24-bit BMP with the 40-byte header (ImageMagick's limits here refuse one this wide).
function redBmp(width, height) {
  const rowBytes = (width * 3 + 3) & ~3;
  const bytes = Buffer.alloc(54 + rowBytes * height);
  bytes.write('BM', 0, 'latin1');
  bytes.writeUInt32LE(bytes.length, 2);
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(width, 18);
  bytes.writeInt32LE(height, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(24, 28);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) bytes[54 + y * rowBytes + x * 3 + 2] = 0xc0;
  return bytes;
}

// A logo.bmp the program takes but WebGL cannot hold: not black, and the page says why.
cases.texture_limit = async (c) => {
  await c.prepare(Buffer.alloc(0));
  await c.launch();
  const probe = await c.browser.newPage();
  const limit = await probe.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2') || document.createElement('canvas').getContext('webgl');
    return gl.getParameter(gl.MAX_TEXTURE_SIZE);
  });
  await probe.close();
  await writeFile(path.join(c.dir, 'logo.bmp'), redBmp(limit * 2, 4));
  await c.openPage(await c.serveSite());
  await firstRunDrawing(c, 'server');
  await c.until('h.note !== null', 'the note on a picture larger than WebGL takes');
  const note = await c.helvane('h.note');
  console.log(`MAX_TEXTURE_SIZE ${limit}, logo.bmp ${limit * 2} x 4: ${note}`);
  if (!new RegExp(`logo\\.bmp is ${limit * 2} x 4 pixels, more than this browser's graphics can hold \\(${limit} pixels`).test(note)) fail(`the page says "${note}"`);
  await c.waitShows('too-large', 'shows_white_cube');
};

// The site as a static host serves it: under the strict Content-Security-Policy without a
// console error, its icon, the wasm fetched once whatever its type, compressed copies that are
// the files, caching by name; and the bytes a visitor loads before the first frame.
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
    c.network.length = 0;
    c.requests.length = 0;
    c.consoleErrors.length = 0;
    const url = await c.serveSite(c.dir, [`--csp=${strictPolicy}`, `--wasm-type=${wasmType}`]);
    await c.openPage(url);
    await firstRunDrawing(c, 'server');
    const loaded = c.network.filter((r) => r.url.startsWith(url) && !/\/test-hooks\.js$/.test(r.url));
    const name = (r) => new URL(r.url).pathname.slice(1);
    const wasm = c.requests.filter((r) => /helvane\.[0-9a-f]+\.wasm$/.test(r.url));
    if (wasm.length !== 1) fail(`with .wasm as ${wasmType}, the wasm was requested ${wasm.length} times`);
    const warnings = c.log.filter((line) => /preload/i.test(line));
    if (c.consoleErrors.length || warnings.length) fail(`console errors under the policy: ${[...c.consoleErrors, ...warnings].join('; ')}`);
    const policy = (await c.page.evaluate(() => fetch(location.href).then((r) => r.headers.get('Content-Security-Policy'))));
    if (policy !== strictPolicy) fail(`the page was served with policy "${policy}"`);
    // The browser asks for the icon once the page has stopped loading, near the first frame.
    const isIcon = (r) => r.url.startsWith(url) && /icon\.[0-9a-f]+\.png$/.test(r.url);
    for (let waited = 0; !c.network.some(isIcon) && waited < 5000; waited += 50) await new Promise((resolve) => setTimeout(resolve, 50));
    const icon = c.network.find(isIcon);
    if (!icon || icon.status !== 200 || !/image\/png/.test(icon.headers['Content-Type'] || icon.headers['content-type'])) fail('no icon loaded');
    if (wasmType !== 'application/wasm') continue;
    let plain = 0;
    let sent = 0;
    for (const r of loaded) {
      const headers = Object.fromEntries(Object.entries(r.headers).map(([k, v]) => [k.toLowerCase(), v]));
      const hashed = /\.[0-9a-f]{12}\.[a-z]+$/.test(r.url);
      const caching = headers['cache-control'];
      if (hashed ? !/max-age=31536000, immutable/.test(caching) : caching !== 'no-cache' || !headers.etag) fail(`${name(r)} is served with Cache-Control "${caching}"`);
      if (!/^(br|gzip)$/.test(headers['content-encoding'] || '') || !/Accept-Encoding/.test(headers.vary || '')) fail(`${name(r)} is not sent compressed`);
      plain += (await readFile(path.join(c.dir, name(r) || 'index.html'))).length;
      sent += r.encodedDataLength;
      console.log(`  ${name(r) || '/'}: ${headers['content-encoding']}, ${caching}`);
    }
    console.log(`before the first frame: ${loaded.length} files, ${(plain / 1024).toFixed(1)} KiB plain, ${(sent / 1024).toFixed(1)} KiB sent compressed`);
    await c.page.close();
  }
  // As visitors get it, the page has no test hooks, and its state is for reading only.
  c.requests.length = 0;
  await c.openPage(c.url ?? await c.serveSite(), { testHooks: false });
  await firstRunDrawing(c, 'server');
  const view = await c.page.evaluate(() => {
    const h = window.helvane;
    const before = h.frames;
    Reflect.set(h, 'frames', -1);
    return { hooks: typeof window.helvaneTest, frozen: Object.isFrozen(h), written: h.frames === -1 || h.frames < before,
      methods: Object.keys(h).filter((key) => typeof h[key] === 'function') };
  });
  const hookRequests = c.requests.filter((r) => /test-hooks/.test(r.url));
  if (view.hooks !== 'undefined' || hookRequests.length) fail(`the page as shipped loads test hooks: ${JSON.stringify(view)}`);
  if (!view.frozen || view.written || view.methods.length) fail(`window.helvane is not a read-only view: ${JSON.stringify(view)}`);
};
