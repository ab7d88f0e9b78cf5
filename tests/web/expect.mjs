// Expectations on the page's state. Those that wait look again and again until what they wait
// for holds, and fail the case once their time is up, saying what they waited for and giving
// the page's own account of the run (state.mjs's status).
import { fail } from './failures.mjs';
import { snapshot, status } from './state.mjs';
import { sleep, waits } from './waits.mjs';

// READ() again and again until TEST(its value) is true, within `seconds`; the value. ACCOUNT()
// is the page's account for the reason.
export async function waitFor(read, test, what, seconds = waits.frames, account) {
  const started = Date.now();
  for (;;) {
    const value = await read();
    if (test(value)) return value;
    if (Date.now() - started > seconds * 1000) fail(`${what}: not within ${seconds} s (${await account()})`);
    await sleep(100);
  }
}

// Until TEST(a snapshot of window.helvane) is true; the snapshot.
export function until(page, test, what, seconds = waits.frames) {
  return waitFor(() => snapshot(page), (h) => h !== null && test(h), what, seconds, () => status(page));
}

// Until the current run has presented FRAME frames and TEST(the snapshot) holds: as long as
// the run goes on presenting frames, however slowly a loaded machine draws them; it fails
// once waits.frames pass without a new frame. Each look waits in the page for the next
// frame (at most a second), not asking again and again meanwhile.
export async function untilFrame(page, frame, test, what) {
  let last = null;
  let since = Date.now();
  for (;;) {
    const h = await page.evaluate((n) => Promise.race([window.helvaneTest.whenFrames(n),
      new Promise((resolve) => { setTimeout(resolve, 1000); })]).then(() => JSON.parse(JSON.stringify(window.helvane))), frame);
    if (h.frames >= frame && test(h)) return h;
    if (h.frames !== last) [last, since] = [h.frames, Date.now()];
    if (Date.now() - since > waits.frames * 1000) fail(`${what}: no new frame for ${waits.frames} s (${await status(page)})`);
  }
}

// The current run 'running' with `frames` frames presented.
export function running(page, frames = 3, seconds = waits.start) {
  return until(page, (h) => h.state === 'running' && h.frames >= frames, `${frames} frames of a running program`, seconds);
}

// window.helvane's fields have these values now.
export async function expectState(page, expected) {
  const h = await snapshot(page);
  for (const [field, value] of Object.entries(expected)) {
    if (h[field] !== value) fail(`window.helvane.${field} is ${JSON.stringify(h[field])}, not ${JSON.stringify(value)}`);
  }
}

// Until the browser has shown N frames of its own: time for the program to have drawn, as
// the page counts it, whether the program draws or not.
export function browserFrames(page, n) {
  return page.evaluate((count) => new Promise((resolve) => {
    let seen = 0;
    const tick = () => (++seen >= count ? resolve() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }), n);
}
