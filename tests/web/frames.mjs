// The page's frames against the desktop's: loop_frames --ppm (built in the linux-asan
// build) draws the program's frames with Mesa; the page's are screenshots of its canvas held
// at the same frame numbers. Both are 640 x 480 binary PPMs, compared pixel by pixel.
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { CaseSkip, fail } from './failures.mjs';
import { root } from './harness.mjs';

const run = promisify(execFile);

// A pixel differs when one of its channels is off by more than `channel` (of 255); a frame
// matches while at most `share` of its pixels differ and each channel's mean difference over
// the blocks that show something is at most `mean` (tests/support/frame_tolerance.json's
// "frames", which tests/loop/check_loop.py reads too). Mesa's and the browser's rasterisers
// agree on every pixel well inside the cube's faces but may each take a pixel along an edge
// the other leaves (a difference of up to the full contrast between the face and the black
// background, or between two faces), and bilinear filtering rounds a texel or two apart:
// measured here the worst frame has 21 pixels (0.007 %) off by more than 40, all on edges, and
// a mean difference of at most 0.1 a channel. A wrong matrix order, a flipped or mirrored
// picture, a missing face or a wrong colour moves the colours of whole faces: planted here,
// each put 2 % to 29 % of the pixels of a frame off; a colour shifted by 10 everywhere moves
// the mean by 10.
const figures = JSON.parse(readFileSync(path.join(root, 'tests/support/frame_tolerance.json'), 'utf8'));
export const tolerance = { channel: figures.channel, block: figures.block, lit: figures.lit, ...figures.kinds.frames };

export function desktopFramesTool() {
  const tool = process.env.HELVANE_LOOP_FRAMES || path.join(root, 'build/linux-asan/bin/loop_frames');
  if (existsSync(tool)) return tool;
  const why = `no ${tool} (cmake --preset linux-asan && cmake --build --preset linux-asan --target loop_frames)`;
  // Where the test run has built everything, a missing tool is a fault, not a reason to skip.
  if (process.env.CI === 'true') fail(why);
  throw new CaseSkip(why);
}

// The desktop's frames of the cube carrying LOGO: OUT/frame-N.ppm for each of FRAMES.
export async function desktopFrames(logo, out, frames) {
  const env = { ...process.env, SDL_VIDEODRIVER: 'offscreen', DISPLAY: '', ASAN_OPTIONS: 'detect_leaks=0' };
  try {
    await run(desktopFramesTool(), ['--ppm', logo, out, ...frames.map(String)], { env });
  } catch (error) {
    if (error instanceof CaseSkip) throw error;
    fail(`loop_frames --ppm failed: ${(error.stderr || error.message).trim()}`);
  }
}
