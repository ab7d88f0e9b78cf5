// The page installed and offline (page/sw.js, page/script/offline.js): after one visit it opens
// and draws the program's frames with the server gone; a new build of the site takes over on
// the next visits with nothing of the old one left; a picture shared to it goes on the cube and
// never reaches the server. Joined to the page's cases (run.mjs imports this file).
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFile, readdir, rename, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { cases } from './cases.mjs';
import { desktopFrames, tolerance } from './frames.mjs';
import { fail } from './failures.mjs';
import { ourLogo, root, waits, within } from './harness.mjs';
import { differingPixels, meanDifference, readPpm } from './pixels.mjs';
import { firstRunDrawing, logoAs } from './steps.mjs';

const run = promisify(execFile);

// Until the page says the browser keeps the site (its service worker installed and active).
async function kept(c) {
  const { offline } = await c.until((h) => h.offline === 'kept' || h.offline === 'unavailable', 'the site kept for offline visits',
    waits.start);
  if (offline !== 'kept') fail(`the browser does not keep the site (window.helvane.offline is "${offline}")`);
}

// The page again after a reload or a navigation, with its test hooks.
function pageAgain(c, what) {
  return c.waitFor(() => c.page.evaluate(() => window.helvane !== undefined && window.helvaneTest !== undefined).catch(() => false),
    Boolean, `the page again after ${what}`, waits.start);
}

// The site's caches in the browser: { name: [the files each keeps, by path] }.
function siteCaches(c) {
  return c.page.evaluate(async () => {
    const found = {};
    for (const name of await caches.keys()) {
      const keys = await (await caches.open(name)).keys();
      found[name] = keys.map((request) => new URL(request.url).pathname).sort();
    }
    return found;
  });
}

// The site's files as a host serves them: every file but the compressed copies, the service
// worker itself, and the tests' hooks (no file of the site).
async function siteFiles(dir) {
  return (await readdir(dir)).filter((file) => !/\.(gz|br)$/.test(file) && file !== 'sw.js' && file !== 'test-hooks.js')
    .map((file) => `/${file}`).sort();
}

// The name of the cache the site's service worker in DIR keeps its files in.
async function cacheOf(dir) {
  const found = /'(helvane-[0-9a-f]{12})'/.exec(await readFile(path.join(dir, 'sw.js'), 'utf8'));
  if (!found) fail(`${dir}/sw.js names no cache`);
  return found[1];
}

// The service worker of the site in DIR written again by the build's own step (page/offline.cmake)
// from the files DIR has now; its compressed copies, which would be sent in its place, go.
async function writeWorker(dir) {
  for (const suffix of ['.gz', '.br']) await rm(path.join(dir, `sw.js${suffix}`), { force: true });
  await run('cmake', [`-DSOURCE_DIR=${path.join(root, 'page')}`, `-DSITE_DIR=${dir}`, '-P', path.join(root, 'page/offline.cmake')]);
}

// After one visit, the server gone: the page opens again and draws the program's frames, here
// our logo dropped as it is and held at one frame, compared with the desktop's; the picture
// checker, never loaded before, comes from the cache too.
const offlineFrame = 90;
cases.offline_after_visit = async (c) => {
  await c.prepare('ours');
  // The tests' hooks are no file of the site: here they are kept offline as one.
  await writeWorker(c.dir);
  await desktopFrames(ourLogo, c.shots, [offlineFrame]);
  await c.open();
  await firstRunDrawing(c, 'server');
  await kept(c);
  for (const server of c.servers) {
    const ended = new Promise((resolve) => server.once('exit', resolve));
    server.kill('SIGTERM');
    await within(waits.close, 'scripts/web/serve.mjs to end', ended);
  }
  const before = c.served.length;
  await c.page.reload(waits.start);
  await pageAgain(c, 'a reload without the server');
  await firstRunDrawing(c, 'server');
  await c.hook('holdAtFrame', offlineFrame);
  await c.drop({ bytes: await readFile(ourLogo), name: 'logo.bmp', type: 'image/bmp' });
  await c.untilFrame(offlineFrame, (h) => h.runs === 2 && h.frames === offlineFrame, `frame ${offlineFrame} held`);
  await c.expectState({ logo: 'as-is', box: null, failure: null });
  await c.shoot(`page-${offlineFrame}`);
  const page = await readPpm(c.ppm(`page-${offlineFrame}`));
  const desktop = await readPpm(c.ppm(`frame-${offlineFrame}`));
  const share = await differingPixels(page, desktop, tolerance.channel, c.ppm(`diff-${offlineFrame}`)) / (page.width * page.height);
  const means = meanDifference(page, desktop, tolerance);
  console.log(`offline, frame ${offlineFrame}: ${(100 * share).toFixed(3)} % of the pixels off by more than ${tolerance.channel}, ` +
    `mean R/G/B ${means.map((m) => m.toFixed(2)).join('/')}; requests after the server ended: ${c.served.length - before}`);
  if (share > tolerance.share || Math.max(...means) > tolerance.mean) fail(`offline, frame ${offlineFrame} is not the desktop's`);
};

