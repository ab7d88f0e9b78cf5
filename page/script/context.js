// The browser may take a run's WebGL context back (too many, a GPU reset). Until it gives it
// back the stage says what happened, and after a while that it has not; once it does, the
// program runs again with the same picture.
import * as words from './sentences.js';

// How long the page waits for a lost WebGL context to come back before it says it has not.
const kContextBackMs = 10000;

export function watchContexts({ store, runs, notices }) {
  runs.onRunStarted((run) => {
    let timer = null;
    run.canvas.addEventListener('webglcontextlost', (event) => {
      if (runs.current() !== run) return;
      event.preventDefault();
      store.set({ contextLost: true });
      notices.showNotice(words.contextLost, false);
      timer = setTimeout(() => notices.showNotice(words.contextNotBack, true), kContextBackMs);
    });
    run.canvas.addEventListener('webglcontextrestored', () => {
      clearTimeout(timer);
      if (runs.current() !== run) return;
      store.set({ contextLost: false });
      runs.queue(async () => {
        if (runs.current() !== run) return;
        await runs.endRun();
        notices.hideNotice();
        await runs.startRun(run.picture, run.how);
      });
    });
  });
}
