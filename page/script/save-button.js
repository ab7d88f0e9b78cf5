// The Save button. What it opens (save/: the formats, the encoders) is bundled apart and
// fetched on the first press, so the page's bytes before its first frame do not carry it; it
// gets PAGE, the parts of the page it works with. Nothing of the picture or of what is saved
// leaves the page.
import { messageOf } from './program.js';
import * as words from './sentences.js';

export function createSave(page) {
  const button = document.getElementById('helvane-save');
  const saveScript = document.getElementById('helvane-page').dataset.save;
  let control = null;
  button.addEventListener('click', () => {
    control = control || import(new URL(saveScript, location.href).href).then((save) => save.saveControl(page, button));
    control.then((panel) => panel.toggle(), (error) => {
      control = null;
      page.notices.say(words.saveNotLoaded(messageOf(error)));
    });
  });
  page.store.subscribe((state, changed) => {
    if (changed.state && state.state === 'failed') button.disabled = true;
  });
}
