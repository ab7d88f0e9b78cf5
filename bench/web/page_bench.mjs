// The program's page against three peers, loaded side by side in one headless Chromium:
//   ours      the program's site (build/web/site), copied as a whole
//   bare      a bare page built with the same emscripten drawing the same frames (bench/web/bare)
//   three.js  a textured spinning cube with three from npm, bundled and minified (bench/web/three)
//   floor     one turning quad in a few dozen lines of plain WebGL in the page (bench/web/floor)
//   floor gl2 the same page through a WebGL 2 context: the floor for a page on WebGL 2
//   element   the cube element (<helvane-cube>) on a host's page beside our site's files
//             (bench/web/element); "element x3" the same page with three of them
// All show the same logo.bmp from the same static server (scripts/web/serve.mjs). Loads alternate
// page by page, with the order turned every round; every round loads each page once as it is
// and once with its CPU slowed down (a mid-range phone, as page-speed tools have it), where what
// counts is how long the main thread is blocked. The tables give medians and our ratios to the
// peers beside the goals, where each page's first frame goes by its own timings, and its
// longest tasks; then our page's first frame in Firefox and WebKit beside Chromium's
// (engines_first_frame.mjs). It prints figures and never fails on them.
//
//   node bench/web/page_bench.mjs --site build/web/site --bare build/web/bench/web [--quick]
//       [--rounds N] [--window SECONDS] [--slowdown FACTOR] [--baseline SITE]
//
// --rounds: loads per page (default 9); --window: seconds of frames counted per load (default
// 10); --slowdown: how many times slower the CPU runs in the slowed loads (default 4; 1: no
// slowed loads); --baseline: another build of the program's site (a copy of build/web/site from
// before a change), loaded as one more page, "baseline", to measure a change side by side with
// what it changes; --quick: 1 round and a 2 s window, a smoke run whose figures mean little.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import * as esbuild from 'esbuild';

import { launchChromium } from '../../scripts/web/chromium.mjs';
import { printEngineFirstFrames } from './engines_first_frame.mjs';
import { printBlocking, printBreakdown, printFigures } from './figures.mjs';
import { measureLoad } from './page_load.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

function parseArguments(argv) {
  const options = { site: null, bare: null, baseline: null, rounds: 9, windowSeconds: 10, slowdown: 4 };
  for (let i = 0; i < argv.length; ++i) {
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
      return argv[++i];
    };
    switch (argv[i]) {
      case '--site': options.site = path.resolve(value()); break;
      case '--bare': options.bare = path.resolve(value()); break;
      case '--rounds': options.rounds = Number(value()); break;
      case '--window': options.windowSeconds = Number(value()); break;
      case '--slowdown': options.slowdown = Number(value()); break;
      case '--baseline': options.baseline = path.resolve(value()); break;
      case '--quick': options.rounds = 1; options.windowSeconds = 2; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (options.site === null || options.bare === null) throw new Error('--site and --bare are needed');
  if (!(options.rounds >= 1) || !(options.windowSeconds > 0)) throw new Error('--rounds and --window must be positive');
  if (!(options.slowdown >= 1)) throw new Error('--slowdown must be 1 or more');
  return options;
}

// One folder per page under `served`, each with the same logo.bmp.
async function stageSites(options, served) {
  const logo = path.join(options.site, 'logo.bmp');
  const copy = (from, to) => fs.cpSync(from, to, { recursive: true });

  copy(options.site, path.join(served, 'ours'));
  if (options.baseline !== null) copy(options.baseline, path.join(served, 'baseline'));

  const bare = path.join(served, 'bare');
  fs.mkdirSync(bare);
  copy(path.join(here, 'bare', 'index.html'), path.join(bare, 'index.html'));
  for (const file of ['bare.js', 'bare.wasm']) copy(path.join(options.bare, file), path.join(bare, file));
  copy(logo, path.join(bare, 'logo.bmp'));

  const three = path.join(served, 'three');
  fs.mkdirSync(three);
  copy(path.join(here, 'three', 'index.html'), path.join(three, 'index.html'));
  await esbuild.build({
    entryPoints: [path.join(here, 'three', 'cube.js')],
    bundle: true,
    minify: true,
    format: 'esm',
    outfile: path.join(three, 'cube.js'),
    logLevel: 'warning',
  });
  copy(logo, path.join(three, 'logo.bmp'));

  // The element's host pages sit in a copy of our site, beside the element's script.
  const element = path.join(served, 'element');
  copy(options.site, element);
  const script = fs.readdirSync(element).find((name) => /^helvane-cube\.[0-9a-f]{12}\.js$/.test(name));
  if (script === undefined) throw new Error(`${options.site} has no cube element script`);
  const host = fs.readFileSync(path.join(here, 'element', 'host.html'), 'utf8').replace('helvane-cube.js', script);
  fs.writeFileSync(path.join(element, 'host.html'), host);
  // Three in a row, all on the screen (an element off screen stands still).
  fs.writeFileSync(path.join(element, 'three.html'), host.replace('width: 640px; height: 480px;', 'width: 256px; height: 192px;')
    .replace('<helvane-cube></helvane-cube>', '<helvane-cube></helvane-cube> <helvane-cube></helvane-cube> <helvane-cube></helvane-cube>'));

  const floor = path.join(served, 'floor');
  fs.mkdirSync(floor);
  copy(path.join(here, 'floor', 'index.html'), path.join(floor, 'index.html'));
  copy(logo, path.join(floor, 'logo.bmp'));
}

// The bytes of a served file as a plain server sends them; a site may also hold, or only hold,
// precompressed copies beside it.
function plainBytes(file) {
  if (fs.existsSync(file)) return fs.readFileSync(file);
  if (fs.existsSync(`${file}.gz`)) return zlib.gunzipSync(fs.readFileSync(`${file}.gz`));
  return zlib.brotliDecompressSync(fs.readFileSync(`${file}.br`));
}

// A file's size as a plain server sends it and gzip -9 of it, by the path it was asked for: the
// same whatever encoding the server chose to send.
function fileSizes(served) {
  const known = new Map();
  return (urlPath) => {
    if (!known.has(urlPath)) {
      const bytes = plainBytes(path.join(served, decodeURIComponent(urlPath) + (urlPath.endsWith('/') ? 'index.html' : '')));
      known.set(urlPath, { plain: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length });
    }
    return known.get(urlPath);
  };
}

// Starts scripts/web/serve.mjs on `folder`; resolves with the server process and its address.
function startServer(folder) {
  const server = spawn(process.execPath, [path.join(root, 'scripts', 'web', 'serve.mjs'), folder, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`scripts/web/serve.mjs ended (${code}) before serving`)));
    readline.createInterface({ input: server.stdout }).once('line', (line) => {
      const address = /at (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (address === null) reject(new Error(`scripts/web/serve.mjs said: ${line}`));
      else resolve({ server, address: address[1] });
    });
  });
}

