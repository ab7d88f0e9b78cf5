import { existsSync } from 'node:fs';

import { PuppeteerPage, puppeteerBrowser } from './puppeteer_page.mjs';
import { settledViewport } from './viewport.mjs';

// Debian's Chromium, headless, as the page's tests, its pictures (scripts/web-shots.mjs) and its
// benchmark start it: one list of flags, and its page for the tests (scripts/web/engines.mjs). As root it needs --no-sandbox; this machine's closed
// network refuses what Chromium would fetch for itself; WebGL is drawn in software.
export const chromiumPath = '/usr/bin/chromium';

const flags = [
  '--no-sandbox',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
];

// A headless Chromium with its own profile folder; `args` adds flags, `options` goes to
// puppeteer's launch as it is.
export async function launchChromium({ profile, args = [], ...options }) {
  const { default: puppeteer } = await import('puppeteer-core');
  return puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: profile,
    args: [...flags, ...args],
    ...options,
  });
}

export function chromiumMissing() {
  return existsSync(chromiumPath) ? null : `no Chromium at ${chromiumPath} (scripts/install-deps.sh web)`;
}

// The settings engines.mjs names, as Chromium's flags.
export async function launchChromiumPages({ profile, width, height, scale, webgl, webgl2, javaScript, reducedMotion, timeout }) {
  const args = [`--window-size=${width},${height}`, `--force-device-scale-factor=${scale}`];
  if (!webgl) args.push('--disable-webgl', '--disable-3d-apis');
  if (!webgl2) args.push('--disable-webgl2');
  if (!javaScript) args.push('--blink-settings=scriptEnabled=false');
  if (reducedMotion) args.push('--force-prefers-reduced-motion');
  const browser = await launchChromium({ profile, args, defaultViewport: null, protocolTimeout: timeout * 1000 });
  return puppeteerBrowser('chromium', browser, { width, height, timeout }, (page) => new ChromiumPage(page, javaScript));
}

// Chromium's names for the keys whose characters puppeteer would press on the number pad or not
// by their own key.
const chromiumKeys = { ' ': 'Space', ';': 'Semicolon', '-': 'Minus', '=': 'Equal' };

export class ChromiumPage extends PuppeteerPage {
  engine = 'chromium';

  press(key) {
    return super.press(chromiumKeys[key] ?? key);
  }

  // Chromium's window, not an emulated viewport: the screen's own pixels stay what the page
  // sees. The viewport has about the window's width (a window is never narrower than 500 px, a
  // viewport may be; at a fractional ratio it takes whole device pixels) and the height its
  // (headless) frame leaves: the page has its size once a resize event came, or at once where
  // the window is that size already. The window takes its size a moment after it was asked for:
  // done once the page has it and has settled there. A page without JavaScript runs no frame
  // callbacks to tell it, nor anything that follows the size.
  async resize(width, height) {
    if (!this.javaScript) {
      await this.setWindowBounds(width, height);
      return;
    }
    await this.page.evaluate(() => {
      window.helvaneTestResized = false;
      addEventListener('resize', () => { window.helvaneTestResized = true; }, { once: true });
    });
    await this.setWindowBounds(width, height);
    await this.page.waitForFunction((w, h) => window.helvaneTestResized || (innerWidth === w && outerHeight === h),
      { polling: 'raf' }, width, height);
    await this.page.evaluate(settledViewport);
  }

  async setWindowBounds(width, height) {
    const cdp = await this.page.createCDPSession();
    const { windowId } = await cdp.send('Browser.getWindowForTarget');
    await cdp.send('Browser.setWindowBounds', { windowId, bounds: { width, height } });
    await cdp.detach();
  }

  // The page's web app manifest as Chromium read it: its address, what it said of it (errors
  // and warnings) and whether it found one.
  async appManifest() {
    const cdp = await this.page.createCDPSession();
    try {
      const { url, errors, data } = await cdp.send('Page.getAppManifest');
      return { url, errors: errors.map((e) => `${e.critical ? 'critical: ' : ''}${e.message}`), read: Boolean(data) };
    } finally {
      await cdp.detach();
    }
  }

  // The heap after two collections.
  async memory() {
    this.cdp ??= await this.page.createCDPSession();
    await this.cdp.send('HeapProfiler.collectGarbage');
    await this.cdp.send('HeapProfiler.collectGarbage');
    const heap = await this.cdp.send('Runtime.getHeapUsage');
    const dom = await this.cdp.send('Memory.getDOMCounters');
    return { jsHeap: heap.usedSize, arrayBuffers: heap.backingStorageSize, domNodes: dom.nodes };
  }
}
