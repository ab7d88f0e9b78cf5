// The cube element (<helvane-cube>, page/element/) on a host's page, in each engine: the
// element's script, wasm and logo served by one server with CORS, the host's page by another
// (another origin) under a strict policy; each element's frames against the desktop's, its box,
// laziness, stillness, its keys and wheel left to the host, and twenty elements added and
// removed. The host's page and a watcher of the host's own (host/watch.js) are the test's.
import { execFile } from 'node:child_process';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { cases } from './cases.mjs';
import { hooksFor } from './console.mjs';
import { fail } from './failures.mjs';
import { desktopFrames, tolerance } from './frames.mjs';
import { waits } from './harness.mjs';
import { differingPixels, meanDifference, readPpm } from './pixels.mjs';
import { logoAs, mib, textLogo, unknownFormat } from './steps.mjs';

const run = promisify(execFile);

// Runs in the host's page before the element's script: counts the wasm compiled, keeps weak
// references to every WebAssembly memory and WebGL context made, and records the elements'
// load and error events (which do not bubble: taken as they pass the document).
const watchScript = `(${() => {
  const watched = { compiles: [], memories: [], canvases: [], contexts: [], events: [], wheels: [] };
  window.helvaneTestWatch = watched;
  const compileStreaming = WebAssembly.compileStreaming;
  WebAssembly.compileStreaming = function (source) {
    Promise.resolve(source).then((response) => watched.compiles.push(response.url));
    return compileStreaming.apply(this, arguments);
  };
  const compile = WebAssembly.compile;
  WebAssembly.compile = function () {
    watched.compiles.push('bytes');
    return compile.apply(this, arguments);
  };
  const instantiate = WebAssembly.instantiate;
  const keep = (values) => {
    for (const value of values) if (value instanceof WebAssembly.Memory) watched.memories.push(new WeakRef(value));
  };
  WebAssembly.instantiate = function (source, imports) {
    for (const space of Object.values(imports || {})) keep(Object.values(space || {}));
    return instantiate.apply(this, arguments).then((result) => {
      keep(Object.values((result instanceof WebAssembly.Instance ? result : result.instance).exports));
      return result;
    });
  };
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type) {
    const context = getContext.apply(this, arguments);
    if (context && /webgl/.test(type) && !watched.canvases.some((ref) => ref.deref() === this)) {
      watched.canvases.push(new WeakRef(this));
      watched.contexts.push(new WeakRef(context));
    }
    return context;
  };
  // Where each wheel turn went, and whether anything kept it from scrolling the page.
  document.addEventListener('wheel', (event) => {
    watched.wheels.push({ target: event.target.localName, prevented: event.defaultPrevented });
  }, { passive: true });
  for (const type of ['load', 'error']) {
    document.addEventListener(type, (event) => {
      if (event.target.localName !== 'helvane-cube') return;
      watched.events.push({ id: event.target.id, type, detail: event.detail === undefined ? null : event.detail });
    }, true);
  }
}})();\n`;

// The host's files: its page (BODY inside, the element's SCRIPT named), style and watcher.
async function hostSite(c, name, script, body, css = '') {
  const dir = path.join(c.temp, name);
  await mkdir(dir, { recursive: true });
  // Where the engine gives no console, the page keeps its lines from here on (as the page's
  // test hooks do).
  await writeFile(path.join(dir, 'watch.js'), hooksFor(c.engine, watchScript));
  await writeFile(path.join(dir, 'host.css'), `body { margin: 8px; font: 15px sans-serif; } ${css}`);
  await writeFile(path.join(dir, 'index.html'), `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>A host's page</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="host.css">
<script src="watch.js"></script>
<script src="${script}" defer></script>
</head>
<body>
<main>
<h1>A host's page</h1>
${body}
</main>
</body>
</html>
`);
  return dir;
}

// The element's script in the built site, by its hashed name.
async function elementScript(c) {
  const names = (await readdir(c.dir)).filter((file) => /^helvane-cube\.[0-9a-f]{12}\.js$/.test(file));
  if (names.length !== 1) fail(`the site has ${names.length} cube element scripts: ${names.join(' ')}`);
  return names[0];
}

