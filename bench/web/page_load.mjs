// One page load, measured as a visitor meets it: a fresh browser context with the cache off,
// navigation to the page, the time and bytes to its first frame with the logo, the main
// thread's long tasks up to 2 s after it, then frames and main-thread time over a window of
// requestAnimationFrame ticks. A slowed load runs the page's CPU `slowdown` times slower (as
// page-speed tools stand in for a mid-range phone) and ends 2 s after the first frame.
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

// The longest 'longtask' entry the page's own PerformanceObserver sees, from its first script on.
const kLongTaskObserver = `
  window.__benchLongestTask = 0;
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__benchLongestTask = Math.max(window.__benchLongestTask, entry.duration);
    }).observe({ type: 'longtask', buffered: true });
  } catch (error) {}
`;

// A slowed load is traced: every task the page's main thread runs (the browser's long-task
// entries would miss the first one, which runs before any script of the page could ask).
const kTraceCategories = ['devtools.timeline', 'disabled-by-default-devtools.timeline'];
// What a task did, where the trace says so (script work is under the steps noteFirstSteps saw).
const kTaskParts = new Set(['ParseHTML', 'EvaluateScript', 'FunctionCall', 'FireAnimationFrame', 'TimerFire',
  'EventDispatch', 'Layout', 'UpdateLayoutTree', 'Paint', 'v8.compileModule', 'v8.compile']);

// A task blocks input for its time past this (total blocking time sums that over the tasks).
const kBlockingAfterMs = 50;
// Blocking is counted from navigation to this long after the first frame.
const kBlockingWindowMs = 2000;

// The main-thread tasks of the page at `url` in `trace` (the renderer thread that parsed it) of
// 50 ms or more that started before `untilMs`, in ms since navigation start (`navigationStartS`,
// the trace's clock in seconds), each with the start-up steps that began in it and the parts the
// trace names; their total blocking time and the longest of them (0 when none reached 50 ms).
function blockingOf(trace, url, navigationStartS, steps, untilMs) {
  const events = JSON.parse(Buffer.from(trace).toString()).traceEvents;
  const parse = events.find((e) => e.name === 'ParseHTML' && e.args?.beginData?.url === url);
  if (parse === undefined) throw new Error(`${url}: the trace has no main thread that parsed the page`);
  const atMs = (e) => e.ts / 1000 - navigationStartS * 1000;
  const thread = events.filter((e) => e.pid === parse.pid && e.tid === parse.tid && e.ph === 'X');
  const tasks = [];
  for (const e of thread.filter((t) => t.name === 'RunTask').sort((a, b) => a.ts - b.ts)) {
    const last = tasks[tasks.length - 1];
    if (last !== undefined && e.ts < last.end) continue;  // a task nested in another
    tasks.push({ event: e, end: e.ts + e.dur });
  }
  const long = tasks.map((t) => t.event).filter((e) => e.dur / 1000 >= kBlockingAfterMs && atMs(e) <= untilMs)
    .map((e) => {
      const startMs = atMs(e);
      const durationMs = e.dur / 1000;
      const inside = (at) => at >= startMs && at < startMs + durationMs;
      const parts = new Map();
      for (const part of thread) {
        if (kTaskParts.has(part.name) && inside(atMs(part))) parts.set(part.name, (parts.get(part.name) ?? 0) + part.dur / 1000);
      }
      return {
        startMs,
        durationMs,
        steps: steps.filter((s) => inside(s.startMs)).map((s) => s.name),
        parts: [...parts].filter(([, partMs]) => partMs >= durationMs / 5).map(([name, partMs]) => `${name} ${partMs.toFixed(0)}`),
      };
    });
  return {
    totalMs: long.reduce((sum, t) => sum + t.durationMs - kBlockingAfterMs, 0),
    longestMs: Math.max(0, ...long.map((t) => t.durationMs)),
    tasks: long,
  };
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
// clock of performance.now()): each file's request start and response end, and the steps
// noteFirstSteps saw.
function ownTimings() {
  const files = performance.getEntriesByType('resource')
    .map((e) => ({ url: new URL(e.name).pathname, startMs: e.startTime, endMs: e.responseEnd }));
  const navigation = performance.getEntriesByType('navigation')[0];
  if (navigation !== undefined) {
    files.unshift({ url: new URL(navigation.name).pathname, startMs: 0, endMs: navigation.responseEnd });
  }
  const steps = Object.entries(window.__benchSteps ?? {}).map(([name, [startMs, endMs]]) => ({ name, startMs, endMs }));
  return { files, steps };
}

// Resolves with { firstFrameMs, files: [{url, sent, encoding, doneMs}], sent, logoDoneMs, timings: {files, steps},
// framesPerTick, ticksPerSecond, mainMsPerFrame }; `sent` counts what came over the wire, headers
// included (the caller sizes the files as they lie on disk). A slowed load (`slowdown` > 1) has
// blocking: {totalMs, longestMs, tasks: [{startMs, durationMs, steps, parts}]} instead of the frame
// figures. Rejects when the page fails or shows nothing within a minute.
export async function measureLoad(browser, url, hook, { frameWindowMs, slowdown = 1 }) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
    if (slowdown > 1) {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
      await page.tracing.start({ categories: kTraceCategories });
    }
    await page.evaluateOnNewDocument(kTickCounter);
    await page.evaluateOnNewDocument(noteFirstSteps);
    await page.evaluateOnNewDocument(kLongTaskObserver);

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

    const measured = { firstFrameMs: first.time, files, sent, logoDoneMs, timings };
    if (slowdown > 1) {
      const until = first.time + kBlockingWindowMs;
      await page.waitForFunction((at) => performance.now() >= at, { polling: 100, timeout: kFirstFrameTimeoutMs }, until);
      const trace = await page.tracing.stop();
      const longTaskEntryMs = await page.evaluate(() => window.__benchLongestTask);
      return { ...measured, longTaskEntryMs, blocking: blockingOf(trace, page.url(), navigationStart, timings.steps, until) };
    }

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
      ...measured,
      framesPerTick: frames / ticks,
      ticksPerSecond: ticks / (after.at - before.at),
      mainMsPerFrame: ((after.task - before.task) * 1000) / frames,
    };
  } finally {
    await context.close();
  }
}
