// The three browser engines behind one small page interface, so every case runs unchanged in
// each: Chromium and Firefox through puppeteer-core (DevTools protocol, WebDriver BiDi), WebKit
// through our own WebDriver layer (scripts/web/webkit.mjs). What an engine's automation cannot
// ask for is a launch setting here (a real device pixel ratio, less motion, WebGL or
// JavaScript off), so a case asks for it the same way in each.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { promisify } from 'node:util';

import { chromiumPath, launchChromium } from './chromium.mjs';
import { firefoxPath, launchFirefox } from './firefox.mjs';
import { WebKitSession, webkitMissing } from './webkit.mjs';

const run = promisify(execFile);

export const engineNames = ['chromium', 'firefox', 'webkit'];

// The engines HELVANE_WEB_ENGINES names (comma-separated), all three by default.
export function chosenEngines() {
  const chosen = (process.env.HELVANE_WEB_ENGINES || engineNames.join(',')).split(',').map((name) => name.trim()).filter(Boolean);
  const unknown = chosen.filter((name) => !engineNames.includes(name));
  if (unknown.length) throw new Error(`HELVANE_WEB_ENGINES names ${unknown.join(', ')}; the engines are ${engineNames.join(', ')}`);
  return chosen;
}

// Why ENGINE cannot run here, or null.
export function engineMissing(engine) {
  if (engine === 'chromium' && !existsSync(chromiumPath)) return `no Chromium at ${chromiumPath} (scripts/install-deps.sh web)`;
  if (engine === 'firefox' && !existsSync(firefoxPath)) return `no Firefox at ${firefoxPath} (scripts/install-deps.sh web installs firefox-esr)`;
  if (engine === 'webkit') return webkitMissing();
  return null;
}

// WebDriver's key codes for the named keys a case presses; any other key is its character.
const webDriverKeys = { Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', ArrowLeft: '\uE012', ArrowUp: '\uE013',
  ArrowRight: '\uE014', ArrowDown: '\uE015' };
// Chromium's names for the keys whose characters puppeteer would press on the number pad or not
// by their own key; Firefox's BiDi takes only the characters.
const chromiumKeys = { ' ': 'Space', ';': 'Semicolon', '-': 'Minus', '=': 'Equal' };
const buttonNumbers = { left: 0, middle: 1, right: 2 };

// ENGINE started with its own PROFILE folder; the viewport WIDTH x HEIGHT CSS pixels at device
// pixel ratio SCALE. Returns { engine, newPage(), close() }.
export async function launchEngine(engine, { profile, width = 800, height = 600, scale = 1, webgl = true, webgl2 = true,
  javaScript = true, reducedMotion = false, timeout = 120 }) {
  if (engine === 'webkit') {
    if (!webgl2) throw new Error('WebKitGTK has no setting for WebGL 1 without WebGL 2');
    return launchWebKit({ profile, width, height, scale, webgl, javaScript, reducedMotion, timeout });
  }
  let browser;
  if (engine === 'chromium') {
    const args = [`--window-size=${width},${height}`, `--force-device-scale-factor=${scale}`];
    if (!webgl) args.push('--disable-webgl', '--disable-3d-apis');
    if (!webgl2) args.push('--disable-webgl2');
    if (!javaScript) args.push('--blink-settings=scriptEnabled=false');
    if (reducedMotion) args.push('--force-prefers-reduced-motion');
    browser = await launchChromium({ profile, args, defaultViewport: null, protocolTimeout: timeout * 1000 });
  } else {
    const prefs = { 'layout.css.devPixelsPerPx': String(scale) };
    if (!webgl) prefs['webgl.disabled'] = true;
    if (!webgl2) prefs['webgl.enable-webgl2'] = false;
    if (!javaScript) prefs['javascript.enabled'] = false;
    if (reducedMotion) prefs['ui.prefersReducedMotion'] = 1;
    browser = await launchFirefox({ profile, prefs, defaultViewport: null, protocolTimeout: timeout * 1000 });
  }
  return {
    engine,
    async newPage() {
      const page = new PuppeteerPage(engine, await browser.newPage(), javaScript);
      await page.resize(width, height);
      return page;
    },
    close: () => closePuppeteer(browser, timeout),
  };
}

// The browser closed, or its process group (puppeteer starts it as one) killed when closing
// fails or takes longer than SECONDS: a browser whose page crashed or hangs.
async function closePuppeteer(browser, seconds) {
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(resolve, seconds * 1000); });
  await Promise.race([browser.close(), late]).catch(() => {});
  clearTimeout(timer);
  const child = browser.process();
  if (child && child.exitCode === null && child.signalCode === null) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      child.kill('SIGKILL');
    }
  }
}

// Runs in the page: its viewport's size once two frames have passed without a resize event.
function settledViewport() {
  return new Promise((resolve) => {
    let quiet = 0;
    const resized = () => { quiet = 0; };
    addEventListener('resize', resized);
    const tick = () => {
      if (++quiet < 2) return requestAnimationFrame(tick);
      removeEventListener('resize', resized);
      return resolve([innerWidth, innerHeight]);
    };
    requestAnimationFrame(tick);
  });
}

