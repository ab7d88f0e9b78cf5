// Files given to the page as a visitor gives them: dropped on the canvas, or chosen with the
// page's picker.
import { fail } from './failures.mjs';

// FILES ({ bytes, name, type } each) dropped together on the canvas, as a visitor drags them
// from a folder.
export async function drop(page, ...files) {
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const { base64, name, type } of files) {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([data], name, { type }));
    }
    const target = document.getElementById('helvane-canvas');
    for (const kind of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }
  }, files.map(({ bytes, name, type }) => ({ base64: Buffer.from(bytes).toString('base64'), name, type })));
}

// The file at FILE chosen with the page's picker.
export async function pick(page, file) {
  if (!await page.upload('#helvane-file', file)) fail('no #helvane-file picker on the page');
}
