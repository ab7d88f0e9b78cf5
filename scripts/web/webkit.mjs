// WebKit as the page's tests and benchmark drive it: Debian's WebKitWebDriver starting its
// MiniBrowser on an X display, spoken to over W3C WebDriver's HTTP protocol by the few calls
// below. A layer of our own rather than a client from npm: the tests need a dozen commands,
// each with a timeout (a session asked for without a display never answers), and a driver
// that is started, watched and ended with its browser; node's fetch does all of it offline
// and adds no package to pin.
//
// Launch settings stand in for what WebDriver classic cannot ask for: GDK_SCALE is the
// screen's device pixel ratio, GTK's gtk-enable-animations=0 (a settings.ini under the
// profile's XDG_CONFIG_HOME) asks pages for less motion, MiniBrowser's --enable-webgl and
// --enable-javascript switch those off. Each session gets a virtual X display of its own, whether
// or not DISPLAY is set: one large enough for a window at a device pixel ratio of 3, where the
// window alone has the keyboard's focus (GTK's :focus needs it) and no other test's windows.
// Its page for the tests (scripts/web/engines.mjs) is below the session.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';

import { settledViewport } from './viewport.mjs';

const run = promisify(execFile);

export const webkitDriverPath = '/usr/bin/WebKitWebDriver';
export const miniBrowserPath = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The driver listens on this machine's loopback only, on a port nobody else holds.
const loopback = '127.0.0.1';

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, loopback, () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A process started in a group of its own, so ending the group ends what it started too
// (the driver's MiniBrowser outlives the driver otherwise).
function startGroup(command, args, env) {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderrText = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => { child.stderrText = (child.stderrText + text).slice(-4000); });
  return child;
}

function endGroup(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

// A virtual X display: Xvfb picks a free number and says it on a pipe once it takes clients.
async function startDisplay(seconds) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '4096x3072x24', '-nolisten', 'tcp'],
    { detached: true, stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve, reject) => {
    let said = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb gave no display in ${seconds} s`)), seconds * 1000);
    xvfb.stdio[3].setEncoding('utf8');
    xvfb.stdio[3].on('data', (text) => {
      said += text;
      if (said.includes('\n')) { clearTimeout(timer); resolve(said.trim()); }
    });
    xvfb.on('error', (error) => { clearTimeout(timer); reject(error); });
    xvfb.on('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb ended with ${code}`)); });
  });
  return { process: xvfb, display: `:${number}` };
}

export class WebDriverError extends Error {}

// One WebDriver session on its own driver and browser.
export class WebKitSession {
  // options: profile (a folder of its own), scale (GDK_SCALE), reducedMotion, webgl,
  // javaScript, timeout (seconds for each request).
  static async start({ profile, scale = 1, reducedMotion = false, webgl = true, javaScript = true, timeout = 60 }) {
    const session = new WebKitSession(timeout);
    try {
      await session.begin({ profile, scale, reducedMotion, webgl, javaScript });
    } catch (error) {
      await session.end();
      throw error;
    }
    return session;
  }

  constructor(timeout) {
    this.timeout = timeout;
  }

