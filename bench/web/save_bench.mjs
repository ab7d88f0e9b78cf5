// Save's figures: how long the page takes to make the loop in each format, in each headless
// engine (HELVANE_WEB_ENGINES, all three by default), from the visitor's press of Make (the
// shape, background and format chosen in the panel, 60 a second) to the file offered, beside
// the loop's own playing time (12 s), the files' sizes and the stage's frames a second
// meanwhile: at 4:3 the video and the GIF (goals: the video within 12 s and 2 MiB, the GIF
// within 24 s and 6 MiB), and at 1080 x 1920 every format a visitor can choose there (goals
// for the video: within the loop's 12 s and 8 MiB; the others have none and print a dash).
// Then the video's encoder alone at 1080 x 1920: a loop of frames handed to it as Save hands
// them, and apart the cost of each part of a frame there (reading 1080 x 1920 back from
// WebGL, the copy to the worker). Also what the page fetched before its first frame: Save's
// module must not be among it. Prints figures and never fails on them.
//
//   node bench/web/save_bench.mjs --site build/web/site [--rounds N] [--quick]
//
// --rounds: saves of each (default 3); --quick: 1.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { chosenEngines, engineMissing, launchEngine } from '../../scripts/web/engines.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const loopSeconds = 12;
const MiB = 2 ** 20;
// Each save the bench makes: the panel's choices and the goals it is held to (null: none).
const formats = [
  { label: 'Video', shape: 'standard', background: 'black', value: 'video', goalSeconds: loopSeconds, goalBytes: 2 * MiB },
  { label: 'Animated GIF', shape: 'standard', background: 'black', value: 'gif', goalSeconds: 2 * loopSeconds, goalBytes: 6 * MiB },
  { label: 'Video', shape: 'vertical', background: 'black', value: 'video', goalSeconds: loopSeconds, goalBytes: 8 * MiB },
  { label: 'Animated GIF', shape: 'vertical', background: 'black', value: 'gif', goalSeconds: null, goalBytes: null },
  { label: 'Video', shape: 'vertical', background: 'transparent', value: 'video', goalSeconds: null, goalBytes: null },
  { label: 'Animated PNG', shape: 'vertical', background: 'transparent', value: 'apng', goalSeconds: null, goalBytes: null },
  { label: 'PNG', shape: 'vertical', background: 'transparent', value: 'png', goalSeconds: null, goalBytes: null },
];
const nameOf = (format) => `${format.label}, ${format.shape === 'standard' ? '4:3' : format.shape}, ${format.background}`;
const tall = { width: 1080, height: 1920, rate: 60, transparent: false, goalSeconds: loopSeconds, goalBytes: 8 * 2 ** 20 };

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
  // --log: the paths it answered, in server.served (what the page fetched before its first frame).
  const server = spawn(process.execPath, [path.join(root, 'scripts/web/serve.mjs'), folder, '0', '--log'], { stdio: ['ignore', 'pipe', 'inherit'] });
  server.served = [];
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    const lines = readline.createInterface({ input: server.stdout });
    lines.once('line', (line) => {
      const address = /at (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (address === null) reject(new Error(`scripts/web/serve.mjs said: ${line}`));
      else resolve({ server, address: address[1] });
      lines.on('line', (more) => { if (more.startsWith('request ')) server.served.push(JSON.parse(more.slice(8)).path); });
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
async function saveOnce(browser, address, format, served) {
  const page = await browser.newPage();
  try {
    const since = served.length;
    await page.goto(address, 60);
    await page.evaluate(async () => {
      while (!(window.helvane && window.helvane.state === 'running' && window.helvane.frames > 10)) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    });
    // Up to the service worker's script, which the page registers after its first frame and
    // which then fetches every file of the site, Save's module too.
    const worker = served.indexOf('/sw.js', since);
    const beforeFirstFrame = served.slice(since, worker === -1 ? served.length : worker)
      .filter((path) => /^\/save\.[0-9a-f]+\.js$/.test(path)).length;
    await page.click('#helvane-save');
    const result = await page.evaluate(async (label, choices) => {
      while (!document.querySelector('#helvane-save-panel:not([hidden]) button')) await new Promise((resolve) => setTimeout(resolve, 20));
      // The panel's rate as it first stands (60 a second), with the save's shape, background and format.
      for (const [group, value] of Object.entries(choices)) {
        const input = document.querySelector(`#helvane-save-panel input[name="helvane-save-${group}"][value="${value}"]`);
        if (input.disabled) return { failed: `${group} ${value} is not offered` };
        input.click();
      }
      const button = [...document.querySelectorAll('#helvane-save-panel button')].find((b) => b.textContent === 'Make the file');
      const framesBefore = window.helvane.frames;
      const started = performance.now();
      button.click();
      for (;;) {
        await new Promise((resolve) => setTimeout(resolve, 20));
        const link = document.querySelector('#helvane-save-panel a[download]');
        if (link) {
          const seconds = (performance.now() - started) / 1000;
          return { seconds, bytes: Number(link.dataset.size), name: link.download,
            label, stageRate: (window.helvane.frames - framesBefore) / seconds };
        }
        const said = document.querySelector('#helvane-save-panel [role=status]').textContent;
        if (/could not|cannot/.test(said)) return { failed: said };
      }
    }, nameOf(format), { shape: format.shape, background: format.background, format: format.value });
    return { ...result, beforeFirstFrame };
  } finally {
    await page.close();
  }
}

// The video's encoder alone at SHAPE on a loaded page: a loop's frames (a bar climbing a
// grey, bottom row first) handed to it one after another as Save hands them; the seconds it
// took, the file's size and kind; apart, a frame read back from WebGL at SHAPE's size
// (readPixels, which waits for the GPU) and copied, in ms.
async function encoderOnce(browser, address, site, shape, frames) {
  const page = await browser.newPage();
  try {
    await page.goto(address, 60);
    const module = fs.readdirSync(site).find((name) => /^save\.[0-9a-f]{12}\.js$/.test(name));
    return await page.evaluate(async (module, shape, frames) => {
      const { videoKind, videoWriter } = await import(`/${module}`);
      if (!videoWriter) return { failed: 'Save\'s module has no encoder of its own to take' };
      const kind = await videoKind(shape);
      if (!kind) return { failed: 'no video at this shape' };
      const size = shape.width * shape.height * 4;
      const pixels = new Uint8Array(size);
      const canvas = document.createElement('canvas');
      Object.assign(canvas, { width: shape.width, height: shape.height });
      const gl = canvas.getContext('webgl2');
      let read = 0;
      let copy = 0;
      for (let i = 0; i < 30; i++) {
        gl.clearColor(i / 30, 0.2, 0.4, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        const t0 = performance.now();
        gl.readPixels(0, 0, shape.width, shape.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        const t1 = performance.now();
        new Uint8Array(size).set(pixels);
        read += t1 - t0;
        copy += performance.now() - t1;
      }
      const writer = await videoWriter(kind, shape);
      const started = performance.now();
      for (let index = 0; index < frames; index++) {
        pixels.fill(90);
        const bar = (index * 8) % shape.height;
        pixels.fill(230, bar * shape.width * 4, Math.min(bar + 40, shape.height) * shape.width * 4);
        await writer.add(pixels, index);
      }
      const blob = await writer.finish();
      return { seconds: (performance.now() - started) / 1000, bytes: blob.size, label: kind.label,
        readMs: read / 30, copyMs: copy / 30 };
    }, module, shape, frames);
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
    const frames = 720;
    for (const engine of chosenEngines()) {
      if (engineMissing(engine)) {
        console.log(`${engine}: skipped (${engineMissing(engine)})`);
        continue;
      }
      browser = await launchEngine(engine, { profile: path.join(work, `profile-${engine}`), width: 800, height: 700 });
      const served = server.served;
      console.log(`\n${engine}: ${options.rounds} save(s) of each format, one loop (${frames} frames) each, headless`);
      const results = new Map(formats.map((f) => [nameOf(f), []]));
      const notMade = new Map();
      for (let round = 0; round < options.rounds; ++round) {
        for (const format of formats.filter((f) => !notMade.has(nameOf(f)))) {
          const result = await saveOnce(browser, address, format, served);
          if (result.failed) {
            notMade.set(nameOf(format), result.failed);
            console.log(`  ${nameOf(format)}: not made (${result.failed})`);
            continue;
          }
          results.get(nameOf(format)).push(result);
          console.log(`  round ${round + 1} ${result.label.padEnd(36)} ${result.seconds.toFixed(1)} s, ${mib(result.bytes)} ` +
            `(${result.name}); the stage at ${result.stageRate.toFixed(0)} frames a second meanwhile; Save's module fetched ` +
            `before the first frame: ${result.beforeFirstFrame ? 'yes' : 'no'}`);
        }
      }
      const big = await encoderOnce(browser, address, path.join(work, 'site'), tall, frames);
      console.log(`  ${'save'.padEnd(36)} time (median)  goal      size         goal`);
      for (const format of formats) {
        const runs = results.get(nameOf(format));
        if (!runs.length) {
          console.log(`  ${nameOf(format).padEnd(36)} not made: ${notMade.get(nameOf(format))}`);
          continue;
        }
        const seconds = median(runs.map((r) => r.seconds));
        const bytes = median(runs.map((r) => r.bytes));
        const goalTime = format.goalSeconds === null ? '-' : `<= ${format.goalSeconds} s`;
        const goalSize = format.goalBytes === null ? '-' : `<= ${mib(format.goalBytes)}`;
        console.log(`  ${nameOf(format).padEnd(36)} ${seconds.toFixed(1).padStart(6)} s       ${goalTime.padEnd(9)} ` +
          `${mib(bytes).padStart(10)}   ${goalSize.padEnd(12)} (${(seconds / loopSeconds).toFixed(2)} x the loop's ${loopSeconds} s)`);
      }
      if (big.failed) console.log(`  1080 x 1920: ${big.failed}`);
      else {
        console.log(`  ${`${big.label} 1080x1920`.padEnd(20)} ${big.seconds.toFixed(1).padStart(6)} s       <= ${String(tall.goalSeconds).padEnd(3)} s ` +
          `${mib(big.bytes).padStart(10)}   <= ${mib(tall.goalBytes)}  (the encoder alone, ${frames} frames; a frame's readPixels ` +
          `${big.readMs.toFixed(1)} ms, its copy ${big.copyMs.toFixed(1)} ms, ${(1000 * big.seconds / frames).toFixed(1)} ms a frame in all)`);
      }
      await browser.close();
      browser = null;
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
