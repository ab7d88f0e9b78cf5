// A picture the program takes but the browser's WebGL cannot hold: the cube is white, as under
// a desktop OpenGL that refuses it, and the page says why, once the run's first frame is on
// the screen.
import * as words from './sentences.js';

export function createTextureLimit({ store, notices, explainer }) {
  let limit;

  // The browser's texture limit, read once from the context a run draws with (asking its
  // canvas again gives that same context); null where it has none.
  function maxTextureSize(canvas) {
    if (limit) return limit;
    const gl = canvas && canvas.getContext('webgl2');
    if (!gl || gl.isContextLost()) return null;
    limit = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    return limit;
  }

  // The size of a picture the browser reads; null when it cannot.
  async function browserSize(blob) {
    try {
      const picture = await createImageBitmap(blob);
      const size = { width: picture.width, height: picture.height };
      picture.close();
      return size;
    } catch (error) {
      return null;
    }
  }

  // The site's logo's size: the browser reads most BMPs itself; what it does not (a picture
  // larger than it decodes) the program's decoder measures.
  async function siteLogoSize(bytes) {
    const size = await browserSize(new Blob([bytes], { type: 'image/bmp' }));
    if (size) return size;
    try {
      return (await explainer()).accepts(bytes);
    } catch (error) {
      return null;
    }
  }

  function noteIfTooLarge(run, size, isCurrent) {
    const most = maxTextureSize(run.canvas);
    if (!isCurrent(run) || !size || !most || (size.width <= most && size.height <= most)) return;
    const where = run.picture.fromSite ? words.siteFile(run.picture.name) : run.picture.name;
    const note = words.tooLarge(where, size, most);
    notices.say(note);
    store.set({ note });
  }

  // At RUN's first frame: its picture's size is known (a visitor's, from the checker) or
  // measured (the site's).
  return function checkFirstFrame(run, isCurrent) {
    if (!run.picture) return;
    if (run.picture.size) noteIfTooLarge(run, run.picture.size, isCurrent);
    else if (run.picture.fromSite) siteLogoSize(run.picture.bytes).then((size) => noteIfTooLarge(run, size, isCurrent));
  };
}
