// The browser cases: the page as a visitor meets it, checked by screenshots of its canvas
// with the desktop end-to-end cases' pixel checks. Each entry of `cases` is one CTest test
// (tests/web/CMakeLists.txt lists them with `run.mjs --list`).
import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { desktopFrames, differingPixels, readPpm, tolerance } from './frames.mjs';
import { fail, ourLogo, timeScale, waits } from './harness.mjs';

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
cases.input_changes_nothing = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  await c.waitShows('input-before', 'shows_logo');
  const canvas = await c.page.$('#helvane-canvas');
  const { x, y } = await canvas.boundingBox();
  const { mouse, keyboard } = c.page;
  await mouse.click(x + 320, y + 240);
  for (const key of ['Escape', 'a', 'q', 'x', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Enter', 'Space', 'Escape']) {
    await keyboard.press(key);
  }
  await mouse.move(x + 100, y + 100);
  await mouse.click(x + 100, y + 100);
  await mouse.click(x + 400, y + 300, { button: 'right' });
  await mouse.click(x + 400, y + 300, { button: 'middle' });
  await mouse.wheel({ deltaY: 300 });
  await mouse.wheel({ deltaY: -300 });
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

// No WebGL in the browser: the program's startup box, never a blank page; OK ends the run
// with the desktop's exit code for a program that cannot start.
cases.no_webgl = async (c) => {
  await c.prepare('ours');
  await c.open({ webgl: false });
  await c.expectBox('Error', startupFailure);
  await c.shootPage('no-webgl-box');
  await c.pressOk('click');
  await c.until("h.state === 'ended'", 'the run to end after OK', waits.close);
  await expectState(c, { exitCode: 1, runs: 1 });
};

// Twenty pictures dropped in a row, our BMP as it is and as a PNG to convert in turn: each
// run shows the logo, and nothing of the runs before stays in memory.
cases.twenty_drops = async (c) => {
  await c.prepare('ours');
  await c.open({ watchMemory: true });
  await firstRunDrawing(c, 'server');
  const pictures = [
    [await readFile(ourLogo), 'logo.bmp', 'image/bmp', 'as-is'],
    [await readFile(await logoAs(c, 'png', [])), 'logo.png', 'image/png', 'converted'],
  ];
  const figures = [['before', await c.memory()]];
  for (let drop = 1; drop <= 20; ++drop) {
    const [bytes, name, type, logo] = pictures[drop % 2 ? 0 : 1];
    await c.drop(bytes, name, type);
    await c.until(`h.runs === ${drop + 1} && h.state === 'running' && h.frames >= 1`, `run ${drop + 1} after drop ${drop}`, waits.start);
    await expectState(c, { logo, box: null });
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
  ['same_frames_odd_sides', [ourLogo, '-resize', '200x120!']],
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
    await c.helvane(`(h.holdAtFrame(${comparedFrames[0]}), 0)`);
    await givePicture(c, 'drop', logo, 'image/bmp');
    await expectState(c, { logo: 'as-is', box: null });
    const failures = [];
    for (const [i, frame] of comparedFrames.entries()) {
      await c.until(`h.runs === 2 && h.frames === ${frame}`, `frame ${frame} held`, 60 * timeScale);
      await c.shoot(`page-${frame}`);
      // On to the next frame, held there in turn.
      if (i + 1 < comparedFrames.length) await c.helvane(`(h.holdAtFrame(${comparedFrames[i + 1]}), 0)`);
      const page = await readPpm(c.ppm(`page-${frame}`));
      const desktop = await readPpm(c.ppm(`frame-${frame}`));
      await run('convert', [c.ppm(`frame-${frame}`), path.join(c.shots, `desktop-${frame}.png`)]);
      const differing = await differingPixels(page, desktop, c.ppm(`diff-${frame}`));
      const share = differing / (page.width * page.height);
      console.log(`frame ${frame}: ${differing} pixels (${(100 * share).toFixed(3)} %) off by more than ${tolerance.channel}`);
      if (share > tolerance.share) failures.push(`frame ${frame}: ${(100 * share).toFixed(2)} % of the pixels differ`);
    }
    await c.helvane('h.release()');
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
      const key = (type, keyCode) => {
        const event = new KeyboardEvent(type, at);
        Object.defineProperty(event, 'keyCode', { get: () => keyCode });
        canvas.dispatchEvent(event);
      };
      key('keydown', 18);
      key('keydown', 115);
      for (let i = 0; i < 5; i++) {
        key('keyup', 115);
        key('keydown', 65 + i);
        key('keyup', 65 + i);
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