// A second build of the site in the place of the first (page.css changed, so its name, index.html
// and the service worker's list and cache change): the build's own step (page/offline.cmake)
// writes its service worker. The tests' hooks are no file of the site: put aside meanwhile.
async function secondBuild(c) {
  const css = (await readdir(c.dir)).find((file) => /^page\.[0-9a-f]{12}\.css$/.test(file));
  const bytes = Buffer.concat([await readFile(path.join(c.dir, css)), Buffer.from('\n/* the second build */\n')]);
  const renamed = `page.${createHash('sha256').update(bytes).digest('hex').slice(0, 12)}.css`;
  await writeFile(path.join(c.dir, renamed), bytes);
  const index = path.join(c.dir, 'index.html');
  await writeFile(index, (await readFile(index, 'utf8')).replace(`"${css}"`, `"${renamed}"`));
  for (const file of [css, 'index.html']) {
    for (const suffix of ['.gz', '.br']) await rm(path.join(c.dir, file + suffix), { force: true });
  }
  await rm(path.join(c.dir, css));
  const hooks = path.join(c.dir, 'test-hooks.js');
  await rename(hooks, path.join(c.temp, 'test-hooks.js'));
  try {
    await writeWorker(c.dir);
  } finally {
    await rename(path.join(c.temp, 'test-hooks.js'), hooks);
  }
  return { css, renamed };
}

// A new build on the server takes over: the first reload gets the new page, and the new service
// worker, once its cache holds the new build's files, deletes the old cache; after the second
// the page uses the new files only, each from the new cache (no hashed file asked of the server).
cases.new_build = async (c) => {
  await c.prepare('ours');
  await c.open();
  await firstRunDrawing(c, 'server');
  await kept(c);
  const first = await cacheOf(c.dir);
  const { css, renamed } = await secondBuild(c);
  const second = await cacheOf(c.dir);
  if (first === second) fail(`the second build's service worker keeps the first's cache (${first})`);
  await c.page.reload(waits.start);
  await pageAgain(c, 'the first reload');
  await firstRunDrawing(c, 'server');
  // The page is asked of the server first: the new build's page at once.
  const linked = await c.page.evaluate(() => document.querySelector('link[rel="stylesheet"]').getAttribute('href'));
  if (linked !== renamed) fail(`after the first reload the page links ${linked}, not the new build's ${renamed}`);
  const files = await siteFiles(c.dir);
  const held = await c.waitFor(() => siteCaches(c), (found) => JSON.stringify(Object.keys(found)) === JSON.stringify([second]) &&
    JSON.stringify(found[second]) === JSON.stringify(files), `only the new build's cache (${second}), with the new build's files`)
    .catch(async (error) => {
      console.log(`the caches: ${JSON.stringify(await siteCaches(c))}; the site: ${files.join(' ')}`);
      throw error;
    });
  console.log(`after the first reload: ${Object.keys(held).join(', ')} (${held[second].length} files)`);
  const from = c.served.length;
  await c.page.reload(waits.start);
  await pageAgain(c, 'the second reload');
  await firstRunDrawing(c, 'server');
  const used = await c.page.evaluate(() => [...document.querySelectorAll('link[href], script[src]')].map((e) => e.getAttribute('href') || e.getAttribute('src'))
    .concat(performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname.slice(1))));
  if (used.includes(css) || !used.includes(renamed)) fail(`after the second reload the page uses ${used.join(', ')}: not ${renamed} alone`);
  const asked = c.served.slice(from).filter((r) => /\.[0-9a-f]{12}\.[a-z0-9]+$/.test(r.path));
  if (asked.length) fail(`after the second reload the server was asked for ${asked.map((r) => r.path).join(', ')}`);
  const after = await siteCaches(c);
  if (JSON.stringify(Object.keys(after)) !== JSON.stringify([second])) fail(`after the second reload the caches are ${Object.keys(after).join(', ')}`);
  console.log(`after the second reload: ${renamed} in use, not ${css}; asked of the server: ${c.served.slice(from).map((r) => r.path).join(', ')}`);
};

