// A visitor's picture, dropped on the page or picked: a BMP the program's decoder takes goes to
// it as it is; any other picture the browser draws is converted into a square 24-bit BMP,
// as scripts/run.sh makes one on the desktop; anything else goes as it is, and the program's
// own box says why. The current cube turns on while the picture is read and converted, and
// the page says so before the work that may hold the browser up starts, not after a timer
// that work would keep from firing.
import { StartFailure, messageOf } from './program.js';
import * as words from './sentences.js';

// What a converted picture becomes: a square every OpenGL and WebGL takes.
const kConvertedSide = 256;
// A file this large takes a moment to read: the page says so first.
const kLargePictureBytes = 1024 * 1024;
// How long the page waits at most for the words to be on the screen before the work starts.
const kPaintWaitMs = 100;

// The picture as the browser draws it: an ImageBitmap, or for what createImageBitmap does not
// take (SVG), an image element; null when the browser cannot read it.
async function drawable(blob) {
  try {
    return await createImageBitmap(blob);
  } catch (error) {
    // An image element reads what a bitmap does not (SVG).
  }
  const url = URL.createObjectURL(blob);
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    const width = image.naturalWidth || kConvertedSide;
    const height = image.naturalHeight || kConvertedSide;
    return { image, width, height, close() {} };
  } catch (error) {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

// The picture fitted into a white square, as a 24-bit BMP with the 40-byte header written by
// CHECKER; null when the browser cannot read it. The same recipe as scripts/run.sh's
// ImageMagick command (alpha on white, fitted into 256 x 256 and centred, 24 bits, BMP3).
async function convertedPicture(blob, checker) {
  const picture = await drawable(blob);
  if (!picture) return null;
  const side = kConvertedSide;
  const canvas = document.createElement('canvas');
  canvas.width = side;
  canvas.height = side;
  const context = canvas.getContext('2d');
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, side, side);
  const scale = Math.min(side / picture.width, side / picture.height);
  const width = Math.max(1, Math.round(picture.width * scale));
  const height = Math.max(1, Math.round(picture.height * scale));
  const [left, top] = [Math.floor((side - width) / 2), Math.floor((side - height) / 2)];
  context.drawImage(picture.image || picture, left, top, width, height);
  picture.close();
  return checker.write(context.getImageData(0, 0, side, side));
}

// Resolves once what the page has just said is on the screen (the next frame painted), or
// after a short while where no frame comes (a hidden tab).
function painted() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, kPaintWaitMs);
    requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(timer);
      resolve();
    }, 0));
  });
}

// BLOB, called NAME, as a run gets it: { picture, how } ('as-is' or 'converted'); SAY(words)
// tells the visitor what takes a while, before it starts. For the page and the cube element.
export async function preparePicture(blob, name, { explainer, say }) {
  const large = blob.size >= kLargePictureBytes;
  if (large) {
    say(words.reading(name, blob.size));
    await painted();
  }
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const checker = await explainer();
  const size = checker.accepts(bytes);
  if (size) return { picture: { bytes, name, fromSite: false, readable: true, size }, how: 'as-is' };
  // Decoding may hold the browser's main thread for as long as it takes (Firefox does for
  // createImageBitmap): the words go on the screen first.
  say(words.readingAndConverting(name, blob.size));
  await painted();
  const converted = await convertedPicture(blob, checker);
  if (!converted) return { picture: { bytes, name, fromSite: false, readable: false, size: null }, how: 'as-is' };
  return { picture: { bytes: converted, name, fromSite: false, readable: true, size: null }, how: 'converted' };
}

export function createPictures({ store, runs, notices, explainer }) {
  const fileInput = document.getElementById('helvane-file');

  async function runWith(blob, name) {
    const { picture, how } = await preparePicture(blob, name, { explainer, say: notices.say });
    await runs.endRun();
    if (store.get().failure) return;
    notices.say(words.onTheCube(name));
    await runs.startRun(picture, how);
    console.log('logo.bmp: ' + name + ' (' + how + ')');
  }

  // BLOB on the cube, called NAME, once every run before has ended.
  function usePicture(blob, name) {
    if (store.get().failure) {
      notices.say(words.cannotShow(name));
      return Promise.resolve();
    }
    return runs.queue(() => runWith(blob, name).catch((error) => {
      if (error instanceof StartFailure) notices.cannotStart(error.message);
      else notices.say(words.couldNotRead(name, messageOf(error)));
    }));
  }

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const files = event.dataTransfer ? event.dataTransfer.files : [];
    if (!files.length) return;
    const file = files[0];
    fileInput.value = '';
    usePicture(file, file.name);
    if (files.length > 1) {
      const told = words.severalDropped(files.length, file.name);
      runs.settled().then(() => { if (!store.get().failure) notices.say(told + ' ' + notices.said()); });
    }
  });
  fileInput.addEventListener('change', () => {
    const file = fileInput.files[0];
    if (file) usePicture(file, file.name);
  });

  return { usePicture };
}
