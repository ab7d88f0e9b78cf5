// The loop as an animated GIF that plays for ever, encoded by gifenc. GIF counts time in
// hundredths of a second and browsers slow anything under two to a tenth, so it cannot show
// 60 frames a second: it takes every third frame, 20 a second (five hundredths each; at half
// speed ten), which plays the loop in its own time. At half the shape's size (320 x 240 for
// 4:3, each pixel the mean of four) and with 256 colours of each frame's own, the file stays
// small enough to send. Only on black: GIF's one-bit transparency would cut the cube's edges
// ragged.
import { GIFEncoder, applyPalette, quantize } from 'gifenc';

export const gif = { step: 3, scale: 2, extension: 'gif', type: 'image/gif', label: 'animated GIF' };

// A GIF of SHAPE (shapes.js) being written: add(pixels) encodes every third frame of the loop
// (wants says which); finish() gives the file as a Blob.
export function gifWriter(shape) {
  const width = shape.width / gif.scale;
  const height = shape.height / gif.scale;
  const encoder = GIFEncoder();
  const small = new Uint8Array(width * height * 4);
  return {
    wants: (index) => index % gif.step === 0,
    // PIXELS: the frame's RGBA, bottom row first (frameReader's).
    add(pixels) {
      halve(pixels, shape, small);
      const palette = quantize(small, 256);
      // The first frame says the loop count: 0, for ever.
      encoder.writeFrame(applyPalette(small, palette), width, height,
        { palette, delay: (1000 * gif.step) / shape.rate, repeat: 0 });
    },
    async finish() {
      encoder.finish();
      return new Blob([encoder.bytes()], { type: gif.type });
    },
    cancel() {},
  };
}

// RGBA at SHAPE's size, bottom row first, into SMALL at half of it, top row first: each pixel
// the rounded mean of four, opaque.
function halve(rgba, shape, small) {
  const row = shape.width * 4;
  const width = shape.width / 2;
  const height = shape.height / 2;
  let out = 0;
  for (let y = 0; y < height; y++) {
    let at = (shape.height - 2 - 2 * y) * row;
    for (let x = 0; x < width; x++, at += 8) {
      for (let c = 0; c < 3; c++) small[out++] = (rgba[at + c] + rgba[at + 4 + c] + rgba[at + row + c] + rgba[at + row + 4 + c] + 2) >> 2;
      small[out++] = 255;
    }
  }
}