  async begin({ profile, scale, reducedMotion, webgl, javaScript }) {
    const config = path.join(profile, 'config');
    mkdirSync(path.join(config, 'gtk-3.0'), { recursive: true });
    writeFileSync(path.join(config, 'gtk-3.0/settings.ini'),
      `[Settings]\ngtk-enable-animations=${reducedMotion ? 0 : 1}\n`);
    const env = { ...process.env, HOME: profile, XDG_CONFIG_HOME: config, XDG_CACHE_HOME: path.join(profile, 'cache'),
      XDG_DATA_HOME: path.join(profile, 'data'), GDK_SCALE: String(scale), GDK_DPI_SCALE: '1', NO_AT_BRIDGE: '1' };
    this.xvfb = await startDisplay(this.timeout);
    env.DISPLAY = this.xvfb.display;
    const port = await freePort();
    this.base = `http://${loopback}:${port}`;
    this.driver = startGroup(webkitDriverPath, [`--port=${port}`, `--host=${loopback}`], env);
    const started = Date.now();
    for (;;) {
      try {
        const status = await this.request('GET', '/status', undefined, 2);
        if (status && status.ready !== false) break;
      } catch (error) {
        if (this.driver.exitCode !== null) throw new WebDriverError(`WebKitWebDriver ended: ${this.driver.stderrText.trim()}`);
        if (Date.now() - started > this.timeout * 1000) throw new WebDriverError(`WebKitWebDriver did not answer in ${this.timeout} s`);
      }
      await sleep(100);
    }
    const args = ['--automation', `--enable-webgl=${webgl}`, `--enable-javascript=${javaScript}`];
    const { sessionId } = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: miniBrowserPath, args } } },
    });
    this.id = sessionId;
    // Without a window manager no window has the keyboard's focus, and a page without it
    // matches no :focus; xdotool gives it to the browser's window.
    const display = { ...process.env, DISPLAY: env.DISPLAY };
    const xdotool = (...args) => new Promise((resolve, reject) => {
      execFile('xdotool', args, { env: display, timeout: this.timeout * 1000 }, (error, stdout) => (error ? reject(error) : resolve(stdout)));
    });
    const [window] = (await xdotool('search', '--sync', '--onlyvisible', '--class', 'MiniBrowser')).trim().split('\n');
    await xdotool('windowfocus', '--sync', window);
  }

  // One WebDriver command; its value, or a WebDriverError with the driver's message.
  async request(method, route, body, seconds = this.timeout) {
    const response = await fetch(this.base + route, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(seconds * 1000),
    }).catch((error) => {
      throw new WebDriverError(`WebDriver ${method} ${route}: ${error.name === 'TimeoutError' ? `no answer in ${seconds} s` : error.message}`);
    });
    const text = await response.text();
    let value;
    try {
      ({ value } = JSON.parse(text));
    } catch {
      throw new WebDriverError(`WebDriver ${method} ${route}: ${response.status} ${text.slice(0, 200)}`);
    }
    if (!response.ok || (value && value.error)) {
      throw new WebDriverError(`WebDriver ${method} ${route}: ${value?.error}: ${value?.message ?? text.slice(0, 200)}`);
    }
    return value;
  }

  command(method, route, body) {
    return this.request(method, `/session/${this.id}${route}`, body);
  }

  // The element SELECTOR names (its WebDriver reference), or null.
  async find(selector) {
    try {
      const found = await this.command('POST', '/element', { using: 'css selector', value: selector });
      return Object.values(found)[0];
    } catch (error) {
      if (/no such element/.test(error.message)) return null;
      throw error;
    }
  }

  async end() {
    if (this.id) await this.request('DELETE', `/session/${this.id}`, undefined, 10).catch(() => {});
    this.id = null;
    endGroup(this.driver);
    if (this.xvfb) endGroup(this.xvfb.process);
  }
}

export function webkitMissing() {
  for (const tool of [webkitDriverPath, miniBrowserPath]) {
    if (!existsSync(tool)) return `no ${tool} (scripts/install-deps.sh web installs webkit2gtk-driver)`;
  }
  return null;
}

// WebDriver's key codes for the named keys a case presses; any other key is its character.
const webDriverKeys = { Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', ArrowLeft: '\uE012', ArrowUp: '\uE013',
  ArrowRight: '\uE014', ArrowDown: '\uE015' };
const buttonNumbers = { left: 0, middle: 1, right: 2 };

// Runs in a WebKit page once it has loaded, or earlier where the page runs it itself (the
// page's consoleScript: the browser cases put it first in the page's test hooks, which the page
// loads before its first run): the console's lines and the errors nobody caught, kept for
// consoleLines(). What was said before is not seen.
function captureConsole() {
  if (window.helvaneTestConsole) return;
  const lines = [];
  window.helvaneTestConsole = lines;
  for (const type of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[type];
    console[type] = function (...args) {
      lines.push({ type: type === 'warn' ? 'warn' : type, text: args.map(String).join(' ') });
      return original.apply(this, args);
    };
  }
  window.addEventListener('error', (event) => lines.push({ type: 'pageerror', text: event.message }));
  window.addEventListener('unhandledrejection', (event) => lines.push({ type: 'pageerror', text: String(event.reason) }));
}

// The settings engines.mjs names, as the session's launch settings.
export async function launchWebKitPages({ profile, width, height, scale, webgl, webgl2, javaScript, reducedMotion, timeout }) {
  if (!webgl2) throw new Error('WebKitGTK has no setting for WebGL 1 without WebGL 2');
  if (!Number.isInteger(scale)) throw new Error(`WebKit takes a whole device pixel ratio (GDK_SCALE), not ${scale}`);
  const session = await WebKitSession.start({ profile, scale, reducedMotion, webgl, javaScript, timeout });
  await session.command('POST', '/timeouts', { script: timeout * 1000, pageLoad: timeout * 1000, implicit: 0 });
  let page = null;
  return {
    engine: 'webkit',
    // One window a session: a new page is that window, blank, at the case's size.
    async newPage() {
      page = new WebKitPage(session);
      await page.goto('about:blank');
      await page.resize(width, height);
      return page;
    },
    close: () => session.end(),
  };
}

export class WebKitPage {
  // WebDriver classic gives no console.
  static consoleScript = captureConsole;

  engine = 'webkit';

  constructor(session) {
    this.session = session;
    this.takeConsole = () => {};
    this.takeError = () => {};
  }

  onConsole(take) {
    this.takeConsole = take;
  }

