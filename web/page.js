// The page around the program. Each run is a fresh module instance on a fresh canvas, given
// logo.bmp as a file before main starts, as the desktop program finds it in its folder: the
// server's logo.bmp on the first run, a visitor's dropped or picked picture on later ones.
// The program's Error box is the page's dialog; everything else the page says is its own,
// on the stage and in the status line under it. window.helvane tells how the current run
// is doing, for the page's own tests and benchmarks.
'use strict';

(function () {
  // What a converted picture becomes: a square every OpenGL and WebGL takes, as scripts/run.sh
  // makes it on the desktop.
  const kConvertedSide = 256;
  // How long an ending run may take to see the close before the page moves on without it.
  const kEndTimeoutMs = 5000;
  // A picture that takes longer than this to read and convert is announced.
  const kSlowPictureMs = 50;
  // How long the page waits for a lost WebGL context to come back before it says it has not.
  const kContextBackMs = 10000;
  // The one-line server command the README gives for a copy of the site on disk.
  const kServeCommand = 'python3 -m http.server 8000';

  const stage = document.getElementById('helvane-stage');
  const notice = document.getElementById('helvane-notice');
  const box = document.getElementById('helvane-box');
  const boxExplanation = document.getElementById('helvane-box-explanation');
  const fileInput = document.getElementById('helvane-file');
  const pickerLabel = document.getElementById('helvane-picker-label');
  const pauseButton = document.getElementById('helvane-pause');
  const saveButton = document.getElementById('helvane-save');
  const statusLine = document.getElementById('helvane-status');
  const failureLine = document.getElementById('helvane-failure');

  // The program's files by the names the build gave them (content-hashed): the wasm is the
  // one index.html preloads, the explainer's files are named on this script's element.
  const pageScript = document.currentScript;
  const programWasm = document.getElementById('helvane-wasm').getAttribute('href');
  const programScript = document.getElementById('helvane-script').getAttribute('src');
  const explainerScript = pageScript.dataset.explainer;
  const explainerWasm = pageScript.dataset.explainerWasm;
  const saveScript = pageScript.dataset.save;

  const waiters = [];
  const helvane = {
    state: 'loading',
    runs: 0,
    frames: 0,
    firstFrameTime: null,
    logo: null,
    picture: null,
    box: null,
    explanation: null,
    note: null,
    exitCode: null,
    failure: null,
    paused: false,
    whenFrames: (n) => until(() => helvane.frames >= n),
    whenState: (name) => until(() => helvane.state === name),
    usePicture: (blob, name) => usePicture(blob, name),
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
    // What the current run's program took of the canvas's input: a count per kind of event
    // and the last keys pressed, as virtual keys; null before it listens.
    input: () => (current && current.instance && current.instance.helvaneInput ? current.instance.helvaneInput.taken : null),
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

  function messageOf(error) {
    return String(error && error.message ? error.message : error);
  }

  // One run starts only after the previous one has ended.
  let pending = Promise.resolve();
  function queue(step) {
    const next = pending.then(step, step);
    pending = next.catch((error) => cannotStart('The page failed: ' + messageOf(error) + '. Reloading the page may help.'));
    return next;
  }

  // --- what the page says ----------------------------------------------------------------

  function say(text) {
    statusLine.textContent = text;
  }

  // Over the stage, until hidden; a failure is an alert, the rest polite news.
  function showNotice(text, alert) {
    notice.textContent = text;
    notice.setAttribute('role', alert ? 'alert' : 'status');
    notice.hidden = false;
  }

  function hideNotice() {
    notice.hidden = true;
    notice.textContent = '';
  }

  function sizeText(bytes) {
    if (bytes < 1024) return bytes + ' bytes';
    if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(0) + ' KB';
    return (bytes / (1024 * 1024)).toFixed(1) + ' MB';
  }

  function describeCanvas() {
    const canvas = document.getElementById('helvane-canvas');
    if (!canvas) return;
    const motion = helvane.paused ? 'A still cube' : 'A turning cube';
    canvas.setAttribute('aria-label', helvane.picture ? motion + ' with the picture ' + helvane.picture + ' on each face'
      : motion + ' with white faces');
  }

  // The program could not start, or stopped for good: the stage says why and what to do, and
  // the controls say why they cannot help.
  function cannotStart(text) {
    helvane.failure = text;
    helvane.state = 'failed';
    showNotice(text, true);
    failureLine.textContent = text;
    failureLine.hidden = false;
    fileInput.disabled = true;
    pickerLabel.textContent = 'Pictures cannot be put on the cube: the program could not start (see above).';
    pauseButton.disabled = true;
    saveButton.disabled = true;
    changed();
  }

  // --- the Error box ----------------------------------------------------------------------

  let closeBox = null;
  let focusAfterBox = null;

  function showBox(caption, text) {
    box.querySelector('.caption').textContent = caption;
    box.querySelector('.text').textContent = text;
    boxExplanation.textContent = '';
    boxExplanation.hidden = true;
    helvane.box = { caption, text };
    helvane.explanation = null;
    helvane.state = 'box';
    const active = document.activeElement;
    focusAfterBox = active && active !== document.body ? active : null;
    changed();
    if (current && current.picture) explainRefusal(current);
    return new Promise((resolve) => {
      closeBox = resolve;
      box.showModal();
      document.getElementById('helvane-box-ok').focus();
    });
  }

  // OK, Enter and Escape all close the dialog; its close event ends the program's wait, and
  // focus goes back to the control the visitor used (none at load: none after).
  box.addEventListener('close', () => {
    const resolve = closeBox;
    closeBox = null;
    helvane.box = null;
    if (helvane.state === 'box') helvane.state = helvane.frames > 0 ? 'running' : 'loading';
    changed();
    const back = focusAfterBox && focusAfterBox.isConnected && !focusAfterBox.disabled ? focusAfterBox : null;
    focusAfterBox = null;
    if (back) back.focus();
    else if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    if (resolve) resolve();
  });

  // Under the program's own text: what was wrong with this file, from the project's explainer.
  async function explainRefusal(run) {
    const { bytes, name, fromSite, readable } = run.picture;
    let why;
    try {
      why = (await explainer()).explain(bytes, name, fromSite);
    } catch (error) {
      console.warn('no explanation: ' + messageOf(error));
      return;
    }
    if (!why || current !== run || helvane.box === null) return;
    let lead;
    if (fromSite) lead = 'This site\'s ' + name + ' is not a picture the program takes.';
    else if (bytes.length === 0) lead = name + ' is empty.';
    else if (!readable) lead = name + ' is not a picture this browser can read.';
    else lead = name + ' is not a picture the program takes.';
    const text = lead + ' ' + why.charAt(0).toUpperCase() + why.slice(1);
    helvane.explanation = text;
    boxExplanation.textContent = text;
    boxExplanation.hidden = false;
    changed();
  }

  // --- the program's files ----------------------------------------------------------------

  class StartFailure extends Error {}

  let policyRefusedWasm = false;
  document.addEventListener('securitypolicyviolation', (event) => {
    if (event.blockedURI === 'wasm-eval' || /wasm|eval/.test(event.violatedDirective + ' ' + event.blockedURI)) policyRefusedWasm = true;
  });

  function refusedByPolicy(error) {
    return policyRefusedWasm || /Content Security Policy|unsafe-eval/i.test(messageOf(error));
  }

  // Each wasm is fetched once (the request index.html preloads) and compiled once; every run
  // instantiates it afresh. A server that does not call it application/wasm gets its bytes
  // compiled as they are, without a second download.
  const compiled = new Map();
  function compiledWasm(url) {
    if (!compiled.has(url)) {
      compiled.set(url, fetch(url).then(async (response) => {
        if (!response.ok) {
          throw new StartFailure('The program\'s file ' + url + ' is missing on this site (the server answered ' +
            response.status + '). Reload the page; if that does not help, the site\'s host should put all its files back.');
        }
        const type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
        try {
          if (type === 'application/wasm') return await WebAssembly.compileStreaming(response);
          return await WebAssembly.compile(await response.arrayBuffer());
        } catch (error) {
          if (refusedByPolicy(error)) throw policyFailure();
          throw new StartFailure('The program\'s file ' + url + ' is damaged: this browser cannot read it as ' +
            'WebAssembly. Reload the page; if that does not help, the site\'s host should upload its files again.');
        }
      }, (error) => {
        throw new StartFailure('The program\'s file ' + url + ' could not be downloaded (' + messageOf(error) +
          '). Check the connection and reload the page.');
      }));
    }
    return compiled.get(url);
  }

  function policyFailure() {
    return new StartFailure('This site\'s security policy does not let the browser run WebAssembly, and the ' +
      'cube is drawn by a WebAssembly program. The site\'s host has to allow it: \'wasm-unsafe-eval\' in the ' +
      'script-src of its Content-Security-Policy (the README\'s section for hosts shows how).');
  }

  // Why a script of the site is not there: missing on the server, or there and damaged.
  function scriptFailure(url, what) {
    const entry = performance.getEntriesByName(new URL(url, location.href).href)[0];
    const status = entry && entry.responseStatus;
    const why = status && status >= 400 ? 'is missing on this site (the server answered ' + status + ')'
      : 'did not load or is damaged';
    return new StartFailure('The ' + what + ' ' + url + ' ' + why + '. Reload the page; if that does not help, ' +
      'the site\'s host should upload all its files again.');
  }

  // A module factory's instance; rejects, never hangs, when its wasm cannot be had.
  function loadModule(factory, wasmUrl, options) {
    return new Promise((resolve, reject) => {
      factory(Object.assign({}, options, {
        instantiateWasm(imports, receive) {
          compiledWasm(wasmUrl)
            .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
            .catch((error) => reject(refusedByPolicy(error) ? policyFailure() : error));
          return {};
        },
        onAbort: (what) => reject(new StartFailure('The program stopped while loading (' + String(what) + '). Reload the page.')),
      })).then(resolve, reject);
    });
  }

  // The explainer: the project's own decoder and refusal explainer in a small module of their
  // own, fetched the first time a visitor gives a picture or the program refuses one.
  let explainerModule = null;
  function explainer() {
    if (!explainerModule) {
      explainerModule = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = explainerScript;
        script.onload = resolve;
        script.onerror = () => reject(scriptFailure(explainerScript, 'picture checker'));
        document.head.appendChild(script);
      }).then(() => loadModule(window.createExplainer, explainerWasm, {})).then((module) => {
        function withBytes(bytes, use) {
          const data = module._malloc(Math.max(bytes.length, 1));
          try {
            module.HEAPU8.set(bytes, data);
            return use(data);
          } finally {
            module._free(data);
          }
        }
        return {
          // Whether the program's decoder takes `bytes`, and at what size; null when not.
          accepts(bytes) {
            const size = module._malloc(8);
            try {
              if (!withBytes(bytes, (data) => module._helvane_bmp_accepts(data, bytes.length, size, size + 4))) return null;
              return { width: module.HEAP32[size >> 2], height: module.HEAP32[(size >> 2) + 1] };
            } finally {
              module._free(size);
            }
          },
          // Why the program refuses `bytes`, in bmpcheck's words; '' when it takes them.
          explain(bytes, name, withFix) {
            return withBytes(bytes, (data) => module.ccall('helvane_explain', 'string', ['number', 'number', 'string', 'number'],
              [data, bytes.length, name, withFix ? 1 : 0]));
          },
        };
      });
      explainerModule.catch(() => { explainerModule = null; });
    }
    return explainerModule;
  }

  // --- the graphics ------------------------------------------------------------------------

  // The browser's texture limit, read once: from the context a run draws with (asking its
  // canvas again gives that same context), or where none is at hand, from a context of its own.
  let textureLimit;
  function maxTextureSize(drawnCanvas) {
    if (textureLimit !== undefined) return textureLimit;
    const drawn = drawnCanvas && drawnCanvas.getContext('webgl2');
    if (drawn && !drawn.isContextLost()) {
      textureLimit = drawn.getParameter(drawn.MAX_TEXTURE_SIZE);
      return textureLimit;
    }
    textureLimit = null;
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
    if (gl) {
      textureLimit = gl.getParameter(gl.MAX_TEXTURE_SIZE);
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
    return textureLimit;
  }

  function hasWebGL() {
    return maxTextureSize() !== null;
  }

  // A picture the program takes but WebGL cannot hold: the cube is white, and the page says so.
  function noteTooLarge(run, size) {
    const limit = maxTextureSize(run.canvas);
    if (current !== run || !size || !limit || (size.width <= limit && size.height <= limit)) return;
    const where = run.picture.fromSite ? 'This site\'s ' + run.picture.name : run.picture.name;
    helvane.note = where + ' is ' + size.width + ' x ' + size.height + ' pixels, more than this browser\'s graphics ' +
      'can hold (' + limit + ' pixels a side at most), so the cube is white, as a desktop OpenGL that refuses a picture ' +
      'shows it. A picture no larger than ' + limit + ' x ' + limit + ' shows.';
    say(helvane.note);
    changed();
  }

  // The size of a picture the browser reads; null when it cannot.
  async function browserSize(blob) {
    try {
      const picture = await createImageBitmap(blob);
      const size = { width: picture.width, height: picture.height };
      picture.close();
      return size;
    } catch (error) {
      return null;
    }
  }

  // The site's logo's size: the browser reads most BMPs itself; what it does not (a picture
  // larger than it decodes) the program's decoder measures.
  async function siteLogoSize(bytes) {
    const size = await browserSize(new Blob([bytes], { type: 'image/bmp' }));
    if (size) return size;
    try {
      return (await explainer()).accepts(bytes);
    } catch (error) {
      return null;
    }
  }

  // --- runs --------------------------------------------------------------------------------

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
    canvas.tabIndex = 0;
    canvas.setAttribute('role', 'img');
    if (old) {
      // Its WebGL context goes now, not whenever the collector gets to it.
      const gl = old.getContext('webgl2') || old.getContext('webgl');
      const lose = gl && gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      old.replaceWith(canvas);
    } else {
      stage.prepend(canvas);
    }
    usedCanvas = canvas;
    return canvas;
  }

  let current = null;

  // --- Pause and Play: the program's loop waits in its swap while paused --------------------

  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  let motionDecided = false;

  function setPaused(paused) {
    helvane.paused = paused;
    pauseButton.textContent = paused ? 'Play' : 'Pause';
    pauseButton.setAttribute('aria-label', paused ? 'Play: turn the cube' : 'Pause: stop the cube');
    if (!paused && current) current.release();
    describeCanvas();
    changed();
  }

  pauseButton.addEventListener('click', () => {
    setPaused(!helvane.paused);
    if (!helvane.paused && helvane.note === null) say(helvane.picture ? 'On the cube: ' + helvane.picture + '.' : '');
  });

  function newInstance(run, canvas) {
    return loadModule(window.createHelvane, programWasm, {
      canvas,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      showBox: (caption, text) => showBox(caption, text),
      onFramePresented() {
        if (current !== run || run.done) return undefined;
        helvane.frames++;
        if (helvane.firstFrameTime === null) firstFrame(run);
        if (helvane.state === 'loading') helvane.state = 'running';
        changed();
        if (hold && hold.frame === helvane.frames) return hold.promise;
        if (!helvane.paused) return undefined;
        if (!run.waiting) run.waiting = new Promise((resolve) => { run.resume = resolve; });
        return run.waiting;
      },
    });
  }

  function firstFrame(run) {
    helvane.firstFrameTime = performance.now();
    hideNotice();
    if (!motionDecided) {
      motionDecided = true;
      if (reducedMotion.matches) {
        setPaused(true);
        say('The cube stands still because this device asks for less motion. Press Play to turn it.');
      }
    }
    if (run.size) noteTooLarge(run, run.size);
    else if (run.picture && run.picture.fromSite) siteLogoSize(run.picture.bytes).then((size) => noteTooLarge(run, size));
  }

  // --- Save: what the save module (web/save/, fetched on first use) may use of the page ----

  const saveHost = {
    // The stage's picture's name (null: the white cube), and whether its cube is drawn now.
    picture: () => helvane.picture,
    drawing: () => helvane.state === 'running' && current !== null && !current.done,
    // A program of its own on CANVAS, off the stage, with the stage's picture: takeFrame gets
    // its frames as they are drawn, no box of it is shown (the stage showed any); `ended`
    // settles when its main returns, and end() closes it as a user closes its window and gives
    // back its WebGL context.
    async program(canvas, takeFrame) {
      const picture = current && current.picture;
      const instance = await loadModule(window.createHelvane, programWasm, {
        canvas,
        print: (line) => console.log(line),
        printErr: (line) => console.warn(line),
        showBox: () => Promise.resolve(),
        takeFrame,
      });
      if (picture) {
        const at = instance.ccall('helvane_web_put_file', 'number', ['string', 'number'], ['logo.bmp', picture.bytes.length]);
        if (at) instance.HEAPU8.set(picture.bytes, at);
      }
      const ended = instance.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }).catch(() => 1);
      return {
        ended,
        async end() {
          instance.requestClose();
          await ended;
          instance.stopListening();
          const lose = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
          if (lose) lose.loseContext();
        },
      };
    },
    // The stage's next frame, given to take(canvas) as it is drawn; a paused stage lets that
    // one frame through and stays paused.
    stageFrame(take) {
      const run = current;
      return new Promise((resolve, reject) => {
        run.instance.takeFrame = () => {
          run.instance.takeFrame = null;
          try {
            resolve(take(run.canvas));
          } catch (error) {
            reject(error);
          }
          return null;
        };
        if (helvane.paused) run.release();
      });
    },
  };

  let saveControl = null;
  saveButton.addEventListener('click', () => {
    saveControl = saveControl || import(new URL(saveScript, location.href).href).then((save) => save.saveControl(saveHost, saveButton));
    saveControl.then((control) => control.toggle(), (error) => {
      saveControl = null;
      say('Saving is not available: the page\'s file for it did not load (' + messageOf(error) + '). Reload the page.');
    });
  });

  // Starts a run whose logo.bmp is `picture.bytes` (null: none); `how` says where it came from.
  async function startRun(picture, how) {
    const run = { instance: null, done: false, picture, how, size: picture ? picture.size : null, waiting: null };
    run.release = () => {
      const resume = run.resume;
      run.waiting = null;
      run.resume = null;
      if (resume) resume();
    };
    const ended = new Promise((resolve) => {
      run.ended = (code) => {
        if (run.done) return;
        run.done = true;
        run.release();
        if (run.instance && run.instance.stopListening) run.instance.stopListening();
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
    helvane.picture = picture ? picture.name : null;
    helvane.note = null;
    helvane.exitCode = null;
    changed();
    if (typeof window.createHelvane !== 'function') throw scriptFailure(programScript, 'program\'s script');
    const canvas = freshCanvas();
    run.canvas = canvas;
    describeCanvas();
    watchContext(run, canvas);
    run.instance = await newInstance(run, canvas);
    // In the program's working folder, where it looks for it. A file past 4 GiB is given as
    // 4 GiB - 1 bytes: either way more than the program has room for, so it opens and cannot be
    // mapped.
    if (picture) {
      const size = Math.min(picture.bytes.length, 0xFFFFFFFF);
      const at = run.instance.ccall('helvane_web_put_file', 'number', ['string', 'number'], ['logo.bmp', size]);
      if (at) run.instance.HEAPU8.set(picture.bytes, at);
    }
    // main waits in every frame and in every box; the promise settles when it returns.
    run.instance.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }).then(
      (code) => afterRun(run, code),
      (error) => {
        console.error('the program stopped: ' + messageOf(error));
        afterRun(run, 1);
      });
    return run;
  }

  // A run that ends with a failure before its first frame could not start: the page says why.
  function afterRun(run, code) {
    const startedDrawing = current === run && helvane.frames > 0;
    run.ended(code);
    if (current !== run || startedDrawing || code === 0) return;
    if (!hasWebGL()) {
      cannotStart('This browser gives the page no WebGL, and the cube is drawn with it. Turn on hardware ' +
        'acceleration (graphics) in the browser\'s settings and reload, or open the page in another browser.');
    } else {
      cannotStart('The program could not start. Reloading the page may help.');
    }
  }

  // Ends the current run as a user closes the program's window, and waits until it has.
  async function endRun() {
    const run = current;
    if (!run || run.done) return;
    if (closeBox) box.close();
    if (run.instance && run.instance.requestClose) run.instance.requestClose();
    run.release();
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(resolve, kEndTimeoutMs); });
    await Promise.race([run.whenEnded, late]);
    clearTimeout(timer);
    if (!run.done) {
      console.warn('the previous run did not end; it is left behind');
      run.ended(null);
    }
  }

  // The browser may take the WebGL context back (too many, a GPU reset). When it gives it back,
  // the program runs again with the same picture; until then the stage says what happened.
  function watchContext(run, canvas) {
    let timer = null;
    canvas.addEventListener('webglcontextlost', (event) => {
      if (current !== run) return;
      event.preventDefault();
      helvane.contextLost = true;
      showNotice('The browser took back the graphics the cube is drawn with. The cube starts again when it gives them back.', false);
      timer = setTimeout(() => {
        showNotice('The browser has not given back the graphics the cube is drawn with. Reload the page to start it again.', true);
      }, kContextBackMs);
      changed();
    });
    canvas.addEventListener('webglcontextrestored', () => {
      clearTimeout(timer);
      if (current !== run) return;
      helvane.contextLost = false;
      queue(async () => {
        if (current !== run) return;
        await endRun();
        hideNotice();
        await startRun(run.picture, run.how);
      });
    });
  }

  // --- the pictures ----------------------------------------------------------------------

  // The picture as the browser draws it: an ImageBitmap, or for what createImageBitmap does
  // not take (SVG), an image element; null when the browser cannot read it.
  async function drawable(blob) {
    try {
      return await createImageBitmap(blob);
    } catch (error) {
      // An image element reads what a bitmap does not (SVG).
    }
    const url = URL.createObjectURL(blob);
    try {
      const image = new Image();
      image.src = url;
      await image.decode();
      const width = image.naturalWidth || kConvertedSide;
      const height = image.naturalHeight || kConvertedSide;
      return { image, width, height, close() {} };
    } catch (error) {
      return null;
    } finally {
      URL.revokeObjectURL(url);
    }
  }

  // The picture fitted into a white square, as a 24-bit BMP with the 40-byte header; null
  // when the browser cannot read it.
  async function convertedPicture(blob) {
    const picture = await drawable(blob);
    if (!picture) return null;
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
    context.drawImage(picture.image || picture, Math.floor((side - width) / 2), Math.floor((side - height) / 2), width, height);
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

  // A BMP the program reads goes to it as it is; a picture the browser draws is converted;
  // anything else goes as it is, and the program's own box says why. The current run turns on
  // while the picture is read and converted.
  async function runWithPicture(blob, name) {
    const slow = setTimeout(() => say('Reading and converting ' + name + ' (' + sizeText(blob.size) + ')…'), kSlowPictureMs);
    let picture;
    let how = 'as-is';
    try {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const checker = await explainer();
      const size = checker.accepts(bytes);
      picture = { bytes, name, fromSite: false, readable: true, size };
      if (!size) {
        const converted = await convertedPicture(blob);
        if (converted) {
          picture = { bytes: converted, name, fromSite: false, readable: true, size: null };
          how = 'converted';
        } else {
          picture.readable = false;
        }
      }
    } finally {
      clearTimeout(slow);
    }
    await endRun();
    if (helvane.failure) return;
    say('On the cube: ' + name + '.');
    await startRun(picture, how);
    console.log('logo.bmp: ' + name + ' (' + how + ')');
  }

  function usePicture(blob, name) {
    if (helvane.failure) {
      say(name + ' cannot be shown: the program could not start (see above).');
      return Promise.resolve();
    }
    return queue(() => runWithPicture(blob, name).catch((error) => {
      if (error instanceof StartFailure) cannotStart(error.message);
      else say(name + ' could not be read: ' + messageOf(error) + '.');
    }));
  }

  async function firstRun() {
    if (location.protocol === 'file:') {
      cannotStart('This page was opened from a file on this computer, and browsers do not let such a page load the ' +
        'program that draws the cube. Serve the folder instead and open its address: for example run ' + kServeCommand +
        ' in the folder, then open http://localhost:8000/');
      return;
    }
    showNotice('Loading the cube…', false);
    let logo = null;
    try {
      // The request index.html preloads beside the program's wasm, so neither waits for this script.
      const response = await fetch('logo.bmp');
      if (response.ok) logo = new Uint8Array(await response.arrayBuffer());
    } catch (error) {
      logo = null;
    }
    // No logo.bmp beside the page: a white cube, nothing said, as on the desktop.
    const picture = logo ? { bytes: logo, name: 'logo.bmp', fromSite: true, readable: true, size: null } : null;
    try {
      await startRun(picture, logo ? 'server' : 'none');
    } catch (error) {
      cannotStart(error instanceof StartFailure ? error.message : 'The program could not start: ' + messageOf(error) +
        '. Reloading the page may help.');
    }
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
    const files = event.dataTransfer ? event.dataTransfer.files : [];
    if (!files.length) return;
    const file = files[0];
    fileInput.value = '';
    usePicture(file, file.name);
    if (files.length > 1) {
      const told = files.length + ' files were dropped; the cube shows the first, ' + file.name + '.';
      pending.then(() => { if (!helvane.failure) say(told + ' ' + statusLine.textContent); });
    }
  });
  fileInput.addEventListener('change', () => {
    const file = fileInput.files[0];
    if (file) usePicture(file, file.name);
  });

  // A paused program still learns of a new size: one frame goes through, then it waits again.
  let stageSize = '';
  new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].contentRect;
    const size = box.width + 'x' + box.height + '@' + window.devicePixelRatio;
    if (size !== stageSize && stageSize && helvane.paused && current) current.release();
    stageSize = size;
  }).observe(stage);

  setPaused(false);
  if (location.protocol !== 'file:') compiledWasm(programWasm).catch(() => {});
  queue(firstRun);
})();