// The machine's one-minute load average: other work on it slows every page, not evenly.
const loadAverage = () => os.loadavg()[0].toFixed(1);

async function main() {
  const startLoad = loadAverage();
  const options = parseArguments(process.argv.slice(2));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-bench-'));
  const served = path.join(work, 'served');
  fs.mkdirSync(served);
  let server = null;
  let browser = null;
  try {
    await stageSites(options, served);
    let address;
    ({ server, address } = await startServer(served));
    browser = await launchChromium({ profile: path.join(work, 'profile') });

    const pages = [
      { name: 'ours', url: `${address}ours/`, hook: 'helvane' },
      { name: 'bare', url: `${address}bare/`, hook: 'peer' },
      { name: 'three.js', url: `${address}three/`, hook: 'peer' },
      { name: 'floor', url: `${address}floor/`, hook: 'peer' },
      { name: 'floor gl2', url: `${address}floor/?webgl2`, hook: 'peer' },
      { name: 'element', url: `${address}element/host.html`, hook: 'cubes' },
      { name: 'element x3', url: `${address}element/three.html`, hook: 'cubes' },
    ];
    if (options.baseline !== null) pages.splice(1, 0, { name: 'baseline', url: `${address}baseline/`, hook: 'helvane' });
    const sizes = fileSizes(served);
    const loads = new Map(pages.map((p) => [p.name, []]));
    const slowed = new Map(options.slowdown > 1 ? pages.map((p) => [p.name, []]) : []);
    const slowedLabel = `${options.slowdown} x slower`;
    console.log(`page bench: ${options.rounds} round(s) of ${pages.length} loads, ${options.windowSeconds} s of frames each` +
      `${slowed.size > 0 ? `, and as many ${slowedLabel}` : ''}, ${await browser.version()}, headless`);
    // The browser's own start-up (its GPU process, compiling its shaders) is no page's cost:
    // one load of each page first, not counted.
    for (const page of pages) await measureLoad(browser, page.url, page.hook, { frameWindowMs: 1000 });
    for (let round = 0; round < options.rounds; ++round) {
      const order = pages.slice(round % pages.length).concat(pages.slice(0, round % pages.length));
      for (const page of order) {
        const load = await measureLoad(browser, page.url, page.hook, { frameWindowMs: options.windowSeconds * 1000 });
        for (const file of load.files) Object.assign(file, sizes(file.url));
        load.bytes = load.files.reduce((sum, f) => sum + f.plain, 0);
        load.gzipBytes = load.files.reduce((sum, f) => sum + f.gzip, 0);
        loads.get(page.name).push(load);
        console.log(`  round ${round + 1} ${page.name.padEnd(9)} first frame ${load.firstFrameMs.toFixed(0)} ms, ` +
          `${load.bytes} bytes (gzip -9 ${load.gzipBytes}, sent ${load.sent}), ` +
          `${load.framesPerTick.toFixed(3)} frames/tick, ${load.mainMsPerFrame.toFixed(2)} ms/frame`);
        if (slowed.size === 0) continue;
        const slow = await measureLoad(browser, page.url, page.hook, { slowdown: options.slowdown });
        slowed.get(page.name).push(slow);
        console.log(`  round ${round + 1} ${page.name.padEnd(9)} ${slowedLabel}: first frame ${slow.firstFrameMs.toFixed(0)} ms, ` +
          `blocking ${slow.blocking.totalMs.toFixed(0)} ms, longest task ${slow.blocking.longestMs.toFixed(0)} ms`);
      }
    }
    printFigures(loads, slowed);
    console.log(`\nload average ${loadAverage()} at the end, ${startLoad} at the start (${os.cpus().length} cores)`);
    printBreakdown(loads, 'where the first frame goes');
    if (slowed.size > 0) {
      printBreakdown(slowed, `where the first frame goes, ${slowedLabel}`);
      printBlocking(slowed, slowedLabel);
    }
    await browser.close();
    browser = null;
    await printEngineFirstFrames(address, options.rounds);
  } finally {
    if (browser !== null) await browser.close();
    if (server !== null) server.kill('SIGTERM');
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`page bench: ${error.message}`);
  process.exit(1);
});