  onError(take) {
    this.takeError = take;
  }

  // WebDriver classic runs nothing before a document's scripts.
  async beforeScripts() {
    return false;
  }

  async goto(url) {
    await this.session.command('POST', '/url', { url });
    if (url !== 'about:blank') await this.evaluate(captureConsole).catch(() => {});
  }

  async reload() {
    await this.session.command('POST', '/refresh', {});
    await this.evaluate(captureConsole).catch(() => {});
  }

  // FN(...ARGS) in the page, awaited there; its value as JSON gives it.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, ${JSON.stringify(args)}))
        .then((value) => done({ value: value === undefined ? null : value }), (error) => done({ error: String(error && error.stack || error) }));`;
    const result = await this.session.command('POST', '/execute/async', { script, args: [] });
    if (result.error !== undefined) throw new Error(`in the page: ${result.error}`);
    return result.value;
  }

  // The lines captureConsole kept since the last call, handed to onConsole and onError.
  async consoleLines() {
    const lines = await this.evaluate(() => (window.helvaneTestConsole ? window.helvaneTestConsole.splice(0) : []));
    for (const { type, text } of lines) {
      if (type === 'pageerror') this.takeError(text);
      else this.takeConsole(type, text);
    }
  }

  async element(selector) {
    const found = await this.session.find(selector);
    if (!found) throw new Error(`no ${selector} on the page`);
    return found;
  }

  async click(selector) {
    await this.session.command('POST', `/element/${await this.element(selector)}/click`, {});
  }

  async focus(selector) {
    await this.evaluate((s) => document.querySelector(s).focus(), selector);
  }

  async press(key) {
    const value = webDriverKeys[key] ?? key;
    await this.session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard',
      actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }] });
  }

  async upload(selector, file) {
    const input = await this.session.find(selector);
    if (!input) return false;
    await this.session.command('POST', `/element/${input}/value`, { text: file });
    return true;
  }

  async pointer(steps) {
    const mouse = [];
    const wheel = [];
    for (const step of steps) {
      if (step.move) {
        mouse.push({ type: 'pointerMove', origin: 'viewport', x: Math.round(step.move[0]), y: Math.round(step.move[1]), duration: 0 });
        wheel.push({ type: 'pause', duration: 0 });
      } else if (step.click) {
        const button = buttonNumbers[step.button || 'left'];
        mouse.push({ type: 'pointerMove', origin: 'viewport', x: Math.round(step.click[0]), y: Math.round(step.click[1]), duration: 0 },
          { type: 'pointerDown', button }, { type: 'pointerUp', button });
        wheel.push({ type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 });
      } else {
        mouse.push({ type: 'pause', duration: 0 });
        const [x, y] = step.at.map(Math.round);
        wheel.push({ type: 'scroll', origin: 'viewport', x, y, deltaX: 0, deltaY: step.wheel, duration: 0 });
      }
    }
    await this.session.command('POST', '/actions', { actions: [
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: mouse },
      { type: 'wheel', id: 'wheel', actions: wheel },
    ] });
    await this.session.command('DELETE', '/actions');
  }

  // Cut from a screenshot of the viewport: WebKit's own element screenshot of a WebGL canvas
  // at a device pixel ratio above 1 shows the canvas's picture squeezed into a few rows.
  async shootElement(selector, file) {
    const rect = await this.evaluate((s) => {
      const element = document.querySelector(s);
      if (!element) return null;
      const box = element.getBoundingClientRect();
      return [box.left, box.top, box.width, box.height].map((value) => Math.round(value * devicePixelRatio));
    }, selector);
    if (!rect) return false;
    await this.shootPage(file);
    const [left, top, width, height] = rect;
    await run('convert', [file, '-crop', `${width}x${height}+${left}+${top}`, '+repage', file]);
    return true;
  }

  async shootPage(file) {
    await writeFile(file, Buffer.from(await this.session.command('GET', '/screenshot'), 'base64'));
  }

  // The window made as large as a viewport of WIDTH x HEIGHT needs: MiniBrowser's toolbar
  // takes some of the window, and its window is never narrower than the toolbar.
  // The page's size is read once it has settled (two frames of the page without a resize
  // event), so a window still taking its size is not measured halfway.
  async resize(width, height) {
    let rect = await this.session.command('POST', '/window/rect', { width, height });
    let inner;
    for (let tries = 0; ; tries++) {
      inner = await this.evaluate(settledViewport);
      if ((inner[0] === width && inner[1] === height) || tries === 2) break;
      rect = await this.session.command('POST', '/window/rect', { width: rect.width + width - inner[0], height: rect.height + height - inner[1] });
    }
  }

  // WebDriver asks nothing of a page's manifest.
  async appManifest() {
    return null;
  }

  async memory() {
    return null;
  }

  async close() {
    await this.goto('about:blank');
  }
}

