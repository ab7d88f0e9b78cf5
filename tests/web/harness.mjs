// The browser cases' harness: a copy of the built site in a temp folder with the case's
// logo.bmp (and the test hooks the web build makes beside the site), served by
// scripts/web/serve.mjs, which logs every request it answers, opened in one of three engines
// (scripts/web/engines.mjs), looked at by screenshots of the canvas. Pixel checks are the desktop
// end-to-end ones (tests/e2e/lib.sh and pixels.py), run on the same 640 x 480 picture, so a
// web case checks what a desktop case checks.
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { cp, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { engineMissing, launchEngine } from '../../scripts/web/engines.mjs';
import { captureConsole } from '../../scripts/web/webkit.mjs';
import { CaseFailure, fail } from './failures.mjs';

export { CaseFailure, CaseSkip, fail, skipCode } from './failures.mjs';

const run = promisify(execFile);

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const ourLogo = path.join(root, 'assets/logo.bmp');
const e2eLib = path.join(root, 'tests/e2e/lib.sh');
const pixelsPy = path.join(root, 'tests/e2e/pixels.py');
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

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

// What the cases cannot run without in ENGINE; the platform's lack of it is a skip, not a failure.
export function missingForBrowserCases(engine) {
  const missing = engineMissing(engine);
  if (missing) return missing;
  for (const name of ['puppeteer-core', 'axe-core']) {
    if (!existsSync(path.join(root, `node_modules/${name}/package.json`))) {
      return `no node_modules/${name} (npm install in ${root}, or scripts/install-deps.sh web)`;
    }
  }
  return null;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

// `node scripts/web/serve.mjs DIR --log ...ARGS` started; `address` resolves with the address it
// serves at, once it says "serving DIR at http://127.0.0.1:PORT/"; each request line after it
// goes to `take`.
function serve(dir, args, take) {
  const server = spawn(process.execPath, [path.join(root, 'scripts/web/serve.mjs'), dir, '--log', ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = new Promise((resolve, reject) => {
    let output = '';
    let said = false;
    server.stdout.setEncoding('utf8');
    server.stdout.on('data', (chunk) => {
      output += chunk;
      for (let newline = output.indexOf('\n'); newline >= 0; newline = output.indexOf('\n')) {
        const line = output.slice(0, newline);
        output = output.slice(newline + 1);
        if (said) {
          if (line.startsWith('request ')) take(JSON.parse(line.slice('request '.length)));
          continue;
        }
        said = true;
        const match = /^serving .* at (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
        if (line.startsWith(`serving ${dir} at `) && match) resolve(match[1]);
        else reject(new CaseFailure(`scripts/web/serve.mjs said "${line}", not "serving ${dir} at http://127.0.0.1:PORT/"`));
      }
    });
    server.on('exit', (code) => reject(new CaseFailure(`scripts/web/serve.mjs ended with ${code} before serving`)));
    server.on('error', reject);
  });
  return { server, address };
}

// The page's test hooks (web build: build/web/test-hooks/test-hooks.js beside build/web/site,
// window.helvaneTest), which the page loads itself when its address asks for them.
export const hooksQuery = 'helvane-test-hooks';

// One case in one engine: its site, servers, browser, page and screenshot folder
// (build/e2e-shots/web/<engine>/<case>/, beside the desktop cases' shots).
export class WebCase {
  constructor(name, site, engine) {
    this.name = name;
    this.site = site;
    this.engine = engine;
    this.shots = path.join(root, 'build/e2e-shots/web', engine, name);
    this.log = [];
    this.pageErrors = [];
    // The console lines the case expects: the page's own, and the browser's report of a file the
    // case took away; any other line fails it (run.mjs).
    this.expectedConsole = [/^console\.log: logo\.bmp: /];
    this.consoleErrors = [];
    this.servers = [];
    // Every request the case's servers answered, as serve.mjs --log tells them, with `at` (ms).
    this.served = [];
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
    // The page's test hooks, built beside the site and never part of it (openPage asks for
    // them). WebKit's WebDriver gives no console: there the page keeps its lines from the
    // hooks on.
    const hooks = path.join(this.site, '../test-hooks/test-hooks.js');
    if (!existsSync(hooks)) fail(`no ${hooks} beside the built site (cmake --build --preset web)`);
    const capture = this.engine === 'webkit' ? `(${captureConsole})();\n` : '';
    await writeFile(path.join(this.dir, 'test-hooks.js'), capture + await readFile(hooks, 'utf8'));
    const logoPath = path.join(this.dir, 'logo.bmp');
    // The browser reports the missing file the case took away.
    if (logo === null) {
      this.expectedConsole.push(/^console\.error: (Failed to load resource: the server responded with a status of 404|.*404)/);
    }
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
    const { server, address } = serve(dir, args, (request) => this.served.push({ ...request, at: Date.now() }));
    this.servers.push(server);
    return within(waits.start, 'scripts/web/serve.mjs to start', address);
  }

  // The case's browser with SETTINGS (scripts/web/engines.mjs: width, height, scale, webgl, webgl2,
  // javaScript, reducedMotion); one at a time, started again when the settings change.
  async launch(settings = {}) {
    const key = JSON.stringify(settings);
    if (this.browser && this.browserSettings === key) return;
    if (this.browser) await this.closeBrowser();
    this.browserSettings = key;
    this.launches = (this.launches || 0) + 1;
    this.browser = await launchEngine(this.engine, { profile: path.join(this.temp, `profile-${this.launches}`),
      timeout: 120, ...settings });
  }

  // The browser is closed whatever became of its page: a page that crashed or hangs fails
  // every command, and within waits.close its closing is given up on.
  async closeBrowser() {
    if (!this.browser) return;
    const { browser } = this;
    this.browser = null;
    try {
      if (this.page) await within(waits.close, 'the page to close', this.closePage());
    } finally {
      this.page = null;
      await browser.close();
    }
  }

  // A new page at URL (with the test hooks asked for, unless testHooks is false: the page as
  // visitors get it), the case's page from then on. With watchMemory the page's wasm memories
  // and canvases are watched from the start, for memory(). Waits for window.helvane unless
  // waitForPage is false.
  async openPage(url, { watchMemory = false, waitForPage = true, testHooks = true } = {}) {
    if (this.page) await this.closePage();
    this.page = await this.browser.newPage();
    this.page.onConsole((type, text) => {
      this.log.push(`console.${type}: ${text}`);
      if (type === 'error') this.consoleErrors.push(text);
    });
    this.page.onError((message) => {
      this.log.push(`page error: ${message}`);
      this.pageErrors.push(message);
    });
    const early = [reportPolicyViolations, ...(watchMemory ? [watchMemoryAndCanvases] : [])];
    let before = true;
    for (const script of early) before = (await this.page.beforeScripts(script)) && before;
    // Served, the page loads its test hooks (window.helvaneTest) when its address asks for them.
    const address = new URL(url);
    const hooks = testHooks && address.protocol === 'http:';
    if (hooks) address.search = hooksQuery;
    await this.page.goto(address.href, waits.start);
    // An engine that runs nothing before a page's scripts gets them as soon as it has loaded.
    if (!before) for (const script of early) await this.page.evaluate(script);
    if (waitForPage) {
      await this.waitFor(() => this.page.evaluate((hooks) => window.helvane !== undefined && (!hooks || window.helvaneTest !== undefined), hooks),
        (ready) => ready, hooks ? 'window.helvane and its test hooks' : 'window.helvane', waits.start);
    }
  }

  async closePage() {
    if (!this.page) return;
    await this.collectConsole();
    await this.page.close();
    this.page = null;
  }

  // The console lines an engine keeps in the page (WebKit) collected into the log.
  async collectConsole() {
    if (this.page) await within(waits.close, 'the console lines', this.page.consoleLines()).catch(() => {});
  }

  // Server (with serverArgs), browser (with SETTINGS) and the page loaded (see launch and
  // openPage).
  async open(settings = {}, { serverArgs = [], ...options } = {}) {
    this.url = await this.serveSite(this.dir, serverArgs);
    await this.launch(settings);
    await this.openPage(this.url, options);
  }

  // A blank page of the case's browser, the case's page from then on.
  async newBlankPage() {
    if (this.page) await this.closePage();
    this.page = await this.browser.newPage();
  }

  // --- the page's state and its test hooks -----------------------------------------------

  // One copy of window.helvane's fields as they are now (null before the page has made it).
  snapshot() {
    return this.page.evaluate(() => (window.helvane ? JSON.parse(JSON.stringify(window.helvane)) : null));
  }

  // The page's test hook NAME called with ARGS, and what it gives; a promise it gives is not
  // waited for (the cases wait on the page's state). Every hook the cases use goes through here.
  hook(name, ...args) {
    return this.page.evaluate((name, args) => {
      const value = window.helvaneTest[name](...args);
      return value instanceof Promise ? null : value;
    }, name, args);
  }

  // READ() again and again until TEST(its value) is true, within `seconds`; the value.
  async waitFor(read, test, what, seconds = waits.frames) {
    const started = Date.now();
    for (;;) {
      const value = await read();
      if (test(value)) return value;
      if (Date.now() - started > seconds * 1000) fail(`${what}: not within ${seconds} s (${await this.status()})`);
      await sleep(100);
    }
  }

  // Until TEST(a snapshot of window.helvane) is true; the snapshot.
  until(test, what, seconds = waits.frames) {
    return this.waitFor(() => this.snapshot(), (h) => h !== null && test(h), what, seconds);
  }

  // Until the current run has presented FRAME frames and TEST(the snapshot) holds: as long as
  // the run goes on presenting frames, however slowly a loaded machine draws them; it fails
  // once waits.frames pass without a new frame. Each look waits in the page for the next
  // frame (at most a second), not asking again and again meanwhile.
  async untilFrame(frame, test, what) {
    let last = null;
    let since = Date.now();
    for (;;) {
      const h = await this.page.evaluate((n) => Promise.race([window.helvaneTest.whenFrames(n),
        new Promise((resolve) => { setTimeout(resolve, 1000); })]).then(() => JSON.parse(JSON.stringify(window.helvane))), frame);
      if (h.frames >= frame && test(h)) return h;
      if (h.frames !== last) [last, since] = [h.frames, Date.now()];
      if (Date.now() - since > waits.frames * 1000) fail(`${what}: no new frame for ${waits.frames} s (${await this.status()})`);
    }
  }

  // Until the browser has shown N frames of its own: time for the program to have drawn, as
  // the page counts it, whether the program draws or not.
  browserFrames(n) {
    return this.page.evaluate((count) => new Promise((resolve) => {
      let seen = 0;
      const tick = () => (++seen >= count ? resolve() : requestAnimationFrame(tick));
      requestAnimationFrame(tick);
    }), n);
  }

  // The page's own account of the run, for reasons.
  async status() {
    try {
      const h = await this.snapshot();
      if (!h) return 'no window.helvane';
      return `state=${h.state} runs=${h.runs} frames=${h.frames} logo=${h.logo} box=${JSON.stringify(h.box)} ` +
        `exitCode=${h.exitCode} failure=${h.failure}`;
    } catch (error) {
      return `no page status (${error.message})`;
    }
  }

  // window.helvane's fields have these values now.
  async expectState(expected) {
    const h = await this.snapshot();
    for (const [field, value] of Object.entries(expected)) {
      if (h[field] !== value) fail(`window.helvane.${field} is ${JSON.stringify(h[field])}, not ${JSON.stringify(value)}`);
    }
  }

  // The current run 'running' with `frames` frames presented.
  running(frames = 3, seconds = waits.start) {
    return this.until((h) => h.state === 'running' && h.frames >= frames, `${frames} frames of a running program`, seconds);
  }

  // --- screenshots and the desktop's pixel checks --------------------------------------

  // The canvas as shots/NAME.png, and NAME.ppm for pixels.py; the frame count when taken.
  async shoot(name) {
    const png = path.join(this.shots, `${name}.png`);
    if (!await this.page.shootElement('#helvane-canvas', png)) fail('no #helvane-canvas on the page');
    await run('convert', [png, this.ppm(name)]);
    return (await this.snapshot()).frames;
  }

  // A screenshot of the whole page, for the record (a box, a startup failure).
  async shootPage(name) {
    await this.page.shootPage(path.join(this.shots, `${name}.png`));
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

  // Another screenshot, some frames on, until it differs from NAME: the cube turns.
  async waitTurning(name, seconds = waits.frames) {
    const started = Date.now();
    for (;;) {
      const { frames } = await this.snapshot();
      await this.until((h) => h.frames >= frames + 10, 'ten frames more', seconds);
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
    return at;
  }

  // --- the Error box --------------------------------------------------------------------

  // The box as the page shows it: open, its caption and text from the dialog itself.
  box() {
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
    const { box: told } = await this.until((h) => h.state === 'box' && h.box !== null, 'the Error box', seconds);
    const shown = await this.box();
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
    if (how === 'click') await this.page.click('#helvane-box-ok');
    else await this.page.press(how);
    await this.until((h) => h.box === null && h.state !== 'box', `the box to close after ${how}`, waits.close);
    const shown = await this.box();
    if (shown && shown.open) fail(`the dialog is still open after ${how}`);
  }

  // --- pictures dropped or picked ----------------------------------------------------------

  // FILES ({ bytes, name, type } each) dropped together on the canvas, as a visitor drags them
  // from a folder.
  async drop(...files) {
    await this.page.evaluate((files) => {
      const transfer = new DataTransfer();
      for (const { base64, name, type } of files) {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        transfer.items.add(new File([data], name, { type }));
      }
      const target = document.getElementById('helvane-canvas');
      for (const kind of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      }
    }, files.map(({ bytes, name, type }) => ({ base64: Buffer.from(bytes).toString('base64'), name, type })));
  }

  // The file at FILE chosen with the page's picker.
  async pick(file) {
    if (!await this.page.upload('#helvane-file', file)) fail('no #helvane-file picker on the page');
  }

  // --- memory ----------------------------------------------------------------------------

  // The WebAssembly memories and canvases still alive of those the page made since it was
  // watched (openPage's watchMemory), and the DOM's nodes; in Chromium, after two garbage
  // collections, also its JS heap and the bytes array buffers hold (null elsewhere: neither
  // Firefox's BiDi nor WebKit's WebDriver can collect garbage, so what is alive there is what
  // the engine has not yet collected).
  async memory() {
    const heap = await this.page.memory();
    const alive = await this.page.evaluate(() => {
      const watched = window.helvaneTestWatch;
      const memories = watched.memories.map((ref) => ref.deref()).filter(Boolean);
      return {
        wasmMemories: memories.length,
        wasmBytes: memories.reduce((sum, memory) => sum + memory.buffer.byteLength, 0),
        canvases: watched.canvases.filter((ref) => ref.deref()).length,
        canvasesMade: watched.canvases.length,
        canvasesInPage: document.getElementsByTagName('canvas').length,
        domNodes: document.getElementsByTagName('*').length,
      };
    });
    return { jsHeap: null, arrayBuffers: null, ...alive, ...(heap || {}) };
  }

  // --- accessibility -----------------------------------------------------------------------

  // axe-core (pinned in package.json) run on the page as it is now: fails on any violation of
  // a WCAG 2.0, 2.1 or 2.2 A or AA rule; WHEN names the moment in the reason.
  async accessible(when) {
    this.axeSource ??= await readFile(path.join(root, 'node_modules/axe-core/axe.min.js'), 'utf8');
    const violations = await this.page.evaluate(async (source) => {
      // axe-core's own script, run as a script of the page would (the policy's 'self' is for
      // the page's files; a test's tool is not one).
      if (!window.axe) (0, eval)(source);
      const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];
      const results = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
      return results.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(' ')).join(', ')}): ${v.help}`);
    }, this.axeSource);
    if (violations.length) fail(`WCAG violations ${when}: ${violations.join('; ')}`);
    console.log(`axe-core: no WCAG 2.2 A or AA violation ${when}`);
  }

  // --- the end ---------------------------------------------------------------------------

  async close() {
    await this.closeBrowser().catch(() => {});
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

// Runs in the page before its own scripts (or, in WebKit, once it has loaded): a policy the
// page breaks is said on the console, where the case sees it.
function reportPolicyViolations() {
  document.addEventListener('securitypolicyviolation', (event) => {
    console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
  });
}

// Runs in the page before its own scripts: weak references to every WebAssembly memory an
// instantiation makes or is given and to every canvas put in the document, so memory() can
// tell which are still alive without keeping any of them alive itself.
function watchMemoryAndCanvases() {
  if (window.helvaneTestWatch) return;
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
  for (const canvas of document.getElementsByTagName('canvas')) watched.canvases.push(new WeakRef(canvas));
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
