// What the page says around the program: the status line under the stage, the notice over
// it, the canvas's name for screen readers, and a failure to start, which the stage, the
// line under it and the controls all show once the state has it.
import * as words from './sentences.js';

export function createNotices(store) {
  const notice = document.getElementById('helvane-notice');
  const statusLine = document.getElementById('helvane-status');
  const failureLine = document.getElementById('helvane-failure');
  const fileInput = document.getElementById('helvane-file');
  const pickerLabel = document.getElementById('helvane-picker-label');
  const pauseButton = document.getElementById('helvane-pause');

  function say(text) {
    statusLine.textContent = text;
  }

  function said() {
    return statusLine.textContent;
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

  function describeCanvas() {
    const canvas = document.getElementById('helvane-canvas');
    const { paused, picture } = store.get();
    if (canvas) canvas.setAttribute('aria-label', words.canvasLabel(paused, picture));
  }

  // The program could not start, or stopped for good: the stage says why and what to do, and
  // the controls say why they cannot help.
  function cannotStart(text) {
    store.set({ failure: text, state: 'failed' });
  }

  store.subscribe((state, changed) => {
    if (changed.paused || changed.picture) describeCanvas();
    if (changed.failure && state.failure !== null) {
      showNotice(state.failure, true);
      failureLine.textContent = state.failure;
      failureLine.hidden = false;
      fileInput.disabled = true;
      pickerLabel.textContent = words.pickerOff;
      pauseButton.disabled = true;
    }
  });

  return { say, said, showNotice, hideNotice, describeCanvas, cannotStart };
}
