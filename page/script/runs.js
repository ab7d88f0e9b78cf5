// Runs of the program, one at a time: each a fresh module instance on a fresh canvas, given
// logo.bmp in its folder before main starts, as the desktop program finds it; the next run
// starts only after the previous one has ended. The frame gate is where the program tells the
// page of each presented frame, and where it may be held there (Pause, the page's tests).
import { nextTask } from './next-task.js';
import { StartFailure, loadModule, messageOf, scriptFailure } from './program.js';
import * as words from './sentences.js';

// How long an ending run may take to see the close before the page moves on without it.
const kEndTimeoutMs = 5000;

// The page's canvas for each run: its own <canvas id="helvane-canvas"> serves the first run as
// it is, each later run a fresh one in its place.
function pageCanvases() {
  const stage = document.getElementById('helvane-stage');
  let usedCanvas = null;
  return function freshCanvas() {
    const old = document.getElementById('helvane-canvas');
    if (old && old !== usedCanvas) {
      usedCanvas = old;
      return old;
    }
    const canvas = document.createElement('canvas');
    canvas.id = 'helvane-canvas';
    canvas.tabIndex = 0;
    canvas.setAttribute('role', 'img');
    if (old) {
      old.replaceWith(canvas);
    } else {
      stage.prepend(canvas);
    }
    usedCanvas = canvas;
    return canvas;
  };
}

