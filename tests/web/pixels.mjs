// The browser cases' one pixel module: pictures as the binary PPMs that ImageMagick makes of a
// screenshot; two frames compared within the one tolerance (tests/support/frame_tolerance.json,
// which tests/loop/check_loop.py reads for the saved loops); where the white cube and the logo
// lie on the stage; and the desktop end-to-end cases' own checks (tests/e2e/lib.sh's
// shows_logo and shows_white_cube, tests/support/pixels.py's changed and centres) run on the same
// 640 x 480 pictures, so a web case checks what a desktop case checks.
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { fail } from './failures.mjs';
import { root } from './project.mjs';

const run = promisify(execFile);
const e2eLib = path.join(root, 'tests/e2e/lib.sh');
const pixelsPy = path.join(root, 'tests/support/pixels.py');
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

// --- pictures ------------------------------------------------------------------------------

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

// PICTURE with channel CHANNEL (0 red, 1 green, 2 blue) BY levels up everywhere, at most 255.
export function channelUp({ width, height, pixels }, channel, by) {
  const out = Buffer.from(pixels.subarray(0, width * height * 3));
  for (let at = channel; at < out.length; at += 3) out[at] = Math.min(255, out[at] + by);
  return { width, height, pixels: out };
}

// --- two frames compared -------------------------------------------------------------------

// A pixel differs when one of its channels is off by more than `channel` (of 255); a frame
// matches while at most `share` of its pixels differ and each channel's mean difference over
// the blocks that show something is at most `mean` (the file's "frames"). Mesa's and the
// browser's rasterisers agree on every pixel well inside the cube's faces but may each take a
// pixel along an edge the other leaves (a difference of up to the full contrast between the
// face and the black background, or between two faces), and bilinear filtering rounds a texel
// or two apart: measured here the worst frame has 21 pixels (0.007 %) off by more than 40, all
// on edges, and a mean difference of at most 0.1 a channel. A wrong matrix order, a flipped or
// mirrored picture, a missing face or a wrong colour moves the colours of whole faces: planted
// here, each put 2 % to 29 % of the pixels of a frame off; a colour shifted by 10 everywhere
// moves the mean by 10.
const figures = JSON.parse(readFileSync(path.join(root, 'tests/support/frame_tolerance.json'), 'utf8'));
export const tolerance = { channel: figures.channel, block: figures.block, lit: figures.lit, ...figures.kinds.frames };

// The tolerance in words, for reasons.
export const toleranceWords = `more than ${100 * tolerance.share} % off by more than ${tolerance.channel}, ` +
  `or a mean over ${tolerance.mean} a channel`;

// How many pixels of A and B differ by more than CHANNEL (of 255) in any channel; DIFF, when
// given, gets a picture of them (the differing pixels red on A darkened).
export async function differingPixels(a, b, channel, diff = null) {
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
  if (diff) await writePpm(diff, { width: a.width, height: a.height, pixels: out });
  return differing;
}

// Each channel's mean absolute difference between A and B (same size) taken as blocks of
// BLOCK pixels a side, each the mean of its pixels, over the blocks that show something in
// either (a channel above LIT): tests/loop/check_loop.py's mean_difference, for the same
// tolerance.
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

// FRAME against REFERENCE (the same size) within the tolerance: how many pixels differ and
// their share, each channel's mean difference (and as "R/G/B" levels), and whether the share
// and the mean pass their bounds (shareOff, meanOff). DIFF, when given, gets differingPixels'
// picture.
export async function compareFrames(frame, reference, diff = null) {
  const differing = await differingPixels(frame, reference, tolerance.channel, diff);
  const share = differing / (frame.width * frame.height);
  const means = meanDifference(frame, reference, tolerance);
  return { differing, share, means, levels: means.map((m) => m.toFixed(2)).join('/'),
    shareOff: share > tolerance.share, meanOff: Math.max(...means) > tolerance.mean };
}

// --- where things lie ----------------------------------------------------------------------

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

// Where each of the logo's colours lies on average in the PPM FILE (pixels.py centres):
// `at` maps red, yellow, blue and green to [x, y] (null for a colour not there), `said` is
// pixels.py's line.
export async function logoCentres(file) {
  const { stdout } = await run(python, [pixelsPy, 'centres', file]);
  const said = stdout.trim();
  const at = Object.fromEntries(said.split(/\s+/).map((field) => {
    const [colour, where] = field.split('=');
    return [colour, where === '-' ? null : where.split(',').map(Number)];
  }));
  return { at, said };
}

// The rules an upright logo keeps that the centres AT break: red left of yellow and above
// blue, green right of blue and below yellow, each by more than a margin.
export function notUpright(at) {
  const margin = 10;
  const [x, y] = [0, 1];
  const rules = [
    ['red left of yellow', at.red[x] + margin < at.yellow[x]],
    ['blue left of green', at.blue[x] + margin < at.green[x]],
    ['red above blue', at.red[y] + margin < at.blue[y]],
    ['yellow above green', at.yellow[y] + margin < at.green[y]],
  ];
  return rules.filter(([, holds]) => !holds).map(([rule]) => rule);
}

// --- the desktop's checks ------------------------------------------------------------------

// CHECK (shows_logo, shows_white_cube from tests/e2e/lib.sh) on SHOTS/NAME.ppm: null when it
// passes, else its reason.
export async function desktopCheck(check, shots, name) {
  const script = 'source "$1" && shots=$2 && "$3" "$4" && exit 0; echo "$reason"; exit 1';
  try {
    await run('bash', ['-c', script, 'check', e2eLib, shots, check, name]);
    return null;
  } catch (error) {
    return (error.stdout || error.message).trim();
  }
}

// How many pixels of the PPM files A and B differ clearly (pixels.py changed).
export async function changedPixels(a, b) {
  const { stdout } = await run(python, [pixelsPy, 'changed', a, b]);
  return Number(stdout);
}