// A picture shared to the installed page, as the system's share sheet sends it: a form POSTed
// to the manifest's share target. The service worker answers it and the page opens with the
// picture on the cube as a picked one; nothing of it reaches the server, and it is not kept.
cases.shared_picture = async (c) => {
  await c.prepare(null);
  await c.open();
  await firstRunDrawing(c, 'none');
  await kept(c);
  const manifest = JSON.parse(await readFile(path.join(c.dir, 'manifest.webmanifest'), 'utf8'));
  // Where the engine says how it read the manifest (Chromium), it found it and had nothing to say.
  const read = await c.page.appManifest();
  if (read && (!read.read || read.errors.length || !read.url.endsWith('/manifest.webmanifest'))) {
    fail(`the browser read the manifest so: ${JSON.stringify(read)}`);
  }
  if (read) console.log(`${c.engine} read ${read.url} without an error or a warning`);
  const target = manifest.share_target;
  const png = await readFile(await logoAs(c, 'png', ['-resize', '200x200!']));
  await c.page.evaluate((target, base64) => {
    const form = document.createElement('form');
    Object.assign(form, { method: target.method, enctype: target.enctype, action: target.action + location.search });
    const input = Object.assign(document.createElement('input'), { type: 'file', name: target.params.files[0].name });
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0))], 'holiday.png', { type: 'image/png' }));
    input.files = transfer.files;
    form.append(input);
    document.body.append(form);
    window.helvaneTestBeforeShare = true;
    setTimeout(() => form.submit(), 0);
  }, target, png.toString('base64'));
  // The page that opens after the share, or the share's request at the server.
  const sent = () => c.served.filter((r) => r.method !== 'GET' || r.received > 0 || r.path.includes('share'));
  await c.waitFor(() => sent().length > 0 || c.page.evaluate(() => !window.helvaneTestBeforeShare && window.helvane !== undefined &&
    window.helvaneTest !== undefined).catch(() => false), Boolean, 'the page again after the share', waits.start);
  const reached = sent();
  if (reached.length) fail(`the share reached the server: ${reached.map((r) => `${r.method} ${r.path} (${r.received} bytes)`).join(', ')}`);
  await c.until((h) => h.runs === 2 && h.picture === 'holiday.png' && h.state === 'running' && h.frames > 3,
    'the shared picture on the cube', waits.start);
  await c.expectState({ logo: 'converted', box: null });
  await c.waitShows('shared', 'shows_logo');
  if (sent().length) fail(`the share reached the server: ${sent().map((r) => `${r.method} ${r.path} (${r.received} bytes)`).join(', ')}`);
  if (await c.page.evaluate(() => caches.has('helvane-shared'))) fail('the shared picture is still kept after the page took it');
  console.log(`shared holiday.png on the cube at ${await c.page.evaluate(() => location.pathname + location.search)}; ` +
    `the server had only GETs of the site's files`);
};
