// The three browser engines behind one page interface, so every case runs unchanged in each:
// Chromium and Firefox through puppeteer-core (chromium.mjs: DevTools protocol; firefox.mjs:
// WebDriver BiDi), WebKit through our own WebDriver layer (webkit.mjs). The engine is chosen
// here once; each file has its own page. What an engine's automation cannot ask for is a launch
// setting (a real device pixel ratio, less motion, WebGL or JavaScript off), so a case asks for
// it the same way in each.
//
// A launched engine is { engine, newPage(), close() }: close() ends every process it started,
// on every path. Every page has:
//   engine                      its engine's name
//   onConsole(take(type, text)), onError(take(message))
//   beforeScripts(fn)           fn in each document before its own scripts; false where it cannot
//   goto(url, seconds), reload(seconds)          done once the page loaded
//   evaluate(fn, ...args)       fn(...args) in the page, awaited there
//   consoleLines()              hands what the page said since the last call to onConsole and
//                               onError, where the console does not arrive as events
//   click(selector), focus(selector), press(key) (a character or Enter, Escape, Tab, Arrow...)
//   upload(selector, file)      false without that input
//   pointer(steps)              [{ move: [x, y] } | { click: [x, y], button } | { wheel: deltaY,
//                               at: [x, y] }] in order, at viewport points
//   shootElement(selector, file) false without that element; shootPage(file)
//   resize(width, height)       the viewport that many CSS pixels, its device pixel ratio as
//                               launched, done once the page has settled there
//   memory()                    the heap after collecting garbage, or null where none can be
//   appManifest()               the page's manifest as the browser read it, { url, errors, read },
//                               or null where the automation cannot ask (Firefox, WebKit)
//   close()
// and every page's class (enginePage) says, before any page is made:
//   consoleScript               null where the console arrives as events; elsewhere a function
//                               that, run in the page, keeps its lines for consoleLines(), for
//                               the page to run as early as it can (what was said before is lost)
import { ChromiumPage, chromiumMissing, launchChromiumPages } from './chromium.mjs';
import { FirefoxPage, firefoxMissing, launchFirefoxPages } from './firefox.mjs';
import { WebKitPage, launchWebKitPages, webkitMissing } from './webkit.mjs';

const engines = {
  chromium: { missing: chromiumMissing, launch: launchChromiumPages, Page: ChromiumPage },
  firefox: { missing: firefoxMissing, launch: launchFirefoxPages, Page: FirefoxPage },
  webkit: { missing: webkitMissing, launch: launchWebKitPages, Page: WebKitPage },
};

export const engineNames = Object.keys(engines);

// The engines HELVANE_WEB_ENGINES names (comma-separated), all three by default.
export function chosenEngines() {
  const chosen = (process.env.HELVANE_WEB_ENGINES || engineNames.join(',')).split(',').map((name) => name.trim()).filter(Boolean);
  const unknown = chosen.filter((name) => !engineNames.includes(name));
  if (unknown.length) throw new Error(`HELVANE_WEB_ENGINES names ${unknown.join(', ')}; the engines are ${engineNames.join(', ')}`);
  return chosen;
}

// Why ENGINE cannot run here, or null.
export function engineMissing(engine) {
  return engines[engine]?.missing() ?? null;
}

// ENGINE's page class, for what its pages are before one is made.
export function enginePage(engine) {
  return engines[engine].Page;
}

// ENGINE started with its own PROFILE folder; the viewport WIDTH x HEIGHT CSS pixels at device
// pixel ratio SCALE.
export async function launchEngine(engine, { profile, width = 800, height = 600, scale = 1, webgl = true, webgl2 = true,
  javaScript = true, reducedMotion = false, timeout = 120 }) {
  return engines[engine].launch({ profile, width, height, scale, webgl, webgl2, javaScript, reducedMotion, timeout });
}
