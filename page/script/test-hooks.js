// What the page's tests and benchmarks need beside window.helvane, never shipped: the build
// bundles this apart from the page, the tests put it beside index.html, and the page loads it
// only when its address asks for it (page.js), before its first run. window.helvaneTest:
//   whenFrames(n), whenState(name)  resolve once the current run has presented n frames / is in state
//   holdAtFrame(n)                  holds the program once frame n is presented, until release()
//                                   or the next hold; resolves once it is held there
//   release()
//   usePicture(blob, name)          as a dropped picture; resolves once its run has started
//   input()                         what the current run's program listens to on its canvas,
//                                   seen from here: { listeners: the event types it listens to,
//                                   events: per type, how many its listeners were called with,
//                                   codes: the KeyboardEvent.code of each keydown, in order };
//                                   null before it listens
//   shareStandIn(can)               the Web Share API in the page's own realm (where a test's
//                                   evaluate may not reach, as in Firefox): canShare says CAN,
//                                   share(data) keeps what it was handed and resolves
//   shared()                        what each share() call was handed: { files, name, type, size,
//                                   activated: whether a click's activation was on }

export function install({ store, runs, usePicture }) {
  let hold = null;
  runs.addHolder((frame) => (hold && hold.frame === frame ? hold.promise : undefined));

  function release() {
    if (hold) hold.release();
    hold = null;
  }

  function holdAtFrame(n) {
    release();
    hold = { frame: n };
    hold.promise = new Promise((resolve) => { hold.release = resolve; });
    return store.until((state) => state.frames >= n);
  }

  // Each listener a run's program adds to its canvas is wrapped before it is added, so every
  // event it is called with is seen here first; the canvas is the run's, made before its module.
  const listening = new WeakMap();
  runs.onRunStarted((run) => {
    const seen = { listeners: [], events: {}, codes: [] };
    listening.set(run, seen);
    const canvas = run.canvas;
    const add = canvas.addEventListener;
    canvas.addEventListener = function (type, listener, options) {
      seen.listeners.push(type);
      return add.call(this, type, function (event) {
        seen.events[type] = (seen.events[type] || 0) + 1;
        if (type === 'keydown') seen.codes.push(event.code);
        return listener.call(this, event);
      }, options);
    };
  });

  function input() {
    const seen = listening.get(runs.current());
    return seen && seen.listeners.length ? seen : null;
  }

  const shares = [];
  function shareStandIn(can) {
    shares.length = 0;
    Object.defineProperty(navigator, 'canShare', { configurable: true, value: () => can });
    Object.defineProperty(navigator, 'share', { configurable: true, value: (data) => {
      const file = data.files && data.files[0];
      shares.push({ files: data.files ? data.files.length : 0, name: file && file.name, type: file && file.type,
        size: file && file.size, activated: navigator.userActivation ? navigator.userActivation.isActive : null });
      return Promise.resolve();
    } });
  }

  window.helvaneTest = Object.freeze({
    whenFrames: (n) => store.until((state) => state.frames >= n),
    whenState: (name) => store.until((state) => state.state === name),
    holdAtFrame,
    release,
    usePicture: (blob, name) => usePicture(blob, name),
    input,
    shareStandIn,
    shared: () => shares.slice(),
  });
}
