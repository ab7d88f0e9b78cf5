// One page load, measured as a visitor meets it: a fresh browser context with the cache off,
// navigation to the page, the time and bytes to its first frame with the logo, then frames and
// main-thread time over a window of requestAnimationFrame ticks.
//
// Each page exposes a hook object on window with `frames` (frames presented so far),
// `firstFrameTime` (performance.now() when the first frame with the logo was handed to the
// browser: time since navigation start) and `failure` (text, or null). The peers set it at the
// end of the requestAnimationFrame callback that drew the frame; the program's page in the
// animation frame its swap awaits after drawing: both at the refresh that shows the frame.

// Counts the page's requestAnimationFrame ticks from its first script on; the browser runs one
// per frame it can show, whether or not the page drew anything.
const kTickCounter = `
  window.__benchTicks = 0;
  requestAnimationFrame(function tick() { window.__benchTicks++; requestAnimationFrame(tick); });
`;

// Notes when the page's first start-up steps begin and end (performance.now(), ms), the same for
// every page whatever made it: compiling and instantiating its wasm, creating its WebGL context,
// its first shader link and its first draw call. Each wrapper puts the original back after its
// first call, so the frames measured later run the browser's own functions.
function noteFirstSteps() {
  const steps = {};
  window.__benchSteps = steps;
  const wrapOnce = (object, key, step, settles) => {
    const original = object[key];
    if (typeof original !== 'function') return;
    object[key] = function (...args) {
      const start = performance.now();
      const result = original.apply(this, args);
      const done = () => { if (!(step in steps)) steps[step] = [start, performance.now()]; };
      if (settles) result.then(done, () => {});
      else done();
      if (step in steps || !settles) object[key] = original;
      return result;
    };
  };
  wrapOnce(WebAssembly, 'compileStreaming', 'wasm compile', true);
  wrapOnce(WebAssembly, 'compile', 'wasm compile', true);
  wrapOnce(WebAssembly, 'instantiateStreaming', 'wasm instantiate', true);
  wrapOnce(WebAssembly, 'instantiate', 'wasm instantiate', true);
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const start = performance.now();
    const context = getContext.call(this, kind, ...rest);
    if (context !== null && /webgl/.test(kind)) {
      steps['GL context'] = [start, performance.now()];
      HTMLCanvasElement.prototype.getContext = getContext;
    }
    return context;
  };
  for (const gl of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    wrapOnce(gl, 'linkProgram', 'first shader link', false);
    wrapOnce(gl, 'drawArrays', 'first draw', false);
    wrapOnce(gl, 'drawElements', 'first draw', false);
  }
}

// The logo is the same file for every page; the browser asks for /favicon.ico on its own.
const kNotThePage = /(\/logo\.bmp|^\/favicon\.ico)$/;

const kFirstFrameTimeoutMs = 60000;
const kSettleMs = 1000;

function metric(metrics, name) {
  const found = metrics.find((m) => m.name === name);
  if (found === undefined) throw new Error(`no ${name} in Performance.getMetrics`);
  return found.value;
}

// What the page itself recorded up to its first frame, in ms since navigation start (the
// clock of performance.now()): each file's request start and response end, the marks the
// program's page sets as it starts (named helvane:*; none on the peers), and the steps
// noteFirstSteps saw.
function ownTimings() {
  const files = performance.getEntriesByType('resource')
    .map((e) => ({ url: new URL(e.name).pathname, startMs: e.startTime, endMs: e.responseEnd }));
  const navigation = performance.getEntriesByType('navigation')[0];
  if (navigation !== undefined) {
    files.unshift({ url: new URL(navigation.name).pathname, startMs: 0, endMs: navigation.responseEnd });
  }
  const marks = performance.getEntriesByType('mark').filter((m) => m.name.startsWith('helvane:'))
    .map((m) => ({ name: m.name, atMs: m.startTime }));
  const steps = Object.entries(window.__benchSteps ?? {}).map(([name, [startMs, endMs]]) => ({ name, startMs, endMs }));
  return { files, marks, steps };
}

