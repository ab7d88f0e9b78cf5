// The page around the program. Each run is a fresh module instance on a fresh canvas, given
// logo.bmp as a file before main starts, as the desktop program finds it in its folder: the
// server's logo.bmp on the first run, a visitor's dropped or picked picture on later ones.
// The program's Error box is the page's dialog. window.helvane tells how the current run
// is doing, for the page's own tests and benchmarks.
'use strict';

(function () {
  // What a converted picture becomes: a square every OpenGL and WebGL takes, as scripts/run.sh
  // makes it on the desktop.
  const kConvertedSide = 256;
  // How long an ending run may take to see the close before the page moves on without it.
  const kEndTimeoutMs = 5000;

  const stage = document.getElementById('helvane-stage');
  const box = document.getElementById('helvane-box');
  const fileInput = document.getElementById('helvane-file');
  const failureLine = document.getElementById('helvane-failure');

  const waiters = [];
  const helvane = {
    state: 'loading',
    runs: 0,
    frames: 0,
    firstFrameTime: null,
    logo: null,
    box: null,
    exitCode: null,
    failure: null,
    whenFrames: (n) => until(() => helvane.frames >= n),
    whenState: (name) => until(() => helvane.state === name),
    usePicture: (blob, name) => queue(() => runWithPicture(blob, name)),
    // Holds the program once frame n is presented, until release() or the next hold; resolves
    // once it is held there.
    holdAtFrame: (n) => {
      const previous = hold;
      hold = { frame: n };
      hold.promise = new Promise((resolve) => { hold.release = resolve; });
      if (previous) previous.release();
      return until(() => helvane.frames >= n);
    },
    release: () => {
      if (hold) hold.release();
      hold = null;
    },
  };
  let hold = null;
  window.helvane = helvane;

  function until(test) {
    return new Promise((resolve) => {
      if (test()) resolve();
      else waiters.push({ test, resolve });
    });
  }

  function changed() {
    for (let i = waiters.length - 1; i >= 0; i--) {
      if (waiters[i].test()) waiters.splice(i, 1)[0].resolve();
    }
  }

  // One run starts only after the previous one has ended.
  let pending = Promise.resolve();
  function queue(step) {
    const next = pending.then(step, step);
    pending = next.catch((error) => showPageFailure('The page failed: ' + String(error && error.message ? error.message : error)));
    return next;
  }

  // --- the Error box ----------------------------------------------------------------------

  let closeBox = null;

  function showBox(caption, text) {
    box.querySelector('.caption').textContent = caption;
    box.querySelector('.text').textContent = text;
    helvane.box = { caption, text };
    helvane.state = 'box';
    changed();
    return new Promise((resolve) => {
      closeBox = resolve;
      box.showModal();
      document.getElementById('helvane-box-ok').focus();
    });
  }

  // OK, Enter and Escape all close the dialog; its close event ends the program's wait.
  box.addEventListener('close', () => {
    const resolve = closeBox;
    closeBox = null;
    helvane.box = null;
    if (helvane.state === 'box') helvane.state = helvane.frames > 0 ? 'running' : 'loading';
    changed();
    const canvas = document.getElementById('helvane-canvas');
    if (canvas) canvas.focus();
    if (resolve) resolve();
  });

  function showPageFailure(text) {
    helvane.failure = text;
    failureLine.textContent = text;
    failureLine.hidden = false;
    return showBox('Error', text);
  }

  // --- the program's module ---------------------------------------------------------------

  // Compiled once; every run instantiates it afresh.
  let compiled = null;
  function compiledProgram() {
    if (!compiled) {
      const response = fetch('helvane.wasm');
      compiled = WebAssembly.compileStreaming(response).catch(async () => {
        // A server that does not call .wasm application/wasm still serves the bytes.
        const bytes = await (await fetch('helvane.wasm')).arrayBuffer();
        return WebAssembly.compile(bytes);
      });
    }
    return compiled;
  }

  // The canvas a run has drawn on; the page's own canvas serves the first run as it is.
  let usedCanvas = null;

  function freshCanvas() {
    const old = document.getElementById('helvane-canvas');
    if (old && old !== usedCanvas) {
      usedCanvas = old;
      return old;
    }
    const canvas = document.createElement('canvas');
    canvas.id = 'helvane-canvas';
    canvas.width = 640;
    canvas.height = 480;
    canvas.tabIndex = 0;
    if (old) {
      // Its WebGL context goes now, not whenever the collector gets to it.
      const gl = old.getContext('webgl2');
      const lose = gl && gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      old.replaceWith(canvas);
    } else {
      stage.appendChild(canvas);
    }
    usedCanvas = canvas;
    return canvas;
  }

  let current = null;

  function newInstance(run) {
    return createHelvane({
      canvas: freshCanvas(),
      instantiateWasm(imports, receive) {
        compiledProgram()
          .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch((error) => run.fail(error));
        return {};
      },
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      showBox: (caption, text) => showBox(caption, text),
      onFramePresented() {
        if (current !== run) return;
        helvane.frames++;
        if (helvane.firstFrameTime === null) helvane.firstFrameTime = performance.now();
        if (helvane.state === 'loading') helvane.state = 'running';
        changed();
        return hold && hold.frame === helvane.frames ? hold.promise : null;
      },
    });
  }

  // Starts a run that finds as logo.bmp what `logoFor(instance)` gives (bytes, or null for
  // none); `how` says where it came from.
  async function startRun(logoFor, how) {
    const run = { instance: null, done: false };
    const ended = new Promise((resolve) => {
      run.ended = (code) => {
        if (run.done) return;
        run.done = true;
        if (current === run) {
          helvane.exitCode = code;
          helvane.state = 'ended';
          changed();
        }
        resolve();
      };
    });
    run.whenEnded = ended;
    current = run;
    helvane.runs++;
    helvane.state = 'loading';
    helvane.frames = 0;
    helvane.firstFrameTime = null;
    helvane.logo = how;
    changed();
    let failed = null;
    run.fail = (error) => { failed = error; };
    let instance;
    try {
      instance = await newInstance(run);
    } catch (error) {
      failed = failed || error;
    }
    if (failed || !instance) {
      await showPageFailure('The program could not be loaded: ' + String(failed && failed.message ? failed.message : failed));
      run.ended(1);
      return run;
    }
    run.instance = instance;
    const bytes = await logoFor(instance);
    // In the program's working folder, where it looks for it.
    if (bytes) instance.FS_createDataFile('/', 'logo.bmp', bytes, true, false);
    // main waits in every frame and in every box; the promise settles when it returns.
    instance.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }).then(
      (code) => run.ended(code),
      (error) => {
        console.error('the program stopped: ' + String(error && error.message ? error.message : error));
        run.ended(1);
      });
    const canvas = document.getElementById('helvane-canvas');
    if (canvas && helvane.state !== 'box') canvas.focus();
    return run;
  }

  // Ends the current run as a user closes the program's window, and waits until it has.
  async function endRun() {
    const run = current;
    if (!run || run.done) return;
    if (closeBox) box.close();
    if (run.instance && run.instance.requestClose) run.instance.requestClose();
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(resolve, kEndTimeoutMs); });
    await Promise.race([run.whenEnded, late]);
    clearTimeout(timer);
    if (!run.done) {
      console.warn('the previous run did not end; it is left behind');
      run.ended(null);
    }
  }

  // --- the pictures ----------------------------------------------------------------------

  // Whether the program's own decoder takes `bytes`, and at what size.
  function programReads(instance, bytes) {
    const data = instance._malloc(Math.max(bytes.length, 1));
    const size = instance._malloc(8);
    try {
      instance.HEAPU8.set(bytes, data);
      if (!instance._helvane_bmp_accepts(data, bytes.length, size, size + 4)) return null;
      return { width: instance.HEAP32[size >> 2], height: instance.HEAP32[(size >> 2) + 1] };
    } finally {
      instance._free(size);
      instance._free(data);
    }
  }

  // The picture fitted into a white square, as a 24-bit BMP with the 40-byte header; null
  // when the browser cannot decode it.
  async function convertedPicture(blob) {
    let picture;
    try {
      picture = await createImageBitmap(blob);
    } catch (error) {
      return null;
    }
    const side = kConvertedSide;
    const canvas = document.createElement('canvas');
    canvas.width = side;
    canvas.height = side;
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, side, side);
    const scale = Math.min(side / picture.width, side / picture.height);
    const width = Math.max(1, Math.round(picture.width * scale));
    const height = Math.max(1, Math.round(picture.height * scale));
    context.drawImage(picture, Math.floor((side - width) / 2), Math.floor((side - height) / 2), width, height);
    picture.close();
    return bmp24(context.getImageData(0, 0, side, side));
  }

  // RGBA rows, top first, as a bottom-up 24-bit BMP.
  function bmp24(image) {
    const { width, height, data } = image;
    const rowBytes = (width * 3 + 3) & ~3;
    const pixelBytes = rowBytes * height;
    const bytes = new Uint8Array(54 + pixelBytes);
    const view = new DataView(bytes.buffer);
    bytes[0] = 0x42; // 'B'
    bytes[1] = 0x4d; // 'M'
    view.setUint32(2, bytes.length, true);
    view.setUint32(10, 54, true);
    view.setUint32(14, 40, true);
    view.setInt32(18, width, true);
    view.setInt32(22, height, true);
    view.setUint16(26, 1, true);
    view.setUint16(28, 24, true);
    view.setUint32(34, pixelBytes, true);
    view.setInt32(38, 2835, true); // 72 dots per inch
    view.setInt32(42, 2835, true);
    for (let y = 0; y < height; y++) {
      let out = 54 + (height - 1 - y) * rowBytes;
      for (let x = 0; x < width; x++) {
        const at = (y * width + x) * 4;
        bytes[out++] = data[at + 2];
        bytes[out++] = data[at + 1];
        bytes[out++] = data[at];
      }
    }
    return bytes;
  }

  // A BMP the program reads goes to it as it is; a picture the browser decodes is converted;
  // anything else goes as it is, and the program's own box says why.
  async function runWithPicture(blob, name) {
    await endRun();
    const bytes = new Uint8Array(await blob.arrayBuffer());
    await startRun(async (instance) => {
      const size = programReads(instance, bytes);
      if (size) return bytes;
      const converted = await convertedPicture(blob);
      if (!converted) return bytes;
      helvane.logo = 'converted';
      return converted;
    }, 'as-is');
    console.log('logo.bmp: ' + name + ' (' + helvane.logo + ')');
  }

  async function firstRun() {
    let logo = null;
    try {
      const response = await fetch('logo.bmp', { cache: 'no-store' });
      if (response.ok) logo = new Uint8Array(await response.arrayBuffer());
    } catch (error) {
      logo = null;
    }
    // No logo.bmp beside the page: a white cube, nothing said, as on the desktop.
    await startRun(() => logo, logo ? 'server' : 'none');
  }

  // --- dropping and picking -----------------------------------------------------------------

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) helvane.usePicture(file, file.name);
  });
  fileInput.addEventListener('change', () => {
    const file = fileInput.files[0];
    fileInput.value = '';
    if (file) helvane.usePicture(file, file.name);
  });

  compiledProgram();
  queue(firstRun);
})();