// FILES as program.js's siteFiles() has them; FRESHCANVAS() the canvas a run draws on (the
// page's by default); FACTORY() the program's module factory (the page's script's global by
// default); REQUEST how its wasm is fetched (program.js's compiledWasm).
export function createRuns({ store, files, notices, box, freshCanvas = pageCanvases(),
  factory = () => window.createHelvane, request }) {
  let current = null;
  let pending = Promise.resolve();
  const holders = [];
  const startListeners = [];
  const firstFrameListeners = [];
  const lossListeners = [];

  // STEP runs once every step queued before it has ended; a step that throws fails the page.
  function queue(step) {
    const next = pending.then(step, step);
    pending = next.catch((error) => notices.cannotStart(words.pageFailed(messageOf(error))));
    return next;
  }

  // Resolves once every step queued so far has ended.
  function settled() {
    return pending;
  }

  // HOLDER(frame, run) after each presented frame: a promise holds the program there until it
  // settles (or the run ends); anything else lets it go on.
  function addHolder(holder) {
    holders.push(holder);
  }

  // LISTENER(run) once a run has its canvas, before its module loads.
  function onRunStarted(listener) {
    startListeners.push(listener);
  }

  // LISTENER(run) at a run's first presented frame.
  function onFirstFrame(listener) {
    firstFrameListeners.push(listener);
  }

  // LISTENER(run, lost) when the browser takes a run's WebGL context back (lost true) and when
  // it gives it back (false), as the program tells it.
  function onContextLoss(listener) {
    lossListeners.push(listener);
  }

  function framePresented(run) {
    if (current !== run || run.done) return undefined;
    const { frames, firstFrameTime, state } = store.get();
    const first = firstFrameTime === null;
    const changes = { frames: frames + 1 };
    if (first) changes.firstFrameTime = performance.now();
    if (state === 'loading') changes.state = 'running';
    store.set(changes);
    if (first) for (const listener of firstFrameListeners) listener(run);
    for (const holder of holders) {
      const wait = holder(frames + 1, run);
      if (wait) return Promise.race([wait, run.stopping]);
    }
    return undefined;
  }

  // A fresh instance of the program on CANVAS, for the stage and for Save alike, with PICTURE
  // (null: none) as logo.bmp in its working folder, where it looks for it, and the rest of what
  // the page gives it (OPTIONS); main() starts it, and settles when it returns. A file past
  // 4 GiB is given as 4 GiB - 1 bytes: either way more than the program has room for, so it
  // opens and cannot be mapped.
  async function newProgram(canvas, picture, options) {
    const instance = await loadModule(factory(), files.programWasm, Object.assign({}, options, {
      canvas,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
    }), request);
    if (picture) {
      const size = Math.min(picture.bytes.length, 0xFFFFFFFF);
      const at = instance.ccall('helvane_web_put_file', 'number', ['string', 'number'], ['logo.bmp', size]);
      if (at) instance.HEAPU8.set(picture.bytes, at);
    }
    return {
      instance,
      main: () => instance.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }),
    };
  }

  // Starts a run whose logo.bmp is `picture.bytes` (null: none); `how` says where it came from.
  async function startRun(picture, how) {
    const run = { instance: null, canvas: null, done: false, picture, how, graphicsMissing: null, image: null };
    run.stopping = new Promise((resolve) => { run.stop = resolve; });
    run.whenEnded = new Promise((resolve) => {
      run.ended = (code) => {
        if (run.done) return;
        run.done = true;
        run.stop();
        if (run.instance && run.instance.stopListening) run.instance.stopListening();
        // Its WebGL context goes now, not whenever the collector gets to it.
        if (run.instance && run.instance.releaseGraphics) run.instance.releaseGraphics();
        if (current === run) store.set({ exitCode: code, state: 'ended' });
        resolve();
      };
    });
    current = run;
    store.set({
      runs: store.get().runs + 1, state: 'loading', frames: 0, firstFrameTime: null, logo: how,
      picture: picture ? picture.name : null, image: null, note: null, exitCode: null,
    });
    if (typeof factory() !== 'function') throw await scriptFailure(files.programScript, 'program\'s script');
    run.canvas = freshCanvas();
    for (const listener of startListeners) listener(run);
    const program = await newProgram(run.canvas, picture, {
      showBox: (caption, text) => box.show(caption, text, run),
      onFramePresented: () => framePresented(run),
      // Why the program has no graphics: 'webgl2' (the browser has no WebGL 2, or gives only
      // WebGL 1) or 'context' (no WebGL at all); the page says what to do once the program has ended.
      onGraphicsMissing: (why) => { run.graphicsMissing = String(why); },
      // What became of the picture the program gave its GL: taken, or refused ('limit': larger
      // than the browser's LIMIT a side; 'memory').
      onTextureImage: (width, height, refused, limit) => {
        run.image = { width, height, refused: refused || null, limit };
        if (current === run) store.set({ image: run.image });
      },
      onContextLoss: (lost) => { for (const listener of lossListeners) listener(run, lost); },
    });
    run.instance = program.instance;
    // The instance is made in a task of its own and main starts in the next, so that neither
    // holds the page's main thread for long (the program yields on its way, too).
    await nextTask();
    // main waits in every frame and in every box; the promise settles when it returns.
    program.main().then(
      (code) => afterRun(run, code),
      (error) => {
        console.error('the program stopped: ' + messageOf(error));
        afterRun(run, 1);
      });
    return run;
  }

  // A run that ends with a failure before its first frame could not start: the page says why,
  // as the program found it.
  function afterRun(run, code) {
    const startedDrawing = current === run && store.get().frames > 0;
    run.ended(code);
    if (current !== run || startedDrawing || code === 0) return;
    if (run.graphicsMissing === 'webgl2') notices.cannotStart(words.needsWebGL2);
    else if (run.graphicsMissing === 'context') notices.cannotStart(words.noWebGL);
    else notices.cannotStart(words.couldNotStart);
  }

  // Ends the current run as a user closes the program's window, and waits until it has.
  async function endRun() {
    const run = current;
    if (!run || run.done) return;
    box.dismiss();
    if (run.instance && run.instance.requestClose) run.instance.requestClose();
    run.stop();
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(resolve, kEndTimeoutMs); });
    await Promise.race([run.whenEnded, late]);
    clearTimeout(timer);
    if (!run.done) {
      console.warn('the previous run did not end; it is left behind');
      run.ended(null);
    }
  }

  // The first run: the server's logo.bmp on the cube, or a white cube without one.
  async function startWith(logo) {
    const picture = logo ? { bytes: logo, name: 'logo.bmp', fromSite: true, readable: true, size: null } : null;
    try {
      await startRun(picture, logo ? 'server' : 'none');
    } catch (error) {
      notices.cannotStart(error instanceof StartFailure ? error.message : words.couldNotStartWith(messageOf(error)));
    }
  }

  return {
    queue, settled, addHolder, onRunStarted, onFirstFrame, onContextLoss, startRun, endRun, startWith, newProgram,
    current: () => current,
  };
}
