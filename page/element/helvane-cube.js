// <helvane-cube>: the turning cube on anyone's page, as an element. The same program as the
// page's, run by the page's own modules (its runs, start-up, picture conversion and the
// checker's words), each element a run of its own on a canvas in its shadow root; the compiled
// program is shared by every element of the page (program.js compiles each wasm once).
//   src       the picture on the cube: a BMP the program takes as it is, anything else the
//             browser draws converted as the page converts a visitor's picture; without it, the
//             site's logo.bmp beside this script
//   alt       the canvas's accessible name (role img)
//   paused    the cube stands still (also while off screen, and where less motion is asked for)
//   loading   "lazy": nothing fetched until the element comes near the viewport
// Events: load (its first frame), error (detail: why, in words). Keys and the mouse change
// nothing: the canvas takes no focus and no pointer event, so wheel and keys stay the host's.
import createHelvane from 'helvane-program';

import { refusalWords } from '../script/box.js';
import { watchContexts } from '../script/context.js';
import { createExplainer } from '../script/explainer.js';
import { preparePicture } from '../script/pictures.js';
import { StartFailure, compiledWasm, messageOf, siteLogo } from '../script/program.js';
import { createRuns } from '../script/runs.js';
import * as words from '../script/sentences.js';
import { createStore } from '../script/store.js';

// The site's files beside this script, by the names the build gives them (page/site.cmake
// writes each hashed name in place of the plain one).
const scriptUrl = document.currentScript ? document.currentScript.src : document.baseURI;
const beside = (name) => new URL(name, scriptUrl).href;
const files = {
  programWasm: beside('helvane.wasm'),
  programScript: scriptUrl,
  explainerScript: beside('explain.js'),
  explainerWasm: beside('explain.wasm'),
};
const siteLogoUrl = beside('logo.bmp');
// Asked with CORS: the host's page may be of another origin than these files.
const request = (url) => fetch(url, { credentials: 'omit' });
const explainer = createExplainer(files, request);
// How near the viewport a lazy element starts fetching.
const kLazyMargin = '300px';

const styles = `
:host { display: inline-block; position: relative; width: 300px; height: 150px; overflow: hidden; contain: content; }
:host([hidden]) { display: none; }
canvas { display: block; width: 100%; height: 100%; pointer-events: none; }
.notice { position: absolute; inset: 0; overflow: auto; margin: 0; padding: 8px 10px; box-sizing: border-box;
          font: 13px/1.35 system-ui, sans-serif; background: #f0f0f0; color: #000; }
.notice[hidden] { display: none; }
.caption { margin: 0 0 6px; font-weight: 600; }
.text, .explanation { margin: 0 0 6px; white-space: pre-wrap; }
`;
let sheet = null;

function freshState() {
  return createStore({
    state: 'loading', runs: 0, frames: 0, firstFrameTime: null, logo: null, picture: null, box: null,
    explanation: null, note: null, exitCode: null, failure: null, paused: false, contextLost: false, image: null,
  });
}

// The picture's name as a visitor knows it: the last part of its address.
function nameOf(url) {
  const last = url.pathname.split('/').filter(Boolean).pop();
  return last ? decodeURIComponent(last) : url.href;
}

const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

class HelvaneCube extends HTMLElement {
  static get observedAttributes() { return ['src', 'alt', 'paused']; }

  #shadow;
  #notice;
  #canvas = null;
  #session = null;
  #inView = false;
  #wake = null;
  #watchers = [];

  constructor() {
    super();
    this.#shadow = this.attachShadow({ mode: 'open' });
    if (!sheet) {
      sheet = new CSSStyleSheet();
      sheet.replaceSync(styles);
    }
    this.#shadow.adoptedStyleSheets = [sheet];
    this.#notice = document.createElement('div');
    this.#notice.className = 'notice';
    this.#notice.hidden = true;
    this.#shadow.append(this.#notice);
  }

  get paused() { return this.hasAttribute('paused'); }
  set paused(value) { this.toggleAttribute('paused', Boolean(value)); }

