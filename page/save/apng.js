// The loop as an animated PNG (APNG) that plays for ever, and a single frame as a PNG, by
// UPNG (@pdf-lib/upng, over pako's deflate): every pixel as the program drew it, with its
// alpha on a transparent background. A lossless frame of the cube is large (about 45 KB at
// 4:3, 220 KB at 1080 x 1080), so the APNG keeps every other frame: half the file (a 1080 x
// 1080 loop about 80 MB rather than 160 MB) at 30 or 15 frames a second, still the loop in
// its own time. Each frame is filtered and compressed as it comes, so only compressed frames
// are kept, and written whole once the last has come (UPNG's file writer).
import UPNG from '@pdf-lib/upng';

export const apng = { step: 2, extension: 'apng', type: 'image/apng', label: 'animated PNG' };
export const png = { step: 1, extension: 'png', type: 'image/png', label: 'PNG' };

// PNG's "Sub" filter for every row: cheap, and where UPNG would try all five on a small
// picture only, about as small as the best on the cube's frames.
const kFilter = 1;

// A PNG of SHAPE (shapes.js) being written: KIND apng, an APNG of every kind.step'th frame
// shown for step / rate seconds each, looping for ever; png, the one frame it is given.
// add(pixels) takes a frame (wants says which); finish() gives the file as a Blob.
export function pngWriter(kind, shape) {
  const { width, height, transparent } = shape;
  // Opaque on black: RGB, a quarter smaller; transparent: RGBA.
  const channels = transparent ? 4 : 3;
  const frames = [];
  return {
    wants: (index) => index % kind.step === 0,
    // PIXELS: the frame's RGBA, bottom row first (frameReader's), premultiplied as WebGL's
    // drawing buffer is: PNG's are straight.
    add(pixels) {
      const image = { ctype: transparent ? 6 : 2, depth: 8, frames: [{
        rect: { x: 0, y: 0, width, height }, img: straightRows(pixels, shape, channels),
        blend: 0, dispose: 0, bpp: channels, bpl: width * channels }] };
      UPNG.encode.compressPNG(image, kFilter);
      // Only the compressed frame is kept.
      frames.push({ ...image.frames[0], img: null });
    },
    async finish() {
      const file = new Uint8Array(UPNG.encode._main({ ctype: transparent ? 6 : 2, depth: 8, frames }, width, height,
        frames.map(() => 0), { loop: 0 }));
      if (frames.length > 1) setDelays(file, kind.step, shape.rate);
      return new Blob([file], { type: kind.type });
    },
    cancel() { frames.length = 0; },
  };
}

// RGBA at SHAPE's size, bottom row first and premultiplied, as rows top first of CHANNELS
// channels (3: RGB, 4: straight RGBA).
function straightRows(rgba, { width, height }, channels) {
  const out = new Uint8Array(width * height * channels);
  const row = width * 4;
  let at = 0;
  for (let y = height - 1; y >= 0; y--) {
    for (let p = y * row, end = p + row; p < end; p += 4) {
      const a = rgba[p + 3];
      if (channels === 3 || a === 255) {
        out[at] = rgba[p]; out[at + 1] = rgba[p + 1]; out[at + 2] = rgba[p + 2];
      } else if (a !== 0) {
        for (let c = 0; c < 3; c++) out[at + c] = Math.min(255, Math.round((rgba[p + c] * 255) / a));
      }
      if (channels === 4) out[at + 3] = a;
      at += channels;
    }
  }
  return out;
}

// Every frame control chunk (fcTL) of the APNG in FILE shown for exactly STEP / RATE seconds:
// UPNG writes frame times in milliseconds, and a 60th of a second is none.
function setDelays(file, step, rate) {
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  for (let at = 8; at + 8 <= file.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...file.subarray(at + 4, at + 8));
    if (type === 'fcTL') {
      view.setUint16(at + 8 + 20, step);
      view.setUint16(at + 8 + 22, rate);
      view.setUint32(at + 8 + length, UPNG.crc.crc(file, at + 4, length + 4));
    }
    at += 12 + length;
  }
}
