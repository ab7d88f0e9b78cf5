// The page's frames against the desktop's: tests/tools/desktop_frames (built in the linux-asan
// build) draws the program's frames with Mesa; the page's are screenshots of its canvas held
// at the same frame numbers. Both are 640 x 480 binary PPMs, compared pixel by pixel.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { CaseSkip, fail, root } from './harness.mjs';

const run = promisify(execFile);

// A pixel differs when one of its channels is off by more than `channel` (of 255); a frame
// matches while at most `share` of its pixels differ. Mesa's and the browser's rasterisers
// agree on every pixel well inside the cube's faces but may each take a pixel along an edge
// the other leaves (a difference of up to the full contrast between the face and the black
// background, or between two faces), and bilinear filtering rounds a texel or two apart:
// measured here the worst frame has 21 pixels (0.007 %) off by more than 40, all on edges. A
// wrong matrix order, a flipped or mirrored picture, a missing face or a wrong colour moves
// the colours of whole faces: planted here, each put 2 % to 29 % of the pixels of a frame off.
export const tolerance = { channel: 40, share: 0.001 };

export function desktopFramesTool() {
  const tool = process.env.HELVANE_DESKTOP_FRAMES || path.join(root, 'build/linux-asan/tests/desktop_frames');
  if (existsSync(tool)) return tool;
  const why = `no ${tool} (cmake --preset linux-asan && cmake --build --preset linux-asan --target desktop_frames)`;
  // Where the test run has built everything, a missing tool is a fault, not a reason to skip.
  if (process.env.CI === 'true') fail(why);
  throw new CaseSkip(why);
}

// The desktop's frames of the cube carrying LOGO: OUT/frame-N.ppm for each of FRAMES.
export async function desktopFrames(logo, out, frames) {
  const env = { ...process.env, SDL_VIDEODRIVER: 'offscreen', DISPLAY: '', ASAN_OPTIONS: 'detect_leaks=0' };
  try {
    await run(desktopFramesTool(), [logo, out, ...frames.map(String)], { env });
  } catch (error) {
    if (error instanceof CaseSkip) throw error;
    fail(`desktop_frames failed: ${(error.stderr || error.message).trim()}`);
  }
}

export async function readPpm(file) {
  const data = await readFile(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.subarray(0, 64).toString('latin1'));
  if (!header) fail(`${file}: not an 8-bit binary PPM`);
  const [whole, width, height] = header;
  return { width: Number(width), height: Number(height), pixels: data.subarray(whole.length) };
}

// How many pixels of A and B differ beyond `tolerance.channel`; a picture of them (the
// differing pixels red on A darkened) goes to DIFF.
export async function differingPixels(a, b, diff) {
  if (a.width !== b.width || a.height !== b.height) fail(`sizes differ: ${a.width} x ${a.height}, ${b.width} x ${b.height}`);
  const out = Buffer.alloc(a.pixels.length);
  let differing = 0;
  for (let at = 0; at < a.pixels.length; at += 3) {
    let worst = 0;
    for (let c = 0; c < 3; c++) worst = Math.max(worst, Math.abs(a.pixels[at + c] - b.pixels[at + c]));
    const off = worst > tolerance.channel;
    if (off) differing++;
    out[at] = off ? 255 : a.pixels[at] >> 2;
    out[at + 1] = off ? 0 : a.pixels[at + 1] >> 2;
    out[at + 2] = off ? 0 : a.pixels[at + 2] >> 2;
  }
  await writeFile(diff, Buffer.concat([Buffer.from(`P6\n${a.width} ${a.height}\n255\n`), out]));
  await run('convert', [diff, diff.replace(/\.ppm$/, '.png')]);
  return differing;
}