// What the page and its elements show of themselves now.
function elements(c) {
  return c.page.evaluate(() => Array.from(document.querySelectorAll('helvane-cube'), (element) => {
    const canvas = element.shadowRoot.querySelector('canvas');
    const notice = element.shadowRoot.querySelector('.notice');
    const box = element.getBoundingClientRect();
    return {
      id: element.id, paused: element.paused, state: element.helvane ? JSON.parse(JSON.stringify(element.helvane)) : null,
      css: [box.width, box.height], ratio: window.devicePixelRatio,
      canvas: canvas && { width: canvas.width, height: canvas.height, role: canvas.getAttribute('role'),
        label: canvas.getAttribute('aria-label'), tabIndex: canvas.getAttribute('tabindex') },
      notice: notice && !notice.hidden ? notice.textContent : null,
      tabIndex: element.getAttribute('tabindex'),
    };
  }));
}

async function element(c, id) {
  const found = (await elements(c)).find((each) => each.id === id);
  if (!found) fail(`no <helvane-cube id="${id}"> on the host's page`);
  return found;
}

function events(c) {
  return c.page.evaluate(() => window.helvaneTestWatch.events.slice());
}

// Until element ID has had an event of TYPE; the event.
async function untilEvent(c, id, type, seconds = waits.start) {
  const list = await c.waitFor(() => events(c), (all) => all.some((e) => e.id === id && e.type === type),
    `a ${type} event of #${id}`, seconds);
  return list.find((e) => e.id === id && e.type === type);
}

// Element ID (at 640 x 480 device pixels) held at its frame, compared with the desktop's frame
// of LOGO with that number, as the page's frames are (frames.mjs).
async function sameAsDesktop(c, id, logo) {
  const { state: { frames } } = await element(c, id);
  const shot = `${id}-${frames}`;
  await desktopFrames(logo, c.shots, [frames]);
  const png = path.join(c.shots, `${shot}.png`);
  if (!await c.page.shootElement(`#${id}`, png)) fail(`no #${id} to shoot`);
  await run('convert', [png, c.ppm(shot)]);
  const after = await element(c, id);
  if (after.state.frames !== frames) fail(`#${id} went on from frame ${frames} to ${after.state.frames} while held`);
  const [shown, desktop] = [await readPpm(c.ppm(shot)), await readPpm(c.ppm(`frame-${frames}`))];
  const differing = await differingPixels(shown, desktop, tolerance.channel, c.ppm(`${shot}-diff`));
  await run('convert', [c.ppm(`${shot}-diff`), path.join(c.shots, `${shot}-diff.png`)]);
  const share = differing / (shown.width * shown.height);
  const means = meanDifference(shown, desktop, tolerance);
  const levels = means.map((m) => m.toFixed(2)).join('/');
  console.log(`#${id} frame ${frames}: ${(100 * share).toFixed(3)} % of the pixels off, mean R/G/B ${levels}`);
  if (share > tolerance.share || Math.max(...means) > tolerance.mean) {
    fail(`#${id} at frame ${frames} is not the desktop's frame: ${(100 * share).toFixed(2)} % off, mean ${levels} (${shot}-diff.png)`);
  }
  return frames;
}

// Until element ID is held: its frame count the same over some browser frames; fails after
// waits.frames of frames drawn.
async function held(c, id) {
  const started = Date.now();
  for (;;) {
    const before = (await element(c, id)).state.frames;
    await c.browserFrames(10);
    const after = (await element(c, id)).state.frames;
    if (after === before) return after;
    if (Date.now() - started > waits.frames * 1000) fail(`#${id} still drew frames after ${waits.frames} s (frame ${after})`);
  }
}

// The host of another origin: its policy lets in the cube's origin for the script and what it
// fetches (and WebAssembly), nothing else of anyone's.
function hostPolicy(cube) {
  const origin = new URL(cube).origin;
  return `default-src 'self'; script-src 'self' ${origin} 'wasm-unsafe-eval'; connect-src 'self' ${origin}; ` +
    "style-src 'self'; img-src 'self' blob: data:";
}

