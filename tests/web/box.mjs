// The program's Error box as the page shows it (a modal dialog) and as window.helvane tells it.
import { fail } from './failures.mjs';
import { until } from './expect.mjs';
import { waits } from './waits.mjs';

// The box as the page shows it: open, its caption and text from the dialog itself.
export function box(page) {
  return page.evaluate(() => {
    const dialog = document.getElementById('helvane-box');
    if (!dialog) return null;
    const caption = dialog.querySelector('.caption');
    const text = dialog.querySelector('.text');
    const shown = dialog.getBoundingClientRect();
    return {
      open: dialog.open,
      modal: dialog.matches(':modal'),
      visible: shown.width > 0 && shown.height > 0,
      caption: caption ? caption.textContent : null,
      text: text ? text.textContent : null,
    };
  });
}

// Waits for the box and checks it says CAPTION and TEXT (each a string, exactly, or a RegExp),
// in the dialog and in window.helvane; window.helvane's box.
export async function expectBox(page, caption, text, seconds = waits.start) {
  const { box: told } = await until(page, (h) => h.state === 'box' && h.box !== null, 'the Error box', seconds);
  const shown = await box(page);
  console.log(`the box: ${JSON.stringify(shown)}`);
  if (!shown || !shown.open || !shown.modal || !shown.visible) {
    fail(`the dialog is not shown as a modal box: ${JSON.stringify(shown)}`);
  }
  const expected = { caption, text };
  for (const [where, said] of [['the dialog', shown], ['window.helvane.box', told]]) {
    for (const field of ['caption', 'text']) {
      if (!matches(said[field], expected[field])) {
        fail(`${where} has ${field} ${JSON.stringify(said[field])}, not ${describe(expected[field])}`);
      }
    }
  }
  return told;
}

// The box's OK pressed by HOW ('click', 'Enter' or 'Escape'); the box must go.
export async function pressOk(page, how) {
  if (how === 'click') await page.click('#helvane-box-ok');
  else await page.press(how);
  await until(page, (h) => h.box === null && h.state !== 'box', `the box to close after ${how}`, waits.close);
  const shown = await box(page);
  if (shown && shown.open) fail(`the dialog is still open after ${how}`);
}

function matches(actual, expected) {
  return expected instanceof RegExp ? typeof actual === 'string' && expected.test(actual) : actual === expected;
}

function describe(expected) {
  return expected instanceof RegExp ? `matching ${expected}` : JSON.stringify(expected);
}
