// The desktop's frames, for the page's to be compared with (pixels.mjs's compareFrames):
// loop_frames --ppm (built in the linux-asan build) draws the program's frames with Mesa; the
// page's are screenshots of its canvas held at the same frame numbers. Both are 640 x 480
// binary PPMs.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { CaseSkip, fail } from './failures.mjs';
import { root } from './project.mjs';

// The frames are held to the pixel module's tolerance.
export { tolerance } from './pixels.mjs';

const run = promisify(execFile);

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