// Four elements on a host's page of another origin under its strict policy: a BMP as it is
// (held from its first frame by `paused`, then let go and held again: both frames the
// desktop's), a PNG converted, a text file refused (the program's box and the checker's words
// inside the element), and one without src, lazy, below the fold: nothing of it fetched until
// it is scrolled to. Keys and the wheel stay the host's; one compile for all.
cases.element_host = async (c) => {
  await c.prepare('ours');
  const quadrants = path.join(c.temp, 'quadrants.bmp');
  await run('convert', ['-size', '128x128', 'xc:#e02020', 'xc:#f0e000', '+append', '(', '-size', '128x128',
    'xc:#2040e0', 'xc:#20c040', '+append', ')', '-append', '-type', 'truecolor', `BMP3:${quadrants}`]);
  const cube = await c.serveSite(c.dir, ['--cors']);
  const script = await elementScript(c);
  const host = await hostSite(c, 'host', new URL(script, cube).href, `
<helvane-cube id="still" src="quadrants.bmp" alt="Four colours, turning" paused></helvane-cube>
<helvane-cube id="converted" src="logo.png" alt="Our logo, turning"></helvane-cube>
<helvane-cube id="refused" src="words.bmp" alt="A picture the program refuses"></helvane-cube>
<div class="gap"></div>
<helvane-cube id="lazy" loading="lazy" alt="Our logo, further down"></helvane-cube>`,
  '#still { width: 640px; height: 480px; } .gap { height: 3000px; }');
  await run('cp', [quadrants, path.join(host, 'quadrants.bmp')]);
  await run('cp', [await logoAs(c, 'png', []), path.join(host, 'logo.png')]);
  await writeFile(path.join(host, 'words.bmp'), textLogo);
  const policy = hostPolicy(cube);
  const url = await c.serveSite(host, [`--csp=${policy}`]);
  if (new URL(url).origin === new URL(cube).origin) fail('the host and the cube share an origin');
  await c.launch();
  await c.openPage(url, { testHooks: false, waitForPage: false });

  await untilEvent(c, 'still', 'load');
  await untilEvent(c, 'converted', 'load');
  const refusal = await untilEvent(c, 'refused', 'error');
  if (!refusal.detail || !refusal.detail.startsWith(unknownFormat) || !/words\.bmp is not a picture/.test(refusal.detail)) {
    fail(`#refused's error says ${JSON.stringify(refusal.detail)}`);
  }
  const refused = await element(c, 'refused');
  if (refused.state.state !== 'box' || !refused.notice || !refused.notice.includes(unknownFormat) || !refused.notice.includes('Error')) {
    fail(`#refused shows ${JSON.stringify(refused.notice)} in state ${refused.state.state}`);
  }
  await c.shootPage('host');

  // The held BMP: the desktop's first frame; let go and held again, the desktop's frame there.
  if (await held(c, 'still') !== 1) fail('#still, paused, went past its first frame');
  await sameAsDesktop(c, 'still', quadrants);
  await c.page.evaluate(() => { document.getElementById('still').paused = false; });
  await c.waitFor(() => element(c, 'still'), (e) => e.state.frames >= 40, '#still turning once let go');
  await c.page.evaluate(() => { document.getElementById('still').paused = true; });
  await held(c, 'still');
  await sameAsDesktop(c, 'still', quadrants);

  const shown = await elements(c);
  for (const e of shown.filter((each) => each.id !== 'lazy')) {
    const want = [Math.round(e.css[0] * e.ratio), Math.round(e.css[1] * e.ratio)];
    if (!e.canvas || e.canvas.width !== want[0] || e.canvas.height !== want[1]) {
      fail(`#${e.id}'s canvas is ${e.canvas && `${e.canvas.width} x ${e.canvas.height}`}, not ${want.join(' x ')}`);
    }
    if (e.canvas.role !== 'img' || e.canvas.label === null || e.canvas.tabIndex !== null || e.tabIndex !== null) {
      fail(`#${e.id}'s canvas: ${JSON.stringify(e.canvas)}, the element's tabindex ${e.tabIndex}`);
    }
  }
  const labels = Object.fromEntries(shown.map((e) => [e.id, e.canvas && e.canvas.label]));
  if (labels.converted !== 'Our logo, turning' || labels.still !== 'Four colours, turning') fail(`the canvases are named ${JSON.stringify(labels)}`);
  const defaultSize = shown.find((e) => e.id === 'converted').css;
  if (defaultSize[0] !== 300 || defaultSize[1] !== 150) fail(`an element without a size is ${defaultSize.join(' x ')}, not 300 x 150`);
  const converted = await element(c, 'converted');
  if (converted.state.logo !== 'converted') fail(`logo.png went to the program ${converted.state.logo}`);

  // Nothing of the lazy one yet; the others' files once each.
  const lazyEarly = c.served.filter((r) => r.path === '/logo.bmp');
  if (lazyEarly.length || (await element(c, 'lazy')).state !== null) fail(`the lazy element started before it was near the viewport (${lazyEarly.length} logo.bmp requests)`);
  const wasm = c.served.filter((r) => /^\/helvane\.[0-9a-f]{12}\.wasm$/.test(r.path));
  const compiles = await c.page.evaluate(() => window.helvaneTestWatch.compiles.filter((u) => /\/helvane\.[0-9a-f]{12}\.wasm$|^bytes$/.test(u)));
  if (wasm.length !== 1 || compiles.length !== 1) fail(`the program's wasm was fetched ${wasm.length} and compiled ${compiles.length} times for three elements`);

  // Keys and the wheel are the host's: Tab never enters an element, Space and the wheel scroll
  // the page, and no element changes.
  const before = await elements(c);
  // A click on an element leaves the keys with the host's page.
  await c.page.pointer([{ click: [320, 300] }]);
  for (const key of [' ', 'Enter', 'p', 'ArrowDown']) await c.page.press(key);
  const scrolled = await c.waitFor(() => c.page.evaluate(() => window.scrollY), (y) => y > 0, 'Space to scroll the page', waits.close).catch(() => 0);
  for (let i = 0; i < 4; i++) await c.page.press('Tab');
  const focus = await c.page.evaluate(() => ({
    active: document.activeElement && document.activeElement.localName,
    inside: Array.from(document.querySelectorAll('helvane-cube')).some((e) => e.shadowRoot.activeElement !== null),
  }));
  if (focus.active === 'helvane-cube' || focus.inside) fail(`an element took the focus: ${JSON.stringify(focus)}`);
  if (scrolled <= 0) fail('Space and the down arrow after a click on an element did not scroll the host\'s page');
  await c.page.evaluate(() => window.scrollTo(0, 0));
  await c.page.pointer([{ at: [320, 300], wheel: 200 }]);
  const wheels = await c.waitFor(() => c.page.evaluate(() => window.helvaneTestWatch.wheels.slice()), (w) => w.length > 0,
    'the wheel turned over #still', waits.close);
  if (!wheels.some((w) => w.target === 'helvane-cube') || wheels.some((w) => w.prevented)) fail(`the wheel over an element: ${JSON.stringify(wheels)}`);
  // WebKitWebDriver's wheel reaches the page's listeners without scrolling any page.
  const wheeled = await c.waitFor(() => c.page.evaluate(() => window.scrollY), (y) => y > 0, 'the wheel over #still to scroll the page', waits.close).catch(() => 0);
  if (wheeled <= 0 && c.engine !== 'webkit') fail('the wheel over an element did not scroll the host\'s page');
  const after = await elements(c);
  for (const [i, e] of after.entries()) {
    if (e.paused !== before[i].paused) fail(`keys changed #${e.id}: paused ${before[i].paused} → ${e.paused}`);
  }
  if (after[0].state.frames !== before[0].state.frames) fail(`keys let #still go on: frames ${before[0].state.frames} → ${after[0].state.frames}`);

  // Scrolled to: the lazy one fetches and starts; the ones now off screen stand still.
  await c.page.evaluate(() => document.getElementById('lazy').scrollIntoView());
  await untilEvent(c, 'lazy', 'load');
  const logos = c.served.filter((r) => r.path === '/logo.bmp');
  if (logos.length !== 1 || logos[0].status !== 200) fail(`logo.bmp asked for ${logos.length} times once scrolled to`);
  const offScreen = await held(c, 'converted');
  await c.browserFrames(30);
  if ((await element(c, 'converted')).state.frames !== offScreen) fail('#converted drew frames while off screen');
  const lazy = await element(c, 'lazy');
  if (lazy.state.logo !== 'server' || lazy.canvas.label !== 'Our logo, further down') fail(`the lazy element: ${JSON.stringify(lazy)}`);
  const { frames: lazyFrames } = lazy.state;
  await c.waitFor(() => element(c, 'lazy'), (e) => e.state.frames > lazyFrames + 5, 'the lazy element turning');
  const served = c.served.find((r) => r.path === '/index.html');
  if (!served || served.csp !== policy) fail(`the host's page was served with policy ${served && served.csp}`);
};

