// The program's Error box as the page's dialog, and under the program's own text, for a
// picture it refused, what is wrong with that file in the picture checker's words. OK, Enter
// and Escape all close it; its close ends the program's wait, and focus goes back to the
// control the visitor used (none at load: none after).
import { messageOf } from './program.js';
import * as words from './sentences.js';

// What is wrong with PICTURE, a picture the program refused, in the picture checker's words
// under the lead the page gives them; null when the checker has none. For the page's box and
// the cube element's.
export async function refusalWords(picture, explainer) {
  const { bytes, name, fromSite } = picture;
  let why;
  try {
    why = (await explainer()).explain(bytes, name, fromSite);
  } catch (error) {
    console.warn('no explanation: ' + messageOf(error));
    return null;
  }
  return why ? words.refusal(picture, why) : null;
}

export function createBox(store, explainer) {
  const box = document.getElementById('helvane-box');
  const explanation = document.getElementById('helvane-box-explanation');
  let closeBox = null;
  let focusAfterBox = null;
  // The run whose box is open: an explanation that comes after its box closed is dropped.
  let shownFor = null;

  // The program's box for RUN; resolves when it is closed.
  function show(caption, text, run) {
    box.querySelector('.caption').textContent = caption;
    box.querySelector('.text').textContent = text;
    explanation.textContent = '';
    explanation.hidden = true;
    shownFor = run;
    const active = document.activeElement;
    focusAfterBox = active && active !== document.body ? active : null;
    store.set({ box: { caption, text }, explanation: null, state: 'box' });
    if (run.picture) explain(run);
    return new Promise((resolve) => {
      closeBox = resolve;
      box.showModal();
      document.getElementById('helvane-box-ok').focus();
    });
  }

  async function explain(run) {
    const text = await refusalWords(run.picture, explainer);
    if (!text || shownFor !== run || store.get().box === null) return;
    explanation.textContent = text;
    explanation.hidden = false;
    store.set({ explanation: text });
  }

  box.addEventListener('close', () => {
    const resolve = closeBox;
    closeBox = null;
    shownFor = null;
    const { state, frames } = store.get();
    store.set({ box: null, state: state === 'box' ? (frames > 0 ? 'running' : 'loading') : state });
    const back = focusAfterBox && focusAfterBox.isConnected && !focusAfterBox.disabled ? focusAfterBox : null;
    focusAfterBox = null;
    if (back) back.focus();
    else if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    if (resolve) resolve();
  });

  // Closes the box, if one is open, as OK does.
  function dismiss() {
    if (closeBox) box.close();
  }

  return { show, dismiss };
}
