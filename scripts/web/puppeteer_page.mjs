// What Chromium's and Firefox's pages share: both are puppeteer-core pages (DevTools protocol,
// WebDriver BiDi). Each engine's file adds what differs: its keys, its resize, its memory.

// A browser puppeteer launched, as the page interface's browser ({ engine, newPage(), close() }):
// a new page is makePage(puppeteer's page) at WIDTH x HEIGHT.
export function puppeteerBrowser(engine, browser, { width, height, timeout }, makePage) {
  return {
    engine,
    async newPage() {
      const page = makePage(await browser.newPage());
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

export class PuppeteerPage {
  // The console arrives as events.
  static consoleScript = null;

  constructor(page, javaScript) {
    this.page = page;
    this.javaScript = javaScript;
  }

  onConsole(take) {
    this.page.on('console', (message) => take(message.type(), message.text()));
  }

  onError(take) {
    this.page.on('pageerror', (error) => take(error.message));
  }

  async beforeScripts(fn) {
    await this.page.evaluateOnNewDocument(fn);
    return true;
  }

  goto(url, seconds) {
    return this.page.goto(url, { waitUntil: 'load', timeout: seconds * 1000 });
  }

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
    return this.page.keyboard.press(key);
  }

  async upload(selector, file) {
    const input = await this.page.$(selector);
    if (!input) return false;
    await input.uploadFile(file);
    return true;
  }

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

  // No way to collect garbage here.
  async memory() {
    return null;
  }

  // No way to ask for the page's manifest as the browser read it here (WebDriver BiDi).
  async appManifest() {
    return null;
  }

  close() {
    return this.page.close();
  }
}