class PuppeteerPage {
  constructor(engine, page, javaScript) {
    this.engine = engine;
    this.page = page;
    this.javaScript = javaScript;
  }

  onConsole(take) {
    this.page.on('console', (message) => take(message.type(), message.text()));
  }

  onError(take) {
    this.page.on('pageerror', (error) => take(error.message));
  }

  // FN runs in every document this page loads, before the document's own scripts.
  async beforeScripts(fn) {
    await this.page.evaluateOnNewDocument(fn);
    return true;
  }

  goto(url, seconds) {
    return this.page.goto(url, { waitUntil: 'load', timeout: seconds * 1000 });
  }

  // The page loaded again, as the browser's Reload does.
  reload(seconds) {
    return this.page.reload({ waitUntil: 'load', timeout: seconds * 1000 });
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  // Nothing to collect: the console arrives as events.
  async consoleLines() {
    return [];
  }

  click(selector) {
    return this.page.click(selector);
  }

  focus(selector) {
    return this.page.focus(selector);
  }

  press(key) {
    return this.page.keyboard.press(this.engine === 'chromium' ? chromiumKeys[key] ?? key : key);
  }

  async upload(selector, file) {
    const input = await this.page.$(selector);
    if (!input) return false;
    await input.uploadFile(file);
    return true;
  }

  // Pointer and wheel input at viewport points: [{ move: [x, y] } | { click: [x, y], button } |
  // { wheel: deltaY, at: [x, y] }] in order.
  async pointer(steps) {
    const { mouse } = this.page;
    for (const step of steps) {
      if (step.move) await mouse.move(...step.move);
      else if (step.click) await mouse.click(...step.click, { button: step.button || 'left' });
      else {
        await mouse.move(...step.at);
        await mouse.wheel({ deltaY: step.wheel });
      }
    }
  }

  async shootElement(selector, file) {
    for (let tries = 1; ; tries++) {
      const element = await this.page.$(selector);
      if (!element) return false;
      // A handle kept keeps the element, and what listens to it, alive.
      try {
        await element.screenshot({ path: file });
        return true;
      } catch (error) {
        // A new run's canvas took the old one's place meanwhile: the new one is shot.
        if (tries >= 3 || !/detached|not attached/i.test(error.message)) throw error;
      } finally {
        await element.dispose().catch(() => {});
      }
    }
  }

  shootPage(file) {
    return this.page.screenshot({ path: file });
  }

  // The viewport WIDTH x HEIGHT CSS pixels, its device pixel ratio as launched.
  async resize(width, height) {
    // The window takes its size a moment after it was asked for: done once the page has it
    // and has settled there. A page without JavaScript runs no frame callbacks to tell it,
    // nor anything that follows the size.
    if (!this.javaScript) {
      if (this.engine === 'firefox') await this.page.setViewport({ width, height });
      else await this.setWindowBounds(width, height);
      return;
    }
    if (this.engine === 'firefox') {
      await this.page.setViewport({ width, height });
      await this.page.waitForFunction((w, h) => innerWidth === w && innerHeight === h, { polling: 'raf' }, width, height);
    } else {
      // Chromium's window, not an emulated viewport: the screen's own pixels stay what the page
      // sees. The viewport has about the window's width (a window is never narrower than
      // 500 px, a viewport may be; at a fractional ratio it takes whole device pixels) and the
      // height its (headless) frame leaves: the page has its size once a resize event came,
      // or at once where the window is that size already.
      await this.page.evaluate(() => {
        window.helvaneTestResized = false;
        addEventListener('resize', () => { window.helvaneTestResized = true; }, { once: true });
      });
      await this.setWindowBounds(width, height);
      await this.page.waitForFunction((w, h) => window.helvaneTestResized || (innerWidth === w && outerHeight === h),
        { polling: 'raf' }, width, height);
    }
    await this.page.evaluate(settledViewport);
  }

  async setWindowBounds(width, height) {
    const cdp = await this.page.createCDPSession();
    const { windowId } = await cdp.send('Browser.getWindowForTarget');
    await cdp.send('Browser.setWindowBounds', { windowId, bounds: { width, height } });
    await cdp.detach();
  }

  // Chromium's heap after two collections (null elsewhere: no way to collect garbage there).
  async memory() {
    if (this.engine !== 'chromium') return null;
    this.cdp ??= await this.page.createCDPSession();
    await this.cdp.send('HeapProfiler.collectGarbage');
    await this.cdp.send('HeapProfiler.collectGarbage');
    const heap = await this.cdp.send('Runtime.getHeapUsage');
    const dom = await this.cdp.send('Memory.getDOMCounters');
    return { jsHeap: heap.usedSize, arrayBuffers: heap.backingStorageSize, domNodes: dom.nodes };
  }

  close() {
    return this.page.close();
  }
}

// Runs in a WebKit page once it has loaded, or earlier from the test hooks the page loads
// before its first run (tests/web/harness.mjs): the console's lines and the errors nobody
// caught, kept for consoleLines(). What was said before is not seen.
export function captureConsole() {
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

async function launchWebKit({ profile, width, height, scale, webgl, javaScript, reducedMotion, timeout }) {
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

class WebKitPage {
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

  async memory() {
    return null;
  }

  async close() {
    await this.goto('about:blank');
  }
}

