// How long the browser cases wait. The one time scale (cmake/test_timing.cmake): CTest gives
// it to every test, and every wait here and CTest's timeout are that many times longer.
import { CaseFailure } from './failures.mjs';

export const timeScale = Number(process.env.HELVANE_TIME_SCALE || 1);
if (!Number.isInteger(timeScale) || timeScale < 1) {
  console.error('HELVANE_TIME_SCALE must be a whole number from 1 up');
  process.exit(2);
}

// Waits in seconds. Long because two cores are shared by several builds; a case that passes
// goes on as soon as it sees what it waits for.
export const waits = { start: 45 * timeScale, frames: 15 * timeScale, close: 10 * timeScale };

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves with `promise`, or fails the case after `seconds` saying what was waited for.
export async function within(seconds, what, promise) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new CaseFailure(`${what}: not within ${seconds} s`)), seconds * 1000);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}
