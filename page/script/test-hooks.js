// What the page's tests and benchmarks need beside window.helvane, never shipped: the build
// bundles this apart from the page, the tests put it beside index.html, and the page loads it
// only when its address asks for it (page.js), before its first run. window.helvaneTest:
//   whenFrames(n), whenState(name)  resolve once the current run has presented n frames / is in state
//   holdAtFrame(n)                  holds the program once frame n is presented, until release()
//                                   or the next hold; resolves once it is held there
//   release()
//   usePicture(blob, name)          as a dropped picture; resolves once its run has started
//   input()                         what the current run's program took of the canvas's input:
//                                   a count per kind of event and the last keys pressed, as
//                                   virtual keys; null before it listens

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

  function input() {
    const run = runs.current();
    const instance = run && run.instance;
    return instance && instance.helvaneInput ? instance.helvaneInput.taken : null;
  }

  window.helvaneTest = Object.freeze({
    whenFrames: (n) => store.until((state) => state.frames >= n),
    whenState: (name) => store.until((state) => state.state === name),
    holdAtFrame,
    release,
    usePicture: (blob, name) => usePicture(blob, name),
    input,
  });
}
