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
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';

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