// Resolves with { firstFrameMs, files: [{url, sent, encoding, doneMs}], sent, logoDoneMs, timings: {files, marks, steps},
// framesPerTick, ticksPerSecond, mainMsPerFrame }; `sent` counts what came over the wire, headers
// included (the caller sizes the files as they lie on disk). Rejects when the page fails or shows
// nothing within a minute.
export async function measureLoad(browser, url, hook, frameWindowMs) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
    await page.evaluateOnNewDocument(kTickCounter);
    await page.evaluateOnNewDocument(noteFirstSteps);

    // Network timestamps and the metrics below are on the same monotonic clock, in seconds.
    const urls = new Map();
    const encodings = new Map();
    const finished = [];
    cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, e.request.url));
    cdp.on('Network.responseReceived', (e) => {
      const header = Object.entries(e.response.headers).find(([name]) => name.toLowerCase() === 'content-encoding');
      encodings.set(e.requestId, header === undefined ? 'plain' : header[1]);
    });
    cdp.on('Network.loadingFinished', (e) => finished.push({
      url: urls.get(e.requestId), sent: e.encodedDataLength, encoding: encodings.get(e.requestId), at: e.timestamp,
    }));

    await page.goto(url, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction((name) => {
      const h = window[name];
      return h !== undefined && (h.firstFrameTime != null || h.failure != null || h.state === 'box');
    }, { polling: 10, timeout: kFirstFrameTimeoutMs }, hook);
    const first = await page.evaluate((name) => {
      const h = window[name];
      return { time: h.firstFrameTime, failure: h.failure ?? (h.state === 'box' ? JSON.stringify(h.box) : null) };
    }, hook);
    if (first.failure != null) throw new Error(`${url}: ${first.failure}`);
    const timings = await page.evaluate(ownTimings);
    timings.files = timings.files.filter((f) => f.startMs <= first.time);
    timings.steps = timings.steps.filter((f) => f.startMs <= first.time);

    const navigationStart = metric((await cdp.send('Performance.getMetrics')).metrics, 'NavigationStart');
    const firstFrameAt = navigationStart + first.time / 1000;
    const files = finished
      .filter((f) => f.at <= firstFrameAt && !kNotThePage.test(new URL(f.url).pathname))
      .map((f) => ({ url: new URL(f.url).pathname, sent: f.sent, encoding: f.encoding, doneMs: (f.at - navigationStart) * 1000 }));
    const sent = files.reduce((sum, f) => sum + f.sent, 0);
    const logo = finished.find((f) => new URL(f.url).pathname.endsWith('/logo.bmp'));
    const logoDoneMs = logo === undefined ? null : (logo.at - navigationStart) * 1000;

    // The frame window starts once start-up work (compiling, the first texture upload) is over.
    await new Promise((resolve) => setTimeout(resolve, kSettleMs));
    const sample = async () => {
      const counts = await page.evaluate((name) => [window.__benchTicks, window[name].frames], hook);
      const metrics = (await cdp.send('Performance.getMetrics')).metrics;
      return { ticks: counts[0], frames: counts[1], task: metric(metrics, 'TaskDuration'), at: metric(metrics, 'Timestamp') };
    };
    const before = await sample();
    await new Promise((resolve) => setTimeout(resolve, frameWindowMs));
    const after = await sample();
    const frames = after.frames - before.frames;
    const ticks = after.ticks - before.ticks;
    if (frames <= 0 || ticks <= 0) throw new Error(`${url}: no frames in the window (${frames} frames, ${ticks} ticks)`);

    return {
      firstFrameMs: first.time,
      files,
      sent,
      logoDoneMs,
      timings,
      framesPerTick: frames / ticks,
      ticksPerSecond: ticks / (after.at - before.at),
      mainMsPerFrame: ((after.task - before.task) * 1000) / frames,
    };
  } finally {
    await context.close();
  }
}
