// The browser cases' harness: a copy of the built site in a temp folder with the case's
// logo.bmp, served by scripts/web/serve.mjs, opened in Debian's headless Chromium over the DevTools
// protocol (puppeteer-core from the repository's node_modules), looked at by screenshots of
// the canvas. Pixel checks are the desktop end-to-end ones (tests/e2e/lib.sh and pixels.py),
// run on the same 640 x 480 picture, so a web case checks what a desktop case checks.
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { cp, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { chromiumPath, launchChromium } from '../../scripts/web/chromium.mjs';

const run = promisify(execFile);

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const ourLogo = path.join(root, 'assets/logo.bmp');
const e2eLib = path.join(root, 'tests/e2e/lib.sh');
const pixelsPy = path.join(root, 'tests/e2e/pixels.py');
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
export const skipCode = 77;

// The one time scale (cmake/test_timing.cmake): CTest gives it to every test, and every wait
// here and CTest's timeout are that many times longer.
export const timeScale = Number(process.env.HELVANE_TIME_SCALE || 1);
if (!Number.isInteger(timeScale) || timeScale < 1) {
  console.error('HELVANE_TIME_SCALE must be a whole number from 1 up');
  process.exit(2);
}

// Waits in seconds. Long because two cores are shared by several builds; a case that passes
// goes on as soon as it sees what it waits for.
export const waits = { start: 45 * timeScale, frames: 15 * timeScale, close: 10 * timeScale };

export class CaseFailure extends Error {}

export function fail(reason) {
  throw new CaseFailure(reason);
}

// A case that cannot run here (a tool it needs is not built); run.mjs exits with skipCode.
export class CaseSkip extends Error {}

// What a case cannot run without; the platform's lack of it is a skip, not a failure.
export function missingForBrowserCases() {
  if (!existsSync(chromiumPath)) return `no Chromium at ${chromiumPath} (scripts/install-deps.sh web)`;
  for (const name of ['puppeteer-core', 'axe-core']) {
    if (!existsSync(path.join(root, `node_modules/${name}/package.json`))) {
      return `no node_modules/${name} (npm install in ${root}, or scripts/install-deps.sh web)`;
    }
  }
  return null;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves with `promise`, or fails the case after `seconds` saying what was waited for.
export async function within(seconds, what, promise) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new CaseFailure(`${what}: not within ${seconds} s`)), seconds * 1000);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// `node scripts/web/serve.mjs DIR ...ARGS` started; `address` resolves with the address it serves at,
// once it says "serving DIR at http://127.0.0.1:PORT/".
function serve(dir, args = []) {
  const server = spawn(process.execPath, [path.join(root, 'scripts/web/serve.mjs'), dir, ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = new Promise((resolve, reject) => {
    let output = '';
    const expected = `serving ${dir} at `;
    const onData = (chunk) => {
      output += chunk;
      const newline = output.indexOf('\n');
      if (newline < 0) return;
      const line = output.slice(0, newline);
      const match = /^serving .* at (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      server.stdout.off('data', onData);
      server.stdout.resume();
      if (line.startsWith(expected) && match) resolve(match[1]);
      else reject(new CaseFailure(`scripts/web/serve.mjs said "${line}", not "${expected}http://127.0.0.1:PORT/"`));
    };
    server.stdout.setEncoding('utf8');
    server.stdout.on('data', onData);
    server.on('exit', (code) => reject(new CaseFailure(`scripts/web/serve.mjs ended with ${code} before serving`)));
    server.on('error', reject);
  });
  return { server, address };
}

// One case: its site, server, browser, page and screenshot folder
// (build/e2e-shots/web/<case>/, beside the desktop cases' shots).
export class WebCase {
  constructor(name, site) {
    this.name = name;
    this.site = site;
    this.shots = path.join(root, 'build/e2e-shots/web', name);
    this.log = [];
    this.pageErrors = [];
    // The console lines the case expects: the page's own, and the browser's report of a file the
    // case took away; any other line fails it (run.mjs).
    this.expectedConsole = [/^console\.log: logo\.bmp: /];
    this.consoleErrors = [];
    this.servers = [];
    this.requests = [];
    this.network = [];
  }

  // A fresh copy of the site whose logo.bmp is `logo`: 'ours' (as built), null (none) or bytes.
  async prepare(logo) {
    if (!existsSync(path.join(this.site, 'index.html'))) {
      fail(`no built site at ${this.site} (cmake --preset web && cmake --build --preset web)`);
    }
    await rm(this.shots, { recursive: true, force: true });
    await mkdir(this.shots, { recursive: true });
    this.temp = await mkdtemp(path.join(tmpdir(), 'helvane-web-'));
    this.dir = path.join(this.temp, 'site');
    await cp(this.site, this.dir, { recursive: true });
    // The page's test hooks, built beside the site and never part of it (openPage asks for them).
    const hooks = path.join(this.site, '../test-hooks/test-hooks.js');
    if (!existsSync(hooks)) fail(`no ${hooks} beside the built site (cmake --build --preset web)`);
    await cp(hooks, path.join(this.dir, 'test-hooks.js'));
    const logoPath = path.join(this.dir, 'logo.bmp');
    // The browser reports the missing file the case took away.
    if (logo === null) this.expectedConsole.push(/^console\.error: Failed to load resource: the server responded with a status of 404/);
    if (logo === 'ours') {
      if (!existsSync(logoPath)) fail(`the built site has no logo.bmp (${this.site})`);
    } else {
      // Its compressed copies go too: the server would send them in its place.
      for (const file of [logoPath, `${logoPath}.gz`, `${logoPath}.br`]) await rm(file, { force: true });
      if (logo !== null) await writeFile(logoPath, logo);
    }
  }

  // Another copy of the built site, in the case's temp folder, as DIR/NAME.
  async copySite(name) {
    const dir = path.join(this.temp, name);
    await cp(this.dir, dir, { recursive: true });
    return dir;
  }

  // scripts/web/serve.mjs serving DIR (the case's site by default) with ARGS; its address.
  async serveSite(dir = this.dir, args = []) {
    const { server, address } = serve(dir, args);
    this.servers.push(server);
    return within(waits.start, 'scripts/web/serve.mjs to start', address);
  }

  // The browser, started once a case. Without WebGL, Chromium is started with WebGL and every
  // 3D API switched off.
  async launch({ webgl = true } = {}) {
    if (this.browser) return;
    const args = ['--window-size=800,600'];
    if (!webgl) args.push('--disable-webgl', '--disable-3d-apis');
    this.browser = await launchChromium({ profile: path.join(this.temp, 'profile'), args, protocolTimeout: 120_000 });
  }

  // A new page at URL, the case's page from then on. VIEWPORT as puppeteer's setViewport;
  // javaScript false runs none; reducedMotion asks for less motion; webgl2 false makes a
  // browser with WebGL 1 only (the WebGL 2 API taken away before the page runs); with
  // watchMemory, the page's wasm memories and canvases are watched from the start, for
  // memory(). Waits for window.helvane (and its test hooks) unless waitForPage is false.
  async openPage(url, { viewport = { width: 800, height: 600 }, javaScript = true, reducedMotion = false,
    watchMemory = false, waitForPage = true, webgl2 = true, testHooks = true } = {}) {
    this.page = await this.browser.newPage();
    this.cdp = null;
    if (!webgl2) await this.page.evaluateOnNewDocument(() => { delete window.WebGL2RenderingContext; });
    if (watchMemory) await this.page.evaluateOnNewDocument(watchMemoryAndCanvases);
    await this.page.evaluateOnNewDocument(() => {
      document.addEventListener('securitypolicyviolation', (event) => {
        console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    await this.page.setViewport(viewport);
    if (!javaScript) await this.page.setJavaScriptEnabled(false);
    if (reducedMotion) await this.page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    this.page.on('console', (message) => {
      this.log.push(`console.${message.type()}: ${message.text()}`);
      if (message.type() === 'error') this.consoleErrors.push(message.text());
    });
    this.page.on('pageerror', (error) => {
      this.log.push(`page error: ${error.message}`);
      this.pageErrors.push(error.message);
    });
    const cdp = await this.page.createCDPSession();
    await cdp.send('Network.enable');
    const byId = new Map();
    cdp.on('Network.responseReceived', ({ requestId, response }) => byId.set(requestId, {
      url: response.url, status: response.status, headers: response.headers, fromCache: response.fromDiskCache || response.fromPrefetchCache }));
    cdp.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
      const response = byId.get(requestId);
      if (response) this.network.push({ ...response, encodedDataLength, at: Date.now() });
    });
    this.page.on('request', (request) => this.requests.push({ url: request.url(), method: request.method(),
      body: request.postData() ?? null, at: Date.now() }));
    // Served, the page loads its test hooks (window.helvaneTest) when its address asks for them
    // (unless testHooks is false: the page as visitors get it).
    const hooks = testHooks && url.startsWith('http');
    const address = hooks ? `${url}${url.includes('?') ? '&' : '?'}helvane-test-hooks` : url;
    await this.page.goto(address, { waitUntil: 'load', timeout: waits.start * 1000 });
    if (waitForPage) {
      await this.page.waitForFunction((hooks) => window.helvane !== undefined && (!hooks || window.helvaneTest !== undefined),
        { timeout: waits.start * 1000 }, hooks);
    }
  }

  // Server, browser and the page loaded (see launch and openPage).
  async open({ webgl = true, ...options } = {}) {
    this.url = await this.serveSite();
    await this.launch({ webgl });
    await this.openPage(this.url, options);
  }

  // The value of an expression over window.helvane (`h`), e.g. 'h.state'.
  async helvane(expression) {
    return this.page.evaluate(`(h => (${expression}))(window.helvane)`);
  }

  // The page's test hook NAME (window.helvaneTest) called with ARGS; its value, or null for a
  // promise, which is not waited for (wait with until()).
  async hook(name, ...args) {
    return this.page.evaluate((name, args) => {
      const value = window.helvaneTest[name](...args);
      return value instanceof Promise ? null : value;
    }, name, args);
  }

  // Until the expression over window.helvane (`h`) is true, within `seconds`.
  async until(expression, what, seconds = waits.frames) {
    const started = Date.now();
    for (;;) {
      if (await this.helvane(expression)) return;
      if (Date.now() - started > seconds * 1000) {
        const status = await this.status();
        fail(`${what}: not within ${seconds} s (${status})`);
      }
      await sleep(100);
    }
  }

  // The page's own account of the run, for reasons.
  async status() {
    try {
      return await this.helvane(
        "`state=${h.state} runs=${h.runs} frames=${h.frames} logo=${h.logo} box=${JSON.stringify(h.box)} " +
          'exitCode=${h.exitCode} failure=${h.failure}`',
      );
    } catch (error) {
      return `no page status (${error.message})`;
    }
  }

  // The current run 'running' with `n` frames presented.
  async running(frames = 3, seconds = waits.start) {
    await this.until(`h.state === 'running' && h.frames >= ${frames}`, `${frames} frames of a running program`, seconds);
  }

  // --- screenshots and the desktop's pixel checks --------------------------------------

  // The canvas as shots/NAME.png, and NAME.ppm for pixels.py; the frame count when taken.
  async shoot(name) {
    const canvas = await this.page.$('#helvane-canvas');
    if (!canvas) fail('no #helvane-canvas on the page');
    const png = path.join(this.shots, `${name}.png`);
    // A handle kept keeps the canvas, whose listeners keep the run's module, alive.
    try {
      await canvas.screenshot({ path: png });
    } finally {
      await canvas.dispose();
    }
    await run('convert', [png, path.join(this.shots, `${name}.ppm`)]);
    return this.helvane('h.frames');
  }

  // A screenshot of the whole page, for the record (a box, a startup failure).
  async shootPage(name) {
    await this.page.screenshot({ path: path.join(this.shots, `${name}.png`) });
  }

  // CHECK (shows_logo, shows_white_cube from tests/e2e/lib.sh) on shots/NAME.ppm: null when
  // it passes, else its reason.
  async check(check, name) {
    const script = 'source "$1" && shots=$2 && "$3" "$4" && exit 0; echo "$reason"; exit 1';
    try {
      await run('bash', ['-c', script, 'check', e2eLib, this.shots, check, name]);
      return null;
    } catch (error) {
      return (error.stdout || error.message).trim();
    }
  }

  // Screenshots until CHECK passes: the first frames may not be on the screen yet.
  async waitShows(name, check, seconds = waits.frames) {
    const started = Date.now();
    for (;;) {
      await this.shoot(name);
      const reason = await this.check(check, name);
      if (reason === null) return;
      if (Date.now() - started > seconds * 1000) fail(`${reason} (for ${seconds} s)`);
      await sleep(250);
    }
  }

  // Another screenshot until it differs from NAME: the cube turns.
  async waitTurning(name, seconds = waits.frames) {
    const started = Date.now();
    for (;;) {
      await sleep(250);
      await this.shoot(`${name}-later`);
      const { stdout } = await run(python, [pixelsPy, 'changed', this.ppm(name), this.ppm(`${name}-later`)]);
      if (Number(stdout) >= 200) return;
      if (Date.now() - started > seconds * 1000) fail(`the picture did not change in ${seconds} s: the cube does not turn`);
    }
  }

  ppm(name) {
    return path.join(this.shots, `${name}.ppm`);
  }

  // The logo stands upright on the cube: red left of yellow and above blue, green right of
  // blue and below yellow. Holds while the cube has turned less than 90 degrees about X (its
  // first 180 frames), where the front and top faces both show the logo upright.
  async upright(name) {
    const frames = await this.shoot(name);
    if (frames > 150) fail(`${name}: taken at frame ${frames}, too late to judge the logo's orientation`);
    const { stdout } = await run(python, [pixelsPy, 'centres', this.ppm(name)]);
    const at = Object.fromEntries(
      stdout.trim().split(/\s+/).map((field) => {
        const [colour, where] = field.split('=');
        return [colour, where === '-' ? null : where.split(',').map(Number)];
      }),
    );
    const missing = Object.keys(at).filter((colour) => at[colour] === null);
    if (missing.length) fail(`${name}: no ${missing.join(', ')} on the cube (${stdout.trim()})`);
    const margin = 10;
    const [x, y] = [0, 1];
    const rules = [
      ['red left of yellow', at.red[x] + margin < at.yellow[x]],
      ['blue left of green', at.blue[x] + margin < at.green[x]],
      ['red above blue', at.red[y] + margin < at.blue[y]],
      ['yellow above green', at.yellow[y] + margin < at.green[y]],
    ];
    const broken = rules.filter(([, holds]) => !holds).map(([rule]) => rule);
    if (broken.length) fail(`${name}: the logo is not upright: not ${broken.join(', not ')} (${stdout.trim()})`);
  }

  // --- the Error box --------------------------------------------------------------------

  // The box as the page shows it: open, its caption and text from the dialog itself.
  async box() {
    return this.page.evaluate(() => {
      const dialog = document.getElementById('helvane-box');
      if (!dialog) return null;
      const caption = dialog.querySelector('.caption');
      const text = dialog.querySelector('.text');
      const shown = dialog.getBoundingClientRect();
      return {
        open: dialog.open,
        modal: dialog.matches(':modal'),
        visible: shown.width > 0 && shown.height > 0,
        caption: caption ? caption.textContent : null,
        text: text ? text.textContent : null,
      };
    });
  }

  // Waits for the box and checks it says CAPTION and TEXT, in the dialog and in window.helvane.
  async expectBox(caption, text, seconds = waits.start) {
    await this.until("h.state === 'box' && h.box !== null", 'the Error box', seconds);
    const shown = await this.box();
    const told = await this.helvane('h.box');
    console.log(`the box: ${JSON.stringify(shown)}`);
    if (!shown || !shown.open || !shown.modal || !shown.visible) {
      fail(`the dialog is not shown as a modal box: ${JSON.stringify(shown)}`);
    }
    const expected = { caption, text };
    for (const [where, box] of [['the dialog', shown], ['window.helvane.box', told]]) {
      for (const field of ['caption', 'text']) {
        if (!matches(box[field], expected[field])) {
          fail(`${where} has ${field} ${JSON.stringify(box[field])}, not ${describe(expected[field])}`);
        }
      }
    }
    return told;
  }

  // The box's OK pressed by HOW ('click', 'Enter' or 'Escape'); the box must go.
  async pressOk(how) {
    if (how === 'click') {
      await this.page.click('#helvane-box-ok');
    } else {
      await this.page.keyboard.press(how);
    }
    await this.until("h.box === null && h.state !== 'box'", `the box to close after ${how}`, waits.close);
    const shown = await this.box();
    if (shown && shown.open) fail(`the dialog is still open after ${how}`);
  }

  // --- pictures dropped or picked ----------------------------------------------------------

  // BYTES dropped on the canvas as a file called NAME, as a visitor drags one from a folder.
  async drop(bytes, name, type) {
    await this.page.evaluate(
      (base64, name, type) => {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([data], name, { type }));
        const target = document.getElementById('helvane-canvas');
        for (const kind of ['dragenter', 'dragover', 'drop']) {
          target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
        }
      },
      Buffer.from(bytes).toString('base64'),
      name,
      type,
    );
  }

  // The file at FILE chosen with the page's picker.
  async pick(file) {
    const input = await this.page.$('#helvane-file');
    if (!input) fail('no #helvane-file picker on the page');
    await input.uploadFile(file);
  }

  // --- memory ----------------------------------------------------------------------------

  // After a garbage collection: the JS heap in use, the bytes held by array buffers outside
  // it (pictures, wasm memories), the WebAssembly memories and canvases
  // still alive of those the page ever made (watched since open({ watchMemory: true })), and
  // the DOM's nodes.
  async memory() {
    this.cdp ??= await this.page.createCDPSession();
    // Twice: what a first collection finds unreachable may be freed by the second.
    await this.cdp.send('HeapProfiler.collectGarbage');
    await this.cdp.send('HeapProfiler.collectGarbage');
    const heap = await this.cdp.send('Runtime.getHeapUsage');
    const dom = await this.cdp.send('Memory.getDOMCounters');
    const alive = await this.page.evaluate(() => {
      const watched = window.helvaneTestWatch;
      const memories = watched.memories.map((ref) => ref.deref()).filter(Boolean);
      return {
        wasmMemories: memories.length,
        wasmBytes: memories.reduce((sum, memory) => sum + memory.buffer.byteLength, 0),
        canvases: watched.canvases.filter((ref) => ref.deref()).length,
        canvasesMade: watched.canvases.length,
      };
    });
    return { jsHeap: heap.usedSize, arrayBuffers: heap.backingStorageSize, domNodes: dom.nodes, ...alive };
  }

  // --- accessibility -----------------------------------------------------------------------

  // axe-core (pinned in package.json) run on the page as it is now: fails on any violation of
  // a WCAG 2.0, 2.1 or 2.2 A or AA rule; WHEN names the moment in the reason.
  async accessible(when) {
    this.axeSource ??= await readFile(path.join(root, 'node_modules/axe-core/axe.min.js'), 'utf8');
    await this.page.evaluate(this.axeSource);
    const violations = await this.page.evaluate(async () => {
      const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];
      const results = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
      return results.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(' ')).join(', ')}): ${v.help}`);
    });
    if (violations.length) fail(`WCAG violations ${when}: ${violations.join('; ')}`);
    console.log(`axe-core: no WCAG 2.2 A or AA violation ${when}`);
  }

  // --- the end ---------------------------------------------------------------------------

  async close() {
    if (this.browser) await this.browser.close().catch(() => this.browser.process()?.kill('SIGKILL'));
    for (const server of this.servers) {
      if (server.exitCode !== null) continue;
      const ended = new Promise((resolve) => server.once('exit', resolve));
      server.kill('SIGTERM');
      await within(waits.close, 'scripts/web/serve.mjs to end on SIGTERM', ended).catch(() => server.kill('SIGKILL'));
    }
    if (this.temp) await rm(this.temp, { recursive: true, force: true });
    // Only the PNGs stay; pixels.py's copies go.
    for (const file of await readdir(this.shots).catch(() => [])) {
      if (file.endsWith('.ppm')) await rm(path.join(this.shots, file), { force: true });
    }
  }
}

// Runs in the page before its own scripts: weak references to every WebAssembly memory an
// instantiation makes or is given and to every canvas put in the document, so memory() can
// tell which are still alive without keeping any of them alive itself.
function watchMemoryAndCanvases() {
  const watched = { memories: [], canvases: [] };
  window.helvaneTestWatch = watched;
  const watchMemories = (values) => {
    for (const value of values) {
      if (value instanceof WebAssembly.Memory) watched.memories.push(new WeakRef(value));
    }
  };
  for (const name of ['instantiate', 'instantiateStreaming']) {
    const original = WebAssembly[name];
    WebAssembly[name] = function (source, imports) {
      for (const space of Object.values(imports || {})) watchMemories(Object.values(space || {}));
      return original.apply(this, arguments).then((result) => {
        const instance = result instanceof WebAssembly.Instance ? result : result.instance;
        watchMemories(Object.values(instance.exports));
        return result;
      });
    };
  }
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node instanceof HTMLCanvasElement) watched.canvases.push(new WeakRef(node));
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

// An expected value is a string (exactly) or a RegExp.
function matches(actual, expected) {
  return expected instanceof RegExp ? typeof actual === 'string' && expected.test(actual) : actual === expected;
}

function describe(expected) {
  return expected instanceof RegExp ? `matching ${expected}` : JSON.stringify(expected);
}