// The npm folder the web build writes beside the site: its package.json exports the site's
// element script, byte for byte, with its types, and lists every file it has.
async function npmFolder(c, script) {
  const folder = path.join(c.site, '../npm/helvane-cube');
  const manifest = JSON.parse(await readFile(path.join(folder, 'package.json'), 'utf8').catch(() => fail(`no ${folder}/package.json`)));
  const main = manifest.exports?.['.']?.default;
  if (main !== `./${script}` || manifest.exports['.'].types !== './helvane-cube.d.ts' || !/^\d+\.\d+\.\d+$/.test(manifest.version)) {
    fail(`the npm folder's package.json: ${JSON.stringify(manifest)}`);
  }
  if (!(await readFile(path.join(folder, script))).equals(await readFile(path.join(c.site, script)))) fail(`the npm folder's ${script} is not the site's`);
  const types = await readFile(path.join(folder, 'helvane-cube.d.ts'), 'utf8');
  for (const name of ['src', 'alt', 'paused', 'loading', 'load', 'error']) if (!new RegExp(`\\b${name}\\b`).test(types)) fail(`helvane-cube.d.ts has no ${name}`);
  const files = (await readdir(folder)).filter((file) => file !== 'package.json').sort();
  if (JSON.stringify(files) !== JSON.stringify([...manifest.files].sort())) fail(`the npm folder has ${files.join(' ')}, its package.json lists ${manifest.files.join(' ')}`);
}

