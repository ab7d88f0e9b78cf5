// The browser cases' harness: WebCase, one case in one engine, composed of a part for each job
// that holds something: its files (files.mjs: a copy of the built site with the case's
// logo.bmp and the page's test hooks), its servers (servers.mjs: scripts/web/serve.mjs, which
// logs every request it answers), its browser and page (browser.mjs: one of three engines,
// scripts/web/engines.mjs) and what the page says (console.mjs). Its other methods are the
// cases' words for what a module does with the case's page: its state and test hooks
// (state.mjs), waits on that state (expect.mjs), screenshots judged by the desktop's pixel
// checks (screenshots.mjs, pixels.mjs), the Error box (box.mjs), files given to the page
// (given.mjs), memory (memory.mjs) and accessibility (accessibility.mjs). The cases take the
// time scale, the project's places and the ways a case fails from here too.
import path from 'node:path';

import { accessible } from './accessibility.mjs';
import { box, expectBox, pressOk } from './box.mjs';
import { CaseBrowser } from './browser.mjs';
import { ConsoleRecord, hooksFor, reportPolicyViolations } from './console.mjs';
import { browserFrames, expectState, running, until, untilFrame, waitFor } from './expect.mjs';
import { CaseFiles } from './files.mjs';
import { drop, pick } from './given.mjs';
import { memory, watchMemoryAndCanvases } from './memory.mjs';
import { desktopCheck } from './pixels.mjs';
import { root } from './project.mjs';
import { ppm, shoot, shootPage, upright, waitShows, waitTurning } from './screenshots.mjs';
import { CaseServers } from './servers.mjs';
import { hook, snapshot, status } from './state.mjs';

export { missingForBrowserCases } from './browser.mjs';
export { CaseFailure, CaseSkip, fail, skipCode } from './failures.mjs';
export { ourLogo, root } from './project.mjs';
export { hooksQuery } from './state.mjs';
export { sleep, timeScale, waits, within } from './waits.mjs';

// One case in one engine: its site, servers, browser, page and screenshot folder
// (build/e2e-shots/web/<engine>/<case>/, beside the desktop cases' shots).
export class WebCase {
  #files;
  #servers = new CaseServers();
  #console = new ConsoleRecord();
  #browser;

  constructor(name, site, engine) {
    this.name = name;
    this.site = site;
    this.engine = engine;
    this.shots = path.join(root, 'build/e2e-shots/web', engine, name);
    this.#files = new CaseFiles(site, this.shots);
    this.#browser = new CaseBrowser(engine, { opened: (page) => this.#console.listen(page),
      closing: (page) => this.#console.collect(page) });
  }

  // --- what the parts hold, as the cases read it ---------------------------------------------

  get temp() { return this.#files.temp; }
  get dir() { return this.#files.dir; }
  get servers() { return this.#servers.processes; }
  get served() { return this.#servers.served; }
  get browser() { return this.#browser.browser; }
  get page() { return this.#browser.page; }
  get log() { return this.#console.log; }
  get pageErrors() { return this.#console.pageErrors; }
  get consoleErrors() { return this.#console.consoleErrors; }
  get expectedConsole() { return this.#console.expected; }

  // --- files, servers, browser, page ---------------------------------------------------------

  // A fresh copy of the site whose logo.bmp is `logo`: 'ours' (as built), null (none) or bytes.
  async prepare(logo) {
    await this.#files.prepare(logo, (hooks) => hooksFor(this.engine, hooks));
    // The browser reports the missing file the case took away.
    if (logo === null) this.#console.expectMissingFile();
  }

  copySite(name) { return this.#files.copySite(name); }
  // scripts/web/serve.mjs serving DIR (the case's site by default) with ARGS; its address.
  serveSite(dir = this.dir, args = []) { return this.#servers.serve(dir, args); }
  launch(settings = {}) { return this.#browser.launch(settings, this.temp); }
  closeBrowser() { return this.#browser.close(); }

  // A new page at URL (browser.mjs's openPage); with watchMemory the page's wasm memories and
  // canvases are watched from the start, for memory().
  openPage(url, { watchMemory = false, ...options } = {}) {
    const early = [reportPolicyViolations, ...(watchMemory ? [watchMemoryAndCanvases] : [])];
    return this.#browser.openPage(url, { ...options, early });
  }

  closePage() { return this.#browser.closePage(); }
  newBlankPage() { return this.#browser.newBlankPage(); }
  // The lines an engine keeps in the page collected into the log.
  collectConsole() { return this.#console.collect(this.page); }
  // Why what the page said fails the case, or null (console.mjs).
  consoleFault() { return this.#console.fault(); }

  // Server (with serverArgs), browser (with SETTINGS) and the page loaded (see launch and
  // openPage).
  async open(settings = {}, { serverArgs = [], ...options } = {}) {
    this.url = await this.serveSite(this.dir, serverArgs);
    await this.launch(settings);
    await this.openPage(this.url, options);
  }

  // --- the page's state, waits on it, its pictures, its box, files given, memory, access ------

  snapshot() { return snapshot(this.page); }
  hook(name, ...args) { return hook(this.page, name, ...args); }
  status() { return status(this.page); }
  waitFor(read, test, what, seconds) { return waitFor(read, test, what, seconds, () => this.status()); }
  until(test, what, seconds) { return until(this.page, test, what, seconds); }
  untilFrame(frame, test, what) { return untilFrame(this.page, frame, test, what); }
  browserFrames(n) { return browserFrames(this.page, n); }
  expectState(expected) { return expectState(this.page, expected); }
  running(frames, seconds) { return running(this.page, frames, seconds); }
  shoot(name) { return shoot(this.page, this.shots, name); }
  shootPage(name) { return shootPage(this.page, this.shots, name); }
  check(check, name) { return desktopCheck(check, this.shots, name); }
  waitShows(name, check, seconds) { return waitShows(this.page, this.shots, name, check, seconds); }
  waitTurning(name, seconds) { return waitTurning(this.page, this.shots, name, seconds); }
  ppm(name) { return ppm(this.shots, name); }
  upright(name) { return upright(this.page, this.shots, name); }
  box() { return box(this.page); }
  expectBox(caption, text, seconds) { return expectBox(this.page, caption, text, seconds); }
  pressOk(how) { return pressOk(this.page, how); }
  drop(...files) { return drop(this.page, ...files); }
  pick(file) { return pick(this.page, file); }
  memory() { return memory(this.page); }
  accessible(when) { return accessible(this.page, when); }

  // --- the end: the parts ended in the reverse of their start --------------------------------

  async close() {
    await this.closeBrowser().catch(() => {});
    await this.#servers.close();
    await this.#files.remove();
  }
}
