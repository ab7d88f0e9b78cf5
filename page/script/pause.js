// Pause and Play: while paused, the program's loop waits in its swap at the frame gate. A
// device that asks for less motion gets a still cube from the first frame on, and the words
// to play it. A paused program still learns of a new size: one frame goes through, then it
// waits again.
import * as words from './sentences.js';

export function createPause({ store, runs, notices }) {
  const button = document.getElementById('helvane-pause');
  const stage = document.getElementById('helvane-stage');
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  let motionDecided = false;
  // Lets the held frame go.
  let wake = null;

  function letOneFrameGo() {
    const resume = wake;
    wake = null;
    if (resume) resume();
  }

  function setPaused(paused) {
    store.set({ paused });
    if (!paused) letOneFrameGo();
  }

  runs.addHolder(() => {
    if (!store.get().paused) return undefined;
    return new Promise((resolve) => { wake = resolve; });
  });

  runs.onFirstFrame(() => {
    if (motionDecided) return;
    motionDecided = true;
    if (reducedMotion.matches) {
      setPaused(true);
      notices.say(words.stillForLessMotion);
    }
  });

  store.subscribe((state, changed) => {
    if (!changed.paused) return;
    const shown = words.pauseButton(state.paused);
    button.textContent = shown.text;
    button.setAttribute('aria-label', shown.label);
  });

  button.addEventListener('click', () => {
    setPaused(!store.get().paused);
    const { paused, note, picture } = store.get();
    if (!paused && note === null) notices.say(picture ? words.onTheCube(picture) : '');
  });

  let stageSize = '';
  new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].contentRect;
    const size = box.width + 'x' + box.height + '@' + window.devicePixelRatio;
    if (size !== stageSize && stageSize && store.get().paused) letOneFrameGo();
    stageSize = size;
  }).observe(stage);

  // The button as it starts: Pause, with its label.
  const shown = words.pauseButton(false);
  button.textContent = shown.text;
  button.setAttribute('aria-label', shown.label);
}
