// The browser cases' own pixel code: one reader of the binary PPMs that ImageMagick makes of a
// screenshot, the count of differing pixels between two frames, and where the white cube lies
// on the black stage. The logo's colour checks are the desktop's (tests/e2e/pixels.py).
import { readFile, writeFile } from 'node:fs/promises';

import { fail } from './failures.mjs';

// FILE, an 8-bit binary PPM: { width, height, pixels } (pixels: RGB bytes, rows top down).
export async function readPpm(file) {
  const data = await readFile(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.subarray(0, 64).toString('latin1'));
  if (!header) fail(`${file}: not an 8-bit binary PPM`);
  const [whole, width, height] = header;
  const picture = { width: Number(width), height: Number(height), pixels: data.subarray(whole.length) };
  if (picture.pixels.length < picture.width * picture.height * 3) fail(`${file}: cut short`);
  return picture;
}

export async function writePpm(file, { width, height, pixels }) {
  await writeFile(file, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), pixels]));
}

// How many pixels of A and B differ by more than CHANNEL (of 255) in any channel; DIFF gets a
// picture of them (the differing pixels red on A darkened).
export async function differingPixels(a, b, channel, diff) {
  if (a.width !== b.width || a.height !== b.height) fail(`sizes differ: ${a.width} x ${a.height}, ${b.width} x ${b.height}`);
  const out = Buffer.alloc(a.width * a.height * 3);
  let differing = 0;
  for (let at = 0; at < out.length; at += 3) {
    let worst = 0;
    for (let c = 0; c < 3; c++) worst = Math.max(worst, Math.abs(a.pixels[at + c] - b.pixels[at + c]));
    const off = worst > channel;
    if (off) differing++;
    out[at] = off ? 255 : a.pixels[at] >> 2;
    out[at + 1] = off ? 0 : a.pixels[at + 1] >> 2;
    out[at + 2] = off ? 0 : a.pixels[at + 2] >> 2;
  }
  await writePpm(diff, { width: a.width, height: a.height, pixels: out });
  return differing;
}

// Each channel's mean absolute difference between A and B (same size) taken as blocks of
// BLOCK pixels a side, each the mean of its pixels, over the blocks that show something in
// either (a channel above LIT): tests/loop/check_loop.py's mean_difference, for the same
// tolerance (tests/support/frame_tolerance.json).
export function meanDifference(a, b, { block, lit }) {
  if (a.width !== b.width || a.height !== b.height) fail(`sizes differ: ${a.width} x ${a.height}, ${b.width} x ${b.height}`);
  const across = Math.floor(a.width / block);
  const down = Math.floor(a.height / block);
  const sums = [0, 0, 0];
  let shown = 0;
  for (let by = 0; by < down; by++) {
    for (let bx = 0; bx < across; bx++) {
      const meanA = [0, 0, 0];
      const meanB = [0, 0, 0];
      for (let y = by * block; y < (by + 1) * block; y++) {
        for (let x = bx * block, at = (y * a.width + x) * 3; x < (bx + 1) * block; x++) {
          for (let c = 0; c < 3; c++, at++) { meanA[c] += a.pixels[at]; meanB[c] += b.pixels[at]; }
        }
      }
      // Rounded, as Pillow's block means are.
      for (let c = 0; c < 3; c++) { meanA[c] = Math.round(meanA[c] / block ** 2); meanB[c] = Math.round(meanB[c] / block ** 2); }
      if (Math.max(...meanA, ...meanB) <= lit) continue;
      shown++;
      for (let c = 0; c < 3; c++) sums[c] += Math.abs(meanA[c] - meanB[c]);
    }
  }
  return sums.map((sum) => (shown ? sum / shown : 0));
}

// The white cube on black in PICTURE: its box, and how many pixels its left edge takes from
// black to white on average (about 0 drawn at the screen's pixels, 2 or more for a smaller
// buffer stretched); null without a cube.
export function cubeOnStage({ width, height, pixels }) {
  const grey = (x, y) => {
    const at = (y * width + x) * 3;
    return (pixels[at] + pixels[at + 1] + pixels[at + 2]) / 3;
  };
  let [left, top, right, bottom] = [width, height, -1, -1];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (grey(x, y) > 40) {
        left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
  }
  if (right < 0) return null;
  let soft = 0;
  let rows = 0;
  for (let y = top + Math.floor((bottom - top) / 4); y < bottom - (bottom - top) / 4; y++) {
    let x = 0;
    while (x < width && grey(x, y) <= 24) x++;
    let run = 0;
    while (x < width && grey(x, y) < 200) { run++; x++; }
    if (x < width) { soft += run; rows++; }
  }
  return { box: { left, top, right, bottom }, edge: rows ? soft / rows : Infinity };
}

// The box of PICTURE's strongly coloured pixels (a channel at least 90 above another): where
// the logo is, apart from white, black and greys; null without any.
export function colouredBox({ width, height, pixels }) {
  let [left, top, right, bottom] = [width, height, -1, -1];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 3;
      const [r, g, b] = [pixels[at], pixels[at + 1], pixels[at + 2]];
      if (Math.max(r, g, b) - Math.min(r, g, b) < 90) continue;
      left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? null : { left, top, right, bottom, width: right - left + 1, height: bottom - top + 1 };
}
