// Steps the browser cases share: what a run shows, pictures made and given to the page, the
// stage after a failure to start, the stage's sizes on a screen.
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { fail } from './failures.mjs';
import { ourLogo, waits } from './harness.mjs';
import { cubeOnStage, readPpm } from './pixels.mjs';

const run = promisify(execFile);

// The program's texts, as tests/error_boxes_test.cpp expects them on the desktop (there as
// "caption: text" lines); the text logo is the one tests/e2e/run.sh writes.
export const textLogo = Buffer.from('This is not a picture.\nJust some text.\n');
export const cannotOpenLogo = 'Failed to open DIB file logo.bmp.\n';
export const unknownFormat = 'Unknown DIB file format.';
// The startup failures' texts (shell/render_window.cpp, as tests/startup expects them), with
// whatever the layer adds after them.
export const startupFailure =
  /^Could not (create the window|get the window's device context|set an OpenGL pixel format for the window|create the OpenGL rendering context|make the OpenGL rendering context current)\./;

// The first run drawing, with LOGO as its logo.bmp's origin, and no box.
export async function firstRunDrawing(c, logo) {
  await c.running();
  await c.expectState({ runs: 1, logo, box: null });
}

// The white cube turning and no box: what follows a missing or refused logo.
export async function whiteCubeTurning(c, shot) {
  await c.running();
  await c.waitShows(shot, 'shows_white_cube');
  await c.expectState({ state: 'running', box: null });
  await c.waitTurning(shot);
}

// Our logo made into FORMAT by ImageMagick with ARGS; the file's path.
export async function logoAs(c, format, args, name = `logo.${format}`) {
  const file = path.join(c.temp, name);
  await run('convert', [ourLogo, ...args, `${format}:${file}`]);
  return file;
}

// A WIDTH x HEIGHT BMP of one colour (RRGGBB), made by the one BMP writer (tools/bmp_fill,
// built for this machine by the web build): ImageMagick's limits here refuse one this wide.
export async function oneColourBmp(c, width, height, rgb) {
  const tool = process.env.HELVANE_BMP_FILL || path.join(c.site, '../host-tools/bmp_fill');
  const file = path.join(c.temp, `fill-${width}x${height}.bmp`);
  await run(tool, [String(width), String(height), rgb, file]).catch((error) => {
    fail(`${tool} failed (cmake --build --preset web builds it): ${(error.stderr || error.message).trim()}`);
  });
  return file;
}

// FILE as a picture the page is given ({ bytes, name, type }).
export async function pictureFile(file, type, name = path.basename(file)) {
  return { bytes: await readFile(file), name, type };
}

// FILE given to the page, dropped or picked (HOW); waits for the run it starts.
export async function givePicture(c, how, file, type) {
  const { runs } = await c.snapshot();
  if (how === 'drop') await c.drop(await pictureFile(file, type));
  else await c.pick(file);
  await c.until((h) => h.runs === runs + 1 && (h.state === 'running' || h.state === 'box'),
    `a new run after the ${how} of ${path.basename(file)}`, waits.start);
}

// What has focus: the element's id, or its tag.
export function focused(c) {
  return c.page.evaluate(() => document.activeElement.id || document.activeElement.tagName.toLowerCase());
}

// The canvas's role and name.
export function canvasLabel(c) {
  return c.page.evaluate(() => {
    const canvas = document.getElementById('helvane-canvas');
    return `${canvas.getAttribute('role')}: ${canvas.getAttribute('aria-label')}`;
  });
}

export function statusLine(c) {
  return c.page.evaluate(() => document.getElementById('helvane-status').textContent);
}

// The stage's notice and the controls after a failure to start: the notice says TEXT, the
// picker is off and says why, and a dropped picture is answered, not swallowed.
export async function expectCannotStart(c, text) {
  await c.until((h) => h.state === 'failed', 'the page to say the program cannot start', waits.start);
  const shown = await c.page.evaluate(() => {
    const notice = document.getElementById('helvane-notice');
    const box = notice.getBoundingClientRect();
    return { text: notice.textContent, visible: !notice.hidden && box.width > 0, role: notice.getAttribute('role'),
      picker: document.getElementById('helvane-file').disabled, label: document.getElementById('helvane-picker-label').textContent };
  });
  if (!shown.visible || shown.role !== 'alert') fail(`no failure notice on the stage: ${JSON.stringify(shown)}`);
  if (!text.test(shown.text)) fail(`the stage says "${shown.text}", not ${text}`);
  if (!shown.picker || !/cannot/.test(shown.label)) fail(`the picker still invites pictures: ${JSON.stringify(shown)}`);
  await c.drop({ bytes: Buffer.from('BM'), name: 'late.bmp', type: 'image/bmp' });
  await c.waitFor(() => statusLine(c), (said) => /late\.bmp cannot be shown/.test(said), 'the answer to a late drop');
  console.log(`the stage says: ${shown.text}`);
}

// The canvas's size in CSS and device pixels, the drawing buffer's, and the page's scroll width.
export function stageSizes(c) {
  return c.page.evaluate(() => {
    const canvas = document.getElementById('helvane-canvas');
    const box = canvas.getBoundingClientRect();
    return { css: [box.width, box.height], buffer: [canvas.width, canvas.height], ratio: devicePixelRatio,
      scrollWidth: document.documentElement.scrollWidth, viewWidth: innerWidth, viewHeight: innerHeight };
  });
}

// The stage at its width for the viewport (640 CSS pixels at most, 16 each side on a phone) and
// 4:3, its buffer that in device pixels, no sideways scrolling, and the white cube centred,
// whole and drawn at device pixels: NAME is the screen's name in reasons.
export async function expectSharpStage(c, name, scale) {
  const { viewWidth, viewHeight } = await stageSizes(c);
  const cssWidth = Math.min(640, viewWidth - 32);
  const expectBuffer = [Math.round(cssWidth * scale), Math.round(cssWidth * 0.75 * scale)];
  const near = (sizes) => Math.abs(sizes.buffer[0] - expectBuffer[0]) <= 1 && Math.abs(sizes.buffer[1] - expectBuffer[1]) <= 1;
  await c.waitFor(() => stageSizes(c), near, `${name}: a ${expectBuffer.join(' x ')} buffer`);
  const { frames } = await c.snapshot();
  await c.until((h) => h.frames > frames + 2, `${name}: frames after the resize`);
  const sizes = await stageSizes(c);
  if (sizes.ratio !== scale) fail(`${name}: devicePixelRatio is ${sizes.ratio}, not the ${scale} the browser was started with`);
  if (Math.abs(sizes.css[0] - cssWidth) > 0.5 || Math.abs(sizes.css[1] - cssWidth * 0.75) > 0.5) {
    fail(`${name}: the stage is ${sizes.css.join(' x ')} CSS pixels, not ${cssWidth} x ${cssWidth * 0.75}`);
  }
  if (sizes.scrollWidth > sizes.viewWidth) fail(`${name}: the page scrolls sideways (${sizes.scrollWidth} px in ${sizes.viewWidth})`);
  await c.shoot(name);
  const picture = await readPpm(c.ppm(name));
  const cube = cubeOnStage(picture);
  if (!cube) fail(`${name}: no cube on the stage`);
  const { left, top, right, bottom } = cube.box;
  const [centreX, centreY] = [(left + right) / 2 / picture.width, (top + bottom) / 2 / picture.height];
  console.log(`${name}: ${viewWidth} x ${viewHeight} at ${scale}: stage ${sizes.css.join(' x ')} CSS px, ` +
    `buffer ${sizes.buffer.join(' x ')}, screenshot ${picture.width} x ${picture.height}, cube ${left}..${right} x ${top}..${bottom}, ` +
    `centre ${centreX.toFixed(3)}, ${centreY.toFixed(3)}, edge ${cube.edge.toFixed(2)} px`);
  // The screenshot's clip rounds the stage's fractional CSS height its own way.
  if (Math.abs(picture.width - expectBuffer[0]) > 1 || Math.abs(picture.height - expectBuffer[1]) > 1) {
    fail(`${name}: the screenshot is ${picture.width} x ${picture.height} device pixels, not ${expectBuffer.join(' x ')}`);
  }
  // The turning cube's outline is not symmetric; a viewport left at another size is far off.
  if (Math.abs(centreX - 0.5) > 0.1 || Math.abs(centreY - 0.5) > 0.1) fail(`${name}: the cube is not centred (${centreX.toFixed(3)}, ${centreY.toFixed(3)})`);
  if (left < 2 || top < 2 || right > picture.width - 3 || bottom > picture.height - 3) fail(`${name}: the cube is cut by the stage's edge`);
  if (cube.edge > 1) fail(`${name}: the cube's edge is ${cube.edge.toFixed(2)} device pixels soft: the buffer is stretched`);
}

export function mib(bytes) {
  return `${(bytes / 2 ** 20).toFixed(2)} MiB`;
}

// The requests the page made itself among REQUESTS (c.served, in order). In WebKit those
// before its service worker (sw.js) is first asked for: WebKit's automation session keeps no
// HTTP cache on disk and runs the worker apart from the page, so the worker's install downloads
// again what the page had loaded; Chromium and Firefox take those from their HTTP cache, and
// every request counts.
export function pageRequests(c, requests) {
  if (c.engine !== 'webkit') return requests;
  const worker = requests.findIndex((r) => r.path === '/sw.js');
  return worker < 0 ? requests : requests.slice(0, worker);
}
