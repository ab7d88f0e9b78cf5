// Our page's first frame in each engine, beside Chromium's: every round starts each engine
// afresh (nothing cached), warms it on the floor page (its graphics start-up is no page's
// cost), then loads our page and reads its own firstFrameTime (performance.now() at the first
// frame with the logo: the time since navigation start), which every engine gives alike.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { engineMissing, engineNames, launchEngine } from '../../scripts/web/engines.mjs';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The first frame of ADDRESS/ours/ in ENGINE: one fresh browser, one load.
async function firstFrameOnce(engine, address, work) {
  const browser = await launchEngine(engine, { profile: fs.mkdtempSync(path.join(work, `${engine}-`)), timeout: 60 });
  try {
    const page = await browser.newPage();
    await page.goto(`${address}floor/`, 60);
    await page.goto(`${address}ours/`, 60);
    const started = Date.now();
    for (;;) {
      const state = await page.evaluate(() => (window.helvane ? { first: window.helvane.firstFrameTime, failure: window.helvane.failure } : {}));
      if (state.failure) throw new Error(`${engine}: the page failed: ${state.failure}`);
      if (typeof state.first === 'number') return state.first;
      if (Date.now() - started > 60_000) throw new Error(`${engine}: no first frame in 60 s`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  } finally {
    await browser.close();
  }
}

// Prints a table: each engine's median first frame over ROUNDS fresh starts and its ratio to
// Chromium's; an engine that is not installed is said, not measured.
export async function printEngineFirstFrames(address, rounds) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-engines-'));
  const medians = {};
  try {
    for (const engine of engineNames) {
      const missing = engineMissing(engine);
      if (missing) {
        console.log(`  ${engine}: not measured (${missing})`);
        continue;
      }
      const times = [];
      for (let round = 0; round < rounds; ++round) times.push(await firstFrameOnce(engine, address, work));
      medians[engine] = median(times);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`\nour page's first frame in each engine (median of ${rounds} fresh start(s), ms since navigation start):`);
  for (const [engine, ms] of Object.entries(medians)) {
    const ratio = medians.chromium ? ` ${(ms / medians.chromium).toFixed(2)} x Chromium's` : '';
    console.log(`  ${engine.padEnd(9)} ${ms.toFixed(0).padStart(6)} ms${ratio}`);
  }
}