// The same origin under the page's own strict policy, less motion asked for and a device
// pixel ratio of 2: the cube still at its first frame, its canvas at twice its CSS size, and a
// new size drawn though it stays still. The npm folder holds the site's element.
cases.element_still = async (c) => {
  await c.prepare('ours');
  const script = await elementScript(c);
  await npmFolder(c, script);
  await hostSite(c, 'site/host', `../${script}`, '<helvane-cube id="cube"></helvane-cube>');
  const url = await c.serveSite(c.dir, ['--csp']);
  await c.launch({ reducedMotion: true, scale: 2 });
  await c.openPage(new URL('host/', url).href, { testHooks: false, waitForPage: false });
  await untilEvent(c, 'cube', 'load');
  await c.browserFrames(30);
  await c.page.evaluate(() => { document.getElementById('cube').paused = false; });
  await c.browserFrames(30);
  const cube = await element(c, 'cube');
  if (cube.state.frames !== 1 || !cube.state.paused) fail(`with less motion asked for, the cube drew ${cube.state.frames} frames`);
  if (cube.ratio !== 2 || cube.canvas.width !== 600 || cube.canvas.height !== 300) {
    fail(`at ratio ${cube.ratio} the canvas is ${cube.canvas.width} x ${cube.canvas.height}, not 600 x 300`);
  }
  if (!/^A still cube/.test(cube.canvas.label)) fail(`the still cube is called ${JSON.stringify(cube.canvas.label)}`);
  await c.page.evaluate(() => { document.getElementById('cube').style.width = '400px'; });
  const resized = await c.waitFor(() => element(c, 'cube'), (e) => e.canvas.width === 800, 'the still cube at its new size', waits.close);
  await c.browserFrames(20);
  const still = await element(c, 'cube');
  if (still.state.frames > resized.state.frames + 1 || still.state.frames > 3) fail(`the resized still cube went on to frame ${still.state.frames}`);
};

