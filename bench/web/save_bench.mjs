// Save's figures: how long the page takes to make one loop as a video and as a GIF, in
// headless Chromium, from the visitor's press of Make (the format chosen, 4:3 on black) to the
// file offered, beside the loop's own playing time (12 s; the goals: the video within it, the GIF within
// twice it), and the files' sizes (goals: the video 2 MiB, the GIF 6 MiB). Also what the page
// fetched before its first frame: Save's module must not be among it. Prints figures and
// never fails on them.
//
//   node bench/web/save_bench.mjs --site build/web/site [--rounds N] [--quick]
//
// --rounds: saves of each format (default 3); --quick: 1.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../../scripts/web/chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const loopSeconds = 12;
const formats = [
  { label: 'Video', value: 'video', goalSeconds: loopSeconds, goalBytes: 2 * 2 ** 20 },
  { label: 'Animated GIF', value: 'gif', goalSeconds: 2 * loopSeconds, goalBytes: 6 * 2 ** 20 },
];

function parseArguments(argv) {
  const options = { site: null, rounds: 3 };
  for (let i = 0; i < argv.length; ++i) {
    switch (argv[i]) {
      case '--site': options.site = path.resolve(argv[++i]); break;
      case '--rounds': options.rounds = Number(argv[++i]); break;
      case '--quick': options.rounds = 1; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!options.site || !(options.rounds >= 1)) throw new Error('--site SITE is needed, --rounds must be positive');
  return options;
}

function startServer(folder) {
  const server = spawn(process.execPath, [path.join(root, 'scripts/web/serve.mjs'), folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    readline.createInterface({ input: server.stdout }).once('line', (line) => {
      const address = /at (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (address === null) reject(new Error(`scripts/web/serve.mjs said: ${line}`));
      else resolve({ server, address: address[1] });
    });
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(2)} MiB`;

// One save of FORMAT on a freshly loaded page: seconds from the press to the file offered,
// the file's size and name, and the frames the stage drew meanwhile.
async function saveOnce(browser, address, format) {
  const page = await browser.newPage();
  const requested = [];
  page.on('request', (request) => requested.push({ url: request.url(), at: Date.now() }));
  try {
    await page.setViewport({ width: 800, height: 700 });
    await page.goto(address, { waitUntil: 'load' });
    await page.waitForFunction(() => window.helvane && window.helvane.state === 'running' && window.helvane.frames > 10, { timeout: 60_000 });
    const beforeFirstFrame = requested.filter((r) => /\/save\.[0-9a-f]+\.js$/.test(r.url)).length;
    await page.click('#helvane-save');
    await page.waitForSelector('#helvane-save-panel:not([hidden]) button');
    // The panel's own first choices (4:3, black, 60 a second) with FORMAT's.
    const result = await page.evaluate(async (value) => {
      document.querySelector(`#helvane-save-panel input[name="helvane-save-format"][value="${value}"]`).click();
      const button = [...document.querySelectorAll('#helvane-save-panel button')].find((b) => b.textContent === 'Make the file');
      const framesBefore = window.helvane.frames;
      const started = performance.now();
      button.click();
      for (;;) {
        await new Promise((resolve) => setTimeout(resolve, 20));
        const link = document.querySelector('#helvane-save-panel a[download]');
        if (link) {
          return { seconds: (performance.now() - started) / 1000, bytes: Number(link.dataset.size), name: link.download,
            label: value, stageFrames: window.helvane.frames - framesBefore };
        }
        const said = document.querySelector('#helvane-save-panel [role=status]').textContent;
        if (/could not/.test(said)) return { failed: said };
      }
    }, format.value);
    return { ...result, beforeFirstFrame };
  } finally {
    await page.close();
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const startLoad = os.loadavg()[0].toFixed(1);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'save-bench-'));
  fs.cpSync(options.site, path.join(work, 'site'), { recursive: true });
  let server = null;
  let browser = null;
  try {
    let address;
    ({ server, address } = await startServer(path.join(work, 'site')));
    browser = await launchChromium({ profile: path.join(work, 'profile') });
    console.log(`save bench: ${options.rounds} save(s) of each format, one loop (720 frames) each, ${await browser.version()}, headless`);
    const results = new Map(formats.map((f) => [f.label, []]));
    for (let round = 0; round < options.rounds; ++round) {
      for (const format of formats) {
        const result = await saveOnce(browser, address, format);
        if (result.failed) throw new Error(`${format.label}: ${result.failed}`);
        results.get(format.label).push(result);
        console.log(`  round ${round + 1} ${result.label.padEnd(18)} ${result.seconds.toFixed(1)} s, ${mib(result.bytes)} ` +
          `(${result.name}); the stage drew ${result.stageFrames} frames meanwhile; Save's module fetched before the first frame: ` +
          `${result.beforeFirstFrame ? 'yes' : 'no'}`);
      }
    }
    console.log('\nformat               time (median)  goal     size        goal');
    for (const format of formats) {
      const runs = results.get(format.label);
      const seconds = median(runs.map((r) => r.seconds));
      const bytes = median(runs.map((r) => r.bytes));
      console.log(`${runs[0].label.padEnd(20)} ${seconds.toFixed(1).padStart(6)} s       <= ${String(format.goalSeconds).padEnd(3)} s ` +
        `${mib(bytes).padStart(10)}   <= ${mib(format.goalBytes)}  (${(seconds / loopSeconds).toFixed(2)} x the loop's ${loopSeconds} s)`);
    }
    console.log(`\nload average ${os.loadavg()[0].toFixed(1)} at the end, ${startLoad} at the start (${os.cpus().length} cores)`);
  } finally {
    if (browser !== null) await browser.close();
    if (server !== null) server.kill('SIGTERM');
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`save bench: ${error.message}`);
  process.exit(1);
});
