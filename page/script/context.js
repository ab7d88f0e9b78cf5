// The browser may take a run's WebGL context back (too many, a GPU reset), and the program
// says when it does and when it gives it back. Until then the stage says what happened, and
// after a while that it has not; once it does, the program runs again with the same picture.
import * as words from './sentences.js';

// How long the page waits for a lost WebGL context to come back before it says it has not.
const kContextBackMs = 10000;

export function watchContexts({ store, runs, notices }) {
  runs.onContextLoss((run, lost) => {
    clearTimeout(run.lossTimer);
    if (runs.current() !== run) return;
    store.set({ contextLost: lost });
    if (lost) {
      notices.showNotice(words.contextLost, false);
      run.lossTimer = setTimeout(() => notices.showNotice(words.contextNotBack, true), kContextBackMs);
      return;
    }
    runs.queue(async () => {
      if (runs.current() !== run) return;
      await runs.endRun();
      notices.hideNotice();
      await runs.startRun(run.picture, run.how);
    });
  });
}
