// The page as pictures in the case's screenshot folder (build/e2e-shots/web/<engine>/<case>/,
// beside the desktop cases' shots): the canvas as NAME.png and NAME.ppm, the whole page for the
// record, and screenshots taken until they pass the desktop's checks (pixels.mjs).
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';

import { fail } from './failures.mjs';
import { until } from './expect.mjs';
import { changedPixels, desktopCheck, logoCentres, notUpright } from './pixels.mjs';
import { snapshot } from './state.mjs';
import { sleep, waits } from './waits.mjs';

const run = promisify(execFile);

export function ppm(shots, name) {
  return path.join(shots, `${name}.ppm`);
}

// The canvas as SHOTS/NAME.png, and NAME.ppm for the pixel checks; the frame count when taken.
export async function shoot(page, shots, name) {
  const png = path.join(shots, `${name}.png`);
  if (!await page.shootElement('#helvane-canvas', png)) fail('no #helvane-canvas on the page');
  await run('convert', [png, ppm(shots, name)]);
  return (await snapshot(page)).frames;
}

// A screenshot of the whole page, for the record (a box, a startup failure).
export async function shootPage(page, shots, name) {
  await page.shootPage(path.join(shots, `${name}.png`));
}

// Screenshots until CHECK passes: the first frames may not be on the screen yet.
export async function waitShows(page, shots, name, check, seconds = waits.frames) {
  const started = Date.now();
  for (;;) {
    await shoot(page, shots, name);
    const reason = await desktopCheck(check, shots, name);
    if (reason === null) return;
    if (Date.now() - started > seconds * 1000) fail(`${reason} (for ${seconds} s)`);
    await sleep(250);
  }
}

// Another screenshot, some frames on, until it differs from NAME: the cube turns.
export async function waitTurning(page, shots, name, seconds = waits.frames) {
  const started = Date.now();
  for (;;) {
    const { frames } = await snapshot(page);
    await until(page, (h) => h.frames >= frames + 10, 'ten frames more', seconds);
    await shoot(page, shots, `${name}-later`);
    if (await changedPixels(ppm(shots, name), ppm(shots, `${name}-later`)) >= 200) return;
    if (Date.now() - started > seconds * 1000) fail(`the picture did not change in ${seconds} s: the cube does not turn`);
  }
}

// The logo stands upright on the cube (pixels.mjs's notUpright). Holds while the cube has
// turned less than 90 degrees about X (its first 180 frames), where the front and top faces
// both show the logo upright.
export async function upright(page, shots, name) {
  const frames = await shoot(page, shots, name);
  if (frames > 150) fail(`${name}: taken at frame ${frames}, too late to judge the logo's orientation`);
  const { at, said } = await logoCentres(ppm(shots, name));
  const missing = Object.keys(at).filter((colour) => at[colour] === null);
  if (missing.length) fail(`${name}: no ${missing.join(', ')} on the cube (${said})`);
  const broken = notUpright(at);
  if (broken.length) fail(`${name}: the logo is not upright: not ${broken.join(', not ')} (${said})`);
  return at;
}