// Twenty elements added and removed beside one that stays: each removed one's WebGL context is
// given back at once (in every engine: browsers keep some 16 alive), its wasm memory goes
// (Chromium, after a garbage collection), and the program is compiled once.
cases.element_cycles = async (c) => {
  await c.prepare('ours');
  const script = await elementScript(c);
  await hostSite(c, 'site/host', `../${script}`, '<helvane-cube id="stays"></helvane-cube>');
  await run('cp', [await logoAs(c, 'png', []), path.join(c.dir, 'host/logo.png')]);
  const url = await c.serveSite(c.dir, ['--csp']);
  await c.launch();
  await c.openPage(new URL('host/', url).href, { testHooks: false, waitForPage: false });
  await untilEvent(c, 'stays', 'load');
  const figures = [];
  for (let cycle = 1; cycle <= 20; cycle++) {
    const id = `cycle-${cycle}`;
    await c.page.evaluate((id, src) => {
      const cube = document.createElement('helvane-cube');
      cube.id = id;
      if (src) cube.src = src;
      document.querySelector('main').append(cube);
    }, id, cycle % 2 ? 'logo.png' : null);
    await untilEvent(c, id, 'load');
    const lost = await c.page.evaluate(async (id) => {
      const cube = document.getElementById(id);
      const canvas = cube.shadowRoot.querySelector('canvas');
      const context = window.helvaneTestWatch.contexts[window.helvaneTestWatch.canvases.findIndex((ref) => ref.deref() === canvas)];
      cube.remove();
      const gl = context && context.deref();
      for (let waited = 0; gl && !gl.isContextLost() && waited < 8000; waited += 100) await new Promise((resolve) => { setTimeout(resolve, 100); });
      return gl ? gl.isContextLost() : null;
    }, id);
    if (lost !== true) fail(`cycle ${cycle}: the removed element's WebGL context was ${lost === null ? 'not found' : 'not given back'}`);
    if (cycle === 2 || cycle === 20) figures.push(await c.memory());
  }
  const [warm, last] = figures;
  const live = await c.page.evaluate(() => window.helvaneTestWatch.contexts.filter((ref) => ref.deref() && !ref.deref().isContextLost()).length);
  const compiles = await c.page.evaluate(() => window.helvaneTestWatch.compiles.filter((u) => /\/helvane\.[0-9a-f]{12}\.wasm$|^bytes$/.test(u)).length);
  const heap = last.jsHeap === null ? '' : `JS heap ${mib(warm.jsHeap)} → ${mib(last.jsHeap)}, `;
  console.log(`after cycle 2 and 20: ${heap}wasm memories ${warm.wasmMemories} → ${last.wasmMemories} (${mib(last.wasmBytes)}), ` +
    `live WebGL contexts ${live}, the program compiled ${compiles} times`);
  if (live !== 1) fail(`${live} live WebGL contexts after 20 cycles, not the one that stays`);
  if (compiles !== 1) fail(`the program was compiled ${compiles} times for 21 elements`);
  if (last.jsHeap !== null) {
    // Left behind, each element keeps its wasm memory (16 MiB or more) and its picture.
    if (last.wasmMemories > 3) fail(`${last.wasmMemories} wasm memories alive after 20 cycles`);
    if (last.jsHeap > warm.jsHeap + 2 * 2 ** 20) fail(`the JS heap grew from ${mib(warm.jsHeap)} to ${mib(last.jsHeap)} in 18 cycles`);
  }
};
