// The case's browser and its one page: an engine of scripts/web/engines.mjs started with the
// case's settings (started again when they change), its page opened at an address with the test
// hooks asked for, and the browser closed whatever became of its page.
import { existsSync } from 'node:fs';
import path from 'node:path';

import { engineMissing, launchEngine } from '../../scripts/web/engines.mjs';
import { waitFor } from './expect.mjs';
import { root } from './project.mjs';
import { hooksQuery, status } from './state.mjs';
import { waits, within } from './waits.mjs';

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

export class CaseBrowser {
  browser = null;
  page = null;
  #settings = null;
  #launches = 0;

  // OPENED(page) is called for each new page, CLOSING(page) before a page closes.
  constructor(engine, { opened, closing }) {
    this.engine = engine;
    this.opened = opened;
    this.closing = closing;
  }

  // The browser with SETTINGS (scripts/web/engines.mjs: width, height, scale, webgl, webgl2,
  // javaScript, reducedMotion), its profile in TEMP; one at a time, started again when the
  // settings change.
  async launch(settings, temp) {
    const key = JSON.stringify(settings);
    if (this.browser && this.#settings === key) return;
    if (this.browser) await this.close();
    this.#settings = key;
    this.#launches += 1;
    this.browser = await launchEngine(this.engine, { profile: path.join(temp, `profile-${this.#launches}`),
      timeout: 120, ...settings });
  }

  // The browser is closed whatever became of its page: a page that crashed or hangs fails
  // every command, and within waits.close its closing is given up on.
  async close() {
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
  // visitors get it), the page from then on, with EARLY run in it before its own scripts (or,
  // in an engine that runs nothing before them, as soon as it has loaded). Waits for
  // window.helvane unless waitForPage is false.
  async openPage(url, { early = [], waitForPage = true, testHooks = true } = {}) {
    if (this.page) await this.closePage();
    this.page = await this.browser.newPage();
    this.opened(this.page);
    let before = true;
    for (const script of early) before = (await this.page.beforeScripts(script)) && before;
    // Served, the page loads its test hooks (window.helvaneTest) when its address asks for them.
    const address = new URL(url);
    const hooks = testHooks && address.protocol === 'http:';
    if (hooks) address.search = hooksQuery;
    await this.page.goto(address.href, waits.start);
    if (!before) for (const script of early) await this.page.evaluate(script);
    if (waitForPage) {
      await waitFor(() => this.page.evaluate((hooks) => window.helvane !== undefined && (!hooks || window.helvaneTest !== undefined), hooks),
        (ready) => ready, hooks ? 'window.helvane and its test hooks' : 'window.helvane', waits.start, () => status(this.page));
    }
  }

  async closePage() {
    if (!this.page) return;
    await this.closing(this.page);
    await this.page.close();
    this.page = null;
  }

  // A blank page, the page from then on.
  async newBlankPage() {
    if (this.page) await this.closePage();
    this.page = await this.browser.newPage();
  }
}
