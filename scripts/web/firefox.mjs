// Debian's Firefox ESR, headless, as the page's tests and benchmark start it, driven by
// puppeteer-core over WebDriver BiDi (no geckodriver). Its WebGL 2 in a headless browser needs
// both MOZ_WEBGL_FORCE_EGL and webgl.force-enabled; `prefs` add to those (a device pixel
// ratio, less motion, WebGL or JavaScript off), as WebDriver BiDi cannot ask for them. Its page
// for the tests (scripts/web/engines.mjs) is below.
import { existsSync } from 'node:fs';

import { PuppeteerPage, puppeteerBrowser } from './puppeteer_page.mjs';
import { settledViewport } from './viewport.mjs';

export const firefoxPath = '/usr/bin/firefox-esr';

const basePrefs = {
  'webgl.force-enabled': true,
  // This machine's closed network: nothing fetched for the browser itself.
  'app.update.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
};

export async function launchFirefox({ profile, prefs = {}, args = [], ...options }) {
  const { default: puppeteer } = await import('puppeteer-core');
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    userDataDir: profile,
    env: { ...process.env, HOME: profile, MOZ_WEBGL_FORCE_EGL: '1' },
    extraPrefsFirefox: { ...basePrefs, ...prefs },
    args,
    ...options,
  });
}

export function firefoxMissing() {
  return existsSync(firefoxPath) ? null : `no Firefox at ${firefoxPath} (scripts/install-deps.sh web installs firefox-esr)`;
}

// The settings engines.mjs names, as Firefox's prefs.
export async function launchFirefoxPages({ profile, width, height, scale, webgl, webgl2, javaScript, reducedMotion, timeout }) {
  const prefs = { 'layout.css.devPixelsPerPx': String(scale) };
  if (!webgl) prefs['webgl.disabled'] = true;
  if (!webgl2) prefs['webgl.enable-webgl2'] = false;
  if (!javaScript) prefs['javascript.enabled'] = false;
  if (reducedMotion) prefs['ui.prefersReducedMotion'] = 1;
  const browser = await launchFirefox({ profile, prefs, defaultViewport: null, protocolTimeout: timeout * 1000 });
  return puppeteerBrowser('firefox', browser, { width, height, timeout }, (page) => new FirefoxPage(page, javaScript));
}

// BiDi takes the keys' characters as they are.
export class FirefoxPage extends PuppeteerPage {
  engine = 'firefox';

  // The viewport set, done once the page has that size and has settled there. A page without
  // JavaScript runs no frame callbacks to tell it, nor anything that follows the size.
  async resize(width, height) {
    await this.page.setViewport({ width, height });
    if (!this.javaScript) return;
    await this.page.waitForFunction((w, h) => innerWidth === w && innerHeight === h, { polling: 'raf' }, width, height);
    await this.page.evaluate(settledViewport);
  }
}