  // The run's state, read-only, as the page's window.helvane shows it; null before it starts.
  get helvane() { return this.#session ? this.#session.store.view : null; }

  connectedCallback() {
    const near = new IntersectionObserver((entries) => {
      if (!entries[entries.length - 1].isIntersecting) return;
      near.disconnect();
      this.#start();
    }, { rootMargin: kLazyMargin });
    const seen = new IntersectionObserver((entries) => {
      this.#inView = entries[entries.length - 1].isIntersecting;
      this.#goOn();
    });
    seen.observe(this);
    // A held cube still draws one frame at its new size: let go once the program's own
    // observer of its canvas (which may come after this one) has queued the size.
    let size = '';
    const resized = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1].contentRect;
      const now = box.width + 'x' + box.height + '@' + window.devicePixelRatio;
      if (size && now !== size) setTimeout(() => this.#letOneFrameGo(), 0);
      size = now;
    });
    resized.observe(this);
    const motion = () => this.#goOn();
    reducedMotion.addEventListener('change', motion);
    this.#watchers = [near, seen, resized, { disconnect: () => reducedMotion.removeEventListener('change', motion) }];
    if (this.getAttribute('loading') === 'lazy') near.observe(this);
    else this.#start();
  }

  disconnectedCallback() {
    for (const watcher of this.#watchers) watcher.disconnect();
    this.#watchers = [];
    this.#inView = false;
    const session = this.#session;
    this.#session = null;
    if (!session) return;
    session.ended = true;
    // Its run ends as a user closes the window: the program gives its WebGL context back, and
    // the page's runs.js has it given back if the program does not.
    session.runs.queue(() => session.runs.endRun());
  }

  attributeChangedCallback(name, before, after) {
    if (before === after) return;
    if (name === 'alt') this.#describe();
    else if (name === 'paused') this.#goOn();
    else if (name === 'src' && this.#session) this.#session.runs.queue(() => this.#nextRun(this.#session));
  }

  // Held after a frame: paused, off screen, or where less motion is asked for.
  #held() {
    return this.paused || !this.#inView || reducedMotion.matches;
  }

  #letOneFrameGo() {
    const wake = this.#wake;
    this.#wake = null;
    if (wake) wake();
  }

  #goOn() {
    if (this.#session) this.#session.store.set({ paused: this.#held() });
    if (!this.#held()) this.#letOneFrameGo();
  }

  #describe() {
    const session = this.#session;
    if (!this.#canvas || !session) return;
    const { paused, picture } = session.store.get();
    const alt = this.getAttribute('alt');
    this.#canvas.setAttribute('aria-label', alt !== null ? alt : words.canvasLabel(paused, picture));
  }

  #freshCanvas() {
    const canvas = document.createElement('canvas');
    canvas.setAttribute('role', 'img');
    if (this.#canvas) this.#canvas.replaceWith(canvas);
    else this.#shadow.prepend(canvas);
    this.#canvas = canvas;
    this.#describe();
    return canvas;
  }

  #say(parts, alert) {
    this.#notice.replaceChildren();
    for (const [kind, text] of parts) {
      const line = document.createElement('p');
      line.className = kind;
      line.textContent = text;
      this.#notice.append(line);
    }
    this.#notice.setAttribute('role', alert ? 'alert' : 'status');
    this.#notice.hidden = false;
  }

  #failed(reason) {
    this.dispatchEvent(new CustomEvent('error', { detail: reason }));
  }

  #start() {
    if (this.#session || !this.isConnected) return;
    const store = freshState();
    const session = { store, ended: false, runs: null, notices: null };
    // The program's wasm is fetched and compiled while the picture is fetched.
    compiledWasm(files.programWasm, request).catch(() => {});
    this.#session = session;
    const notices = {
      say() {},
      showNotice: (text, alert) => this.#say([['text', text]], alert),
      hideNotice: () => { this.#notice.hidden = true; },
      describeCanvas: () => this.#describe(),
      cannotStart: (text) => {
        store.set({ failure: text, state: 'failed' });
        if (this.#session !== session) return;
        this.#say([['text', text]], true);
        this.#failed(text);
      },
    };
    // The program's box, inside the element and without a button: it stays until the run ends.
    const box = {
      show: (caption, text, run) => {
        store.set({ box: { caption, text }, explanation: null, state: 'box' });
        this.#say([['caption', caption], ['text', text]], false);
        const told = run.picture ? refusalWords(run.picture, explainer) : Promise.resolve(null);
        told.then((explanation) => {
          if (this.#session !== session || session.runs.current() !== run) return;
          if (explanation) {
            store.set({ explanation });
            this.#say([['caption', caption], ['text', text], ['explanation', explanation]], false);
          }
          this.#failed(explanation ? text + ' ' + explanation : text);
        });
        return new Promise((resolve) => { session.closeBox = resolve; });
      },
      dismiss: () => {
        const close = session.closeBox;
        session.closeBox = null;
        if (close) close();
      },
    };
    session.notices = notices;
    const runs = createRuns({ store, files, notices, box, freshCanvas: () => this.#freshCanvas(), factory: () => createHelvane, request });
    session.runs = runs;
    runs.addHolder(() => {
      if (this.#session !== session || !this.#held()) return undefined;
      return new Promise((resolve) => { this.#wake = resolve; });
    });
    runs.onFirstFrame(() => {
      if (this.#session !== session) return;
      this.#notice.hidden = true;
      this.dispatchEvent(new Event('load'));
    });
    watchContexts({ store, runs, notices });
    store.subscribe((state, changed) => { if (changed.paused || changed.picture) this.#describe(); });
    store.set({ paused: this.#held() });
    runs.queue(() => this.#nextRun(session));
  }

  // The picture the element names, fetched and converted as the page converts a visitor's.
  async #picture() {
    const src = this.getAttribute('src');
    if (src === null) {
      const logo = await siteLogo(siteLogoUrl);
      if (!logo) return { picture: null, how: 'none' };
      return { picture: { bytes: logo, name: 'logo.bmp', fromSite: true, readable: true, size: null }, how: 'server' };
    }
    const url = new URL(src, document.baseURI);
    let response;
    try {
      response = await fetch(url, { credentials: 'same-origin' });
    } catch (error) {
      return { picture: null, how: 'none', why: words.couldNotRead(nameOf(url), messageOf(error)) };
    }
    if (!response.ok) return { picture: null, how: 'none', why: words.fileMissing(url.href, response.status) };
    return preparePicture(await response.blob(), nameOf(url), { explainer, say() {} });
  }

  async #nextRun(session) {
    await session.runs.endRun();
    if (session.ended) return;
    const { picture, how, why } = await this.#picture();
    if (session.ended) return;
    // A picture that cannot be had: the white cube, as the program draws without a logo.bmp.
    if (why) this.#failed(why);
    try {
      await session.runs.startRun(picture, how);
    } catch (error) {
      session.notices.cannotStart(error instanceof StartFailure ? error.message : words.couldNotStartWith(messageOf(error)));
    }
  }
}

// The attributes as properties, as an <img>'s are.
for (const name of ['src', 'alt', 'loading']) {
  Object.defineProperty(HelvaneCube.prototype, name, {
    get() { return this.getAttribute(name); },
    set(value) {
      if (value === null || value === undefined) this.removeAttribute(name);
      else this.setAttribute(name, String(value));
    },
  });
}

if (!customElements.get('helvane-cube')) customElements.define('helvane-cube', HelvaneCube);
