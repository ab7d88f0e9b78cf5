// Pictures of the page in headless Chromium, as a visitor sees it:
//   node scripts/web-shots.mjs URL OUT_FOLDER [PICTURE]
// Writes OUT_FOLDER/web.png (the page with the server's logo.bmp) and, with PICTURE, picks
// it as a visitor would and writes OUT_FOLDER/web-picture.png. Prints what the page said.
import { launchChromium } from './web/chromium.mjs';
import { join, resolve } from 'node:path';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';

const [url, outFolder, picture] = process.argv.slice(2);
if (!url || !outFolder) {
  console.error('usage: node scripts/web-shots.mjs URL OUT_FOLDER [PICTURE]');
  process.exit(2);
}

const profile = mkdtempSync(join(tmpdir(), 'helvane-chromium-'));
const browser = await launchChromium({ profile });

// The page's state once it shows the cube or its box, or null when it shows neither in time.
async function settled(page) {
  try {
    await page.waitForFunction(() => window.helvane && (window.helvane.frames >= 30 || window.helvane.state !== 'loading'),
      { timeout: 30000 });
  } catch {
    return null;
  }
  return page.evaluate(() => ({ state: helvane.state, box: helvane.box, logo: helvane.logo }));
}

function describe(state) {
  if (!state) return 'nothing drawn within 30 s';
  if (state.box) return `the "${state.box.caption}" box: ${JSON.stringify(state.box.text)}`;
  const logos = { server: "the server's logo.bmp", none: 'no logo.bmp: a white cube', 'as-is': 'the picture as it is',
    converted: 'the picture, converted in the page' };
  return `the cube with ${logos[state.logo] || state.logo}`;
}

let status = 0;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(url);
  let state = await settled(page);
  await page.screenshot({ path: join(outFolder, 'web.png') });
  console.log(`web.png: ${describe(state)}`);
  if (!state) status = 1;
  if (picture) {
    const runs = await page.evaluate(() => helvane.runs);
    const input = await page.$('#helvane-file');
    await input.uploadFile(resolve(picture));
    await page.waitForFunction((before) => helvane.runs > before && helvane.state !== 'loading', { timeout: 30000 }, runs)
      .catch(() => {});
    await page.waitForFunction(() => helvane.state !== 'running' || helvane.frames >= 30, { timeout: 30000 })
      .catch(() => {});
    state = await page.evaluate(() => ({ state: helvane.state, box: helvane.box, logo: helvane.logo }));
    await page.screenshot({ path: join(outFolder, 'web-picture.png') });
    console.log(`web-picture.png: ${describe(state)}`);
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
