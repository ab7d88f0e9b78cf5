// The page's Save, as a visitor uses it: the Save button, a format, the progress bar while it
// works, the file it offers. What was saved is taken through the page's own download link and
// decoded by Debian's ffmpeg, ffprobe and Pillow (tests/web/check_saved.py over
// tests/loop/check_loop.py): its frames, size, duration and loop count, seamless, and each
// frame the one the desktop draws at that number. Planted faults (a skipped frame, another
// picture, a loop a frame short, a flipped picture) must fail that check.
import { execFile } from 'node:child_process';
import { readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { cases } from './cases.mjs';
import { desktopFramesTool } from './frames.mjs';
import { fail, ourLogo, root, timeScale, waits } from './harness.mjs';
import { changedPixels, compareFrames, logoCentres, readPpm } from './pixels.mjs';
import { pictureFile } from './steps.mjs';

const run = promisify(execFile);
const python = '/usr/bin/python3';
const checker = path.join(root, 'tests/web/check_saved.py');

// One loop of the video or the GIF may take this long here (two cores shared by several
// builds); the page benchmark (bench/web) measures how long it takes.
const saveSeconds = 90 * timeScale;

// --- steps --------------------------------------------------------------------------------

// The Save panel open; its buttons' labels.
async function openSave(c) {
  await c.page.click('#helvane-save');
  const panel = await c.waitFor(() => c.page.evaluate(() => {
    const shown = document.querySelector('#helvane-save-panel:not([hidden])');
    return shown && {
      expanded: document.getElementById('helvane-save').getAttribute('aria-expanded'),
      labels: [...shown.querySelectorAll('button')].map((b) => `${b.textContent}${b.disabled ? ' (disabled)' : ''}`),
    };
  }), (shown) => shown && shown.labels.length > 0, 'the Save panel', waits.start);
  if (panel.expanded !== 'true') fail('Save does not say its panel is open');
  return panel.labels;
}

// The panel's state until TEST(it) holds (panelNow's fields).
function panelUntil(c, test, what, seconds) {
  return c.waitFor(() => panelNow(c), test, what, seconds);
}

// The panel's button whose label starts with LABEL pressed.
async function choose(c, label) {
  const pressed = await c.page.evaluate((label) => {
    const button = [...document.querySelectorAll('#helvane-save-panel button')].find((b) => b.textContent.startsWith(label));
    if (!button || button.disabled) return false;
    button.click();
    return true;
  }, label);
  if (!pressed) fail(`no enabled "${label}" in the Save panel`);
}

// The panel now: the progress bar (shown, its share, its name, whether it is one), whether
// Cancel is there, what the panel says and whether it offers a file.
function panelNow(c) {
  return c.page.evaluate(() => {
    const panel = document.getElementById('helvane-save-panel');
    const bar = panel.querySelector('progress');
    const cancel = [...panel.querySelectorAll('button')].find((b) => b.textContent === 'Cancel');
    return { shown: Boolean(bar && bar.getClientRects().length > 0), value: bar ? bar.value : null, max: bar ? bar.max : null,
      label: bar ? bar.getAttribute('aria-label') : null, role: bar ? bar.matches('progress') : false,
      cancel: Boolean(cancel && cancel.getClientRects().length), said: panel.querySelector('[role=status]').textContent,
      offered: Boolean(panel.querySelector('a[download]')) };
  });
}

// What the panel says now.
async function said(c) {
  return (await panelNow(c)).said;
}

// The frame count of a paused cube once it stands still (the same over 30 of the browser's frames).
function standingStill(c) {
  return c.waitFor(async () => {
    const before = (await c.snapshot()).frames;
    await c.browserFrames(30);
    const after = await c.snapshot();
    return after.paused && after.frames === before ? before : null;
  }, (frames) => frames !== null, 'the paused cube standing still');
}

// Cancel pressed, as a visitor presses it.
function pressCancel(c) {
  return c.page.evaluate(() => [...document.querySelectorAll('#helvane-save-panel button')].find((b) => b.textContent === 'Cancel').click());
}

// Waits until the page offers the file; its name, and the file itself (through the page's own
// link) in the case's folder.
async function saved(c, seconds = saveSeconds) {
  await panelUntil(c, (p) => p.offered || /could not|cannot|Cancelled/.test(p.said), 'the saved file offered', seconds);
  const link = await c.page.evaluate(async () => {
    const a = document.querySelector('#helvane-save-panel a[download]');
    if (!a) return null;
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let text = '';
    for (let at = 0; at < bytes.length; at += 32768) text += String.fromCharCode(...bytes.subarray(at, at + 32768));
    return { name: a.download, href: a.href, base64: btoa(text) };
  });
  if (!link) fail(`the page saved nothing: "${await said(c)}"`);
  expectDone(await panelNow(c), 'once the file is offered');
  if (!link.href.startsWith('blob:')) fail(`the file is offered from ${link.href}, not from this machine`);
  const file = path.join(c.temp, link.name);
  await writeFile(file, Buffer.from(link.base64, 'base64'));
  await writeFile(path.join(c.shots, link.name), Buffer.from(link.base64, 'base64'));
  return { name: link.name, file };
}

// The panel PANEL (panelNow's) with nothing under way: neither the progress bar nor Cancel shown.
function expectDone(panel, when) {
  if (panel.shown || panel.cancel) fail(`the progress bar or Cancel is still shown ${when}: ${JSON.stringify(panel)}`);
}

// The page's encoder worker (named helvane-video) watched from before Save's module loads:
// how many were started and how many frames' buffers the page handed to one. The worker is
// the browser's own; only its messages are counted.
function watchEncoderWorker(c) {
  return c.page.evaluate(() => {
    const seen = { workers: 0, buffers: 0 };
    window.helvaneWorkerSeen = seen;
    const Original = window.Worker;
    window.Worker = class extends Original {
      constructor(url, options) {
        super(url, options);
        if (!options || options.name !== 'helvane-video') return;
        seen.workers++;
        const post = this.postMessage.bind(this);
        this.postMessage = (message, transfer) => {
          if (transfer && transfer.some((t) => t instanceof ArrayBuffer)) seen.buffers++;
          return post(message, transfer);
        };
      }
    };
  });
}

// Every frame of the loop went to the encoder's worker: the page's thread only reads them.
async function expectEncodedInWorker(c, frames = null) {
  const seen = await c.page.evaluate(() => window.helvaneWorkerSeen);
  frames ??= (await loopFacts()).frames;
  console.log(`the encoder's worker: ${seen.workers} started, ${seen.buffers} frames handed to it`);
  if (seen.buffers < frames) fail(`the page encoded the video on its own thread: ${seen.buffers} of ${frames} frames went to a worker`);
}

// The loop's facts as the desktop's frame tool states them (first, frames, rate, width, height).
async function loopFacts() {
  return JSON.parse((await run(desktopFramesTool(), ['--facts', 'json'])).stdout);
}

// check_saved.py on FILE: its lines, and whether it passed.
async function check(file, logo, options = []) {
  try {
    const { stdout } = await run(python, [checker, file, '--logo', logo, '--loop-frames', desktopFramesTool(), ...options],
      { maxBuffer: 1 << 20 });
    return { passed: true, lines: stdout.trim() };
  } catch (error) {
    if (error.code !== 1) fail(`check_saved.py could not check ${path.basename(file)}: ${(error.stderr || error.message).trim()}`);
    return { passed: false, lines: error.stdout.trim() };
  }
}

// What a video is held to in this engine: the page asks 1.3 Mbit/s of the loop at 640 x 480;
// WebKitGTK's VP8 encoder keeps to no bitrate it is given (0.8 to 1 MB for the loop where the
// others make about 1.9 MB), its worst frame has up to 5 % of the pixels off and a mean
// difference of up to 16 a channel on the cube (check_saved.py), and it has one key frame
// (each would jump 2.5 to 3.2 times the steps around it); the neighbour check still holds
// each frame to its own number.
function videoOptions(c) {
  const asked = ['--bitrate', '1300000'];
  return c.engine === 'webkit' ? [...asked, '--tolerance', 'webkit video', '--bitrate-factor', '3', '--key-jump', '2'] : asked;
}

// The colour faults a video of this engine must fail. WebKit's encoder loses as much colour on
// the cube as a wrong matrix, range or channel puts there (a mean of 11 to 16 a channel
// either way), so there none is held; the page's conversion to YUV is the same code in every
// engine, and Chromium's and Firefox's videos hold it to BT.709 (with BT.601's, a mean of 7.1
// to 7.6 against their own 2.0 and 3.9). The tags check_saved.py reads from any file alike.
function heldColourFaults(c) {
  return c.engine === 'webkit' ? [] : colourFaults;
}

async function expectPasses(file, logo, options) {
  const result = await check(file, logo, options);
  console.log(result.lines);
  if (!result.passed) fail(`${path.basename(file)} is not the program's loop:\n${result.lines}`);
}

// Each planted fault of FILE must fail the check: the faults made by ffmpeg (or Pillow for a
// GIF), and the right file checked against another picture.
async function expectFaultsFail(c, file, logo, otherLogo, options, only = null) {
  const faults = await plantFaults(c, file);
  faults.push({ name: 'another picture', file, logo: otherLogo });
  if (only) faults.splice(0, faults.length, ...faults.filter((fault) => only.includes(fault.name)));
  const missed = [];
  // Side by side: each decodes a whole loop.
  const results = await Promise.all(faults.map((fault) => check(fault.file, fault.logo || logo, options)));
  for (const [i, fault] of faults.entries()) {
    const result = results[i];
    const failures = result.lines.split('\n').filter((line) => /^\s*FAIL/.test(line)).map((line) => line.trim().slice(0, 140));
    console.log(`planted ${fault.name}: ${result.passed ? 'PASSED (missed)' : failures.join(' | ')}`);
    if (result.passed) missed.push(fault.name);
  }
  if (missed.length) fail(`the check passed planted faults: ${missed.join(', ')}`);
}

// The colour fault of a video: the page's conversion to YUV by BT.601's matrix while the file
// says BT.709, the smallest shift of the colour faults that tests/loop/check_loop_test.py
// plants (the tags left out, full range for video range, a channel 10 levels up).
const colourFaults = ["BT.601's matrix, tagged BT.709"];

// FILE with one frame skipped (the frames after it one early, the first frame again at the
// end, so still a whole loop's count), a frame short, upside down; a GIF also red 10 levels
// up, a video also with colourFaults.
async function plantFaults(c, file) {
  const stem = path.join(c.temp, 'planted');
  if (file.endsWith('.gif')) {
    const script = `
import sys
from PIL import Image
source, stem = sys.argv[1], sys.argv[2]
with Image.open(source) as gif:
    frames = []
    for i in range(gif.n_frames):
        gif.seek(i)
        frames.append(gif.convert('RGB'))
def save(name, images):
    images[0].save(stem + name, save_all=True, append_images=images[1:], loop=0, duration=50, optimize=False)
save('-skipped.gif', frames[:100] + frames[101:] + frames[:1])
save('-short.gif', frames[:-1])
save('-flipped.gif', [f.transpose(Image.Transpose.FLIP_TOP_BOTTOM) for f in frames])
def red_up(frame):
    r, g, b = frame.split()
    return Image.merge('RGB', (r.point(lambda v: min(v + 10, 255)), g, b))
save('-red-up.gif', [red_up(f) for f in frames])
`;
    await run(python, ['-c', script, file, stem]);
    return [['a skipped frame', '-skipped.gif'], ['a frame short', '-short.gif'], ['flipped', '-flipped.gif'],
      ['red 10 levels up', '-red-up.gif']].map(([name, suffix]) => ({ name, file: stem + suffix }));
  }
  // Video: re-encoded without loss, so only the fault differs; the matrix's fault goes through
  // RGB (the file's own matrix and range, as its tags say) and back at video levels.
  const encode = ['-c:v', 'libx264', '-qp', '0', '-pix_fmt', 'yuv420p', '-colorspace', 'bt709', '-color_primaries', 'bt709',
    '-color_trc', 'bt709', '-color_range', 'tv', '-r', '60'];
  const made = [
    ['a skipped frame', '-skipped.mp4', ['-filter_complex',
      "[0:v]select='not(eq(n\\,300))',setpts=N/60/TB[a];[0:v]select='eq(n\\,0)',setpts=N/60/TB[b];[a][b]concat=n=2:v=1[out]",
      '-map', '[out]']],
    ['a frame short', '-short.mp4', ['-vf', "select='lt(n\\,719)',setpts=N/60/TB"]],
    ['flipped', '-flipped.mp4', ['-vf', 'vflip']],
    ["BT.601's matrix, tagged BT.709", '-bt601.mp4', ['-vf', 'format=rgb24,scale=out_color_matrix=bt601:out_range=tv,format=yuv420p']],
  ];
  const faults = [];
  for (const [name, suffix, filters] of made) {
    await run('ffmpeg', ['-v', 'error', '-y', '-i', file, ...filters, ...encode, stem + suffix]);
    faults.push({ name, file: stem + suffix });
  }
  return faults;
}

// The requests the server answered since SINCE (c.served): only the page's own files (Save's
// module; the page's icon and its service worker's script, which a browser asks for when it
// likes: Firefox asked for the worker's script again during a save), each a GET that carries
// nothing. The saved file is the browser's own memory (a blob: URL), which no server sees.
function expectNothingSent(c, since, pictureName) {
  const made = c.served.slice(since);
  const sent = made.filter((r) => r.method !== 'GET' || r.received > 0 || r.path.includes(pictureName) ||
    !/^\/(save\.[0-9a-f]{12}\.js|icon\.[0-9a-f]{12}\.png|sw\.js)$/.test(r.path));
  if (sent.length) fail(`saving made requests beyond the page's own files: ${sent.map((r) => `${r.method} ${r.path} (${r.received} bytes sent)`).join(', ')}`);
  console.log(`requests while saving: ${made.map((r) => r.path).join(', ') || 'none'}`);
}

// A BMP the program takes as it is, made by ImageMagick: four coloured quadrants.
async function quadrants(c, name) {
  const file = path.join(c.temp, name);
  await run('convert', ['-size', '128x128', 'xc:#e02020', 'xc:#f0e000', '+append', '(', '-size', '128x128',
    'xc:#2040e0', 'xc:#20c040', '+append', ')', '-append', '-type', 'truecolor', `BMP3:${file}`]);
  return file;
}

// --- the cases ----------------------------------------------------------------------------

// Joined to the page's cases (run.mjs imports this file after cases.mjs).
const saveCases = cases;

// A dropped holiday.bmp saved as a video while the cube turns: holiday-cube.mp4 (or .webm),
// one seamless loop of the program's own frames; the stage turns all along, the progress bar
// says how far, nothing leaves the machine, and the cube still turns afterwards.
saveCases.save_video = async (c) => {
  await c.prepare('ours');
  const holiday = await quadrants(c, 'holiday.bmp');
  await c.open();
  await c.running();
  await c.drop(await pictureFile(holiday, 'image/bmp'));
  await c.until((h) => h.runs === 2 && h.state === 'running' && h.frames > 3, 'holiday.bmp on the cube', waits.start);
  const since = c.served.length;
  await watchEncoderWorker(c);
  const labels = await openSave(c);
  console.log(`the Save panel: ${labels.join(' | ')}`);
  expectDone(await panelNow(c), 'before anything is saved');
  await choose(c, 'Video');
  // While it works: the bar rises, Cancel is there, the stage goes on and shows the picture.
  const early = await panelUntil(c, (p) => p.shown || p.offered || /could not|cannot/.test(p.said), 'a progress bar while saving');
  if (!early.shown || !early.role || !early.label || !early.cancel) fail(`no progress bar with Cancel while saving: ${JSON.stringify(early)}`);
  await c.accessible('while saving');
  const framesBefore = (await c.snapshot()).frames;
  const startedAt = Date.now();
  const later = await panelUntil(c, (p) => p.value >= 40, 'the progress bar at 40 %', saveSeconds);
  await c.waitShows('stage-while-saving', 'shows_logo');
  const framesWhile = (await c.snapshot()).frames;
  const stageRate = (framesWhile - framesBefore) / ((Date.now() - startedAt) / 1000);
  if (framesWhile <= framesBefore + 3) fail(`the stage stood still while saving (${framesBefore} -> ${framesWhile} frames)`);
  console.log(`progress ${early.value} -> ${later.value} % ("${later.label}"); the stage drew ${framesWhile - framesBefore} ` +
    `frames meanwhile, ${stageRate.toFixed(0)} a second`);
  const { name, file } = await saved(c);
  if (!/^holiday-cube\.(mp4|webm)$/.test(name)) fail(`the video is offered as ${name}, not holiday-cube.mp4`);
  console.log(`saved: ${await said(c)}`);
  await expectEncodedInWorker(c);
  expectNothingSent(c, since, 'holiday');
  if ((await c.snapshot()).paused) fail('saving paused the cube');
  await c.shoot('after-saving');
  await c.waitTurning('after-saving');
  await expectPasses(file, holiday, videoOptions(c));
};

// The server's logo saved as an animated GIF while the cube is paused: logo-cube.gif, every
// third frame at half size, looping for ever; the cube stays paused where it was. A first try
// is cancelled on the way: no file, and the next try makes the whole loop. Planted faults fail.
saveCases.save_gif = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  await c.page.click('#helvane-pause');
  await c.until((h) => h.paused, 'the cube paused');
  // The frame under way when Pause was pressed, or one a new size lets through, may still come.
  const pausedAt = await standingStill(c);
  await openSave(c);
  await choose(c, 'Animated GIF');
  await panelUntil(c, (p) => p.value >= 20, 'the progress bar at 20 %', saveSeconds);
  await pressCancel(c);
  const cancelled = await panelUntil(c, (p) => /Cancelled/.test(p.said), 'Cancel to stop it');
  if (cancelled.offered) fail('a cancelled GIF was offered');
  expectDone(cancelled, 'after Cancel');
  await choose(c, 'Animated GIF');
  await c.waitShows('paused-while-saving', 'shows_logo');
  const { name, file } = await saved(c);
  if (name !== 'logo-cube.gif') fail(`the GIF is offered as ${name}, not logo-cube.gif`);
  const { paused, frames } = await c.snapshot();
  if (!paused || frames !== pausedAt) fail(`the paused cube did not stay where it was (paused ${paused}, frame ${pausedAt} -> ${frames})`);
  const options = ['--every', '3', '--size', '320x240'];
  await expectPasses(file, ourLogo, options);
  await expectFaultsFail(c, file, ourLogo, await quadrants(c, 'other.bmp'), options);
};

// The planted faults of a video: each must fail its check. A skipped frame only the neighbour
// check sees, under the encoder's tolerance; a colour fault the mean difference;
// the loop a frame short and another picture fail the same checks as in the GIF's case.
saveCases.save_video_faults = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  await openSave(c);
  await choose(c, 'Video');
  const { file } = await saved(c);
  // The file itself passes, checked while the faults are made from it.
  await Promise.all([expectPasses(file, ourLogo, videoOptions(c)), expectFaultsFail(c, file, ourLogo,
    await quadrants(c, 'other.bmp'), videoOptions(c), ['a skipped frame', 'flipped', ...heldColourFaults(c)])]);
};

// A picked holiday.png, paused, saved as a PNG of the stage at the canvas's device pixels (a
// screen of ratio 2): holiday-cube.png, the frame the stage then shows, upright; still paused.
saveCases.save_png = async (c) => {
  await c.prepare('ours');
  const holiday = path.join(c.temp, 'holiday.png');
  await run('convert', [ourLogo, holiday]);
  await c.open({ width: 800, height: 700, scale: 2 });
  await c.running();
  await c.pick(holiday);
  await c.until((h) => h.runs === 2 && h.state === 'running' && h.frames > 3 && h.frames < 100, 'holiday.png on the cube', waits.start);
  await c.page.click('#helvane-pause');
  await c.until((h) => h.paused, 'the cube paused');
  await openSave(c);
  await choose(c, 'Picture');
  const { name, file } = await saved(c, waits.frames);
  if (name !== 'holiday-cube.png') fail(`the picture is offered as ${name}, not holiday-cube.png`);
  const size = await c.page.evaluate(() => { const canvas = document.getElementById('helvane-canvas'); return [canvas.width, canvas.height]; });
  const { stdout } = await run('identify', ['-format', '%w %h %m', file]);
  if (stdout.trim() !== `${size[0]} ${size[1]} PNG`) fail(`${name} is "${stdout.trim()}", not a ${size.join(' x ')} PNG (the canvas's device pixels)`);
  if (!(await c.snapshot()).paused) fail('saving the PNG set the cube turning');
  // The PNG is the stage's frame: the stage as shot now, at 640 x 480 both. The offered link
  // took the focus and scrolled the page, and WebKit's viewport screenshot (which the canvas
  // is cut from) shows a scroll only after the page has drawn it: the page goes back to its
  // top and draws a few times before the shot.
  await c.page.evaluate(async () => {
    window.scrollTo(0, 0);
    for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);
  });
  await c.shoot('stage');
  await run('convert', [file, '-resize', '640x480!', c.ppm('saved')]);
  await run('convert', [c.ppm('stage'), '-resize', '640x480!', c.ppm('stage-small')]);
  const changed = await changedPixels(c.ppm('saved'), c.ppm('stage-small'));
  if (changed > 400) fail(`the PNG is not the frame on the stage (${changed} pixels differ)`);
  const { levels, meanOff } = await compareFrames(await readPpm(c.ppm('saved')), await readPpm(c.ppm('stage-small')));
  if (meanOff) fail(`the PNG's colours are not the stage's (a mean difference of ${levels})`);
  // Upright: pixels.py's centres as the logo case judges them, on the saved picture.
  const { at, said: centres } = await logoCentres(c.ppm('saved'));
  console.log(`${name}: ${stdout.trim()}, ${changed} pixels off the stage (mean R/G/B ${levels}); centres ${centres}`);
  if (!at.red || !at.yellow || !at.blue || !at.green || !(at.red[0] < at.yellow[0] && at.red[1] < at.blue[1])) {
    fail(`${name} does not show the logo upright: ${centres}`);
  }
};

// Where the browser has no video encoder, or never says which it has: the page says it cannot
// make a video there, the video choice is off, and the GIF and the PNG still work (the PNG is
// made here). The encoder is taken away in the page before Save's module is loaded; the page
// asks its encoder's worker, so a silent one is a real worker that never answers.
const withoutEncoder = {
  absent: () => { delete window.VideoEncoder; },
  silent: () => {
    const Original = window.Worker;
    window.Worker = class extends Original {
      constructor() {
        super(URL.createObjectURL(new Blob([''], { type: 'text/javascript' })));
      }
    };
  },
};

saveCases.save_without_video_encoder = async (c) => {
  await c.prepare('ours');
  for (const [how, takeAway] of Object.entries(withoutEncoder)) {
    if (c.page) await c.openPage(c.url);
    else await c.open();
    await c.running();
    await c.page.evaluate(takeAway);
    await openSave(c);
    await choose(c, 'Video');
    const told = await panelUntil(c, (p) => /cannot make a video/.test(p.said), `the page to say it cannot make a video (${how})`);
    const labels = await panelLabels(c);
    console.log(`${how}: "${told.said}"; ${labels.join(' | ')}`);
    if (!/no MP4 or WebM encoder/.test(told.said)) fail(`the page does not say which formats it cannot make: "${told.said}"`);
    if (!labels.some((label) => /^Video.*\(disabled\)$/.test(label))) fail(`the video choice is still offered: ${labels.join(' | ')}`);
    if (labels.some((label) => /^(Animated GIF|Picture).*\(disabled\)$/.test(label))) fail(`the GIF or the PNG is not offered: ${labels.join(' | ')}`);
    await choose(c, 'Picture');
    const { name } = await saved(c, waits.frames);
    if (name !== 'logo-cube.png') fail(`the picture is offered as ${name}, not logo-cube.png`);
  }
};

// The Save panel's buttons' labels as they are now.
function panelLabels(c) {
  return c.page.evaluate(() => [...document.querySelectorAll('#helvane-save-panel button')]
    .map((b) => `${b.textContent}${b.disabled ? ' (disabled)' : ''}`));
}

// Save's encoder at each of the page's shapes, a few frames each (the whole loop at 640 x 480
// is save_video's): the kind it makes there and, in the file, the size, the H.264 level that
// size and rate need (check_saved.py's table), the BT.709 tags, and a transparent one's alpha
// where the browser makes it (WebM with VP9 and its alpha: the alpha plane of its frames).
const videoShapes = [
  { width: 640, height: 480, rate: 60, transparent: false },
  { width: 1080, height: 1080, rate: 30, transparent: false },
  { width: 1080, height: 1920, rate: 60, transparent: false },
  { width: 640, height: 480, rate: 60, transparent: true },
];

saveCases.save_video_shapes = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  await watchEncoderWorker(c);
  const module = (await readdir(c.dir)).find((name) => /^save\.[0-9a-f]{12}\.js$/.test(name));
  let frames = 0;
  for (const shape of videoShapes) {
    const made = await c.page.evaluate(async (module, shape) => {
      const { videoKind, videoWriter } = await import(`/${module}`);
      const kind = await videoKind(shape);
      if (!kind) return { kind: null };
      const writer = await videoWriter(kind, shape);
      // Bottom row first: a bar climbing up a grey, half transparent on the left.
      const pixels = new Uint8Array(shape.width * shape.height * 4);
      for (let index = 0; index < 12; index++) {
        for (let y = 0, at = 0; y < shape.height; y++) {
          const bar = Math.abs(y - index * 20) < 30;
          for (let x = 0; x < shape.width; x++, at += 4) {
            pixels.set(bar ? [240, 40, 40] : [90, 90, 90], at);
            pixels[at + 3] = x < shape.width / 2 ? 128 : 255;
          }
        }
        await writer.add(pixels, index);
      }
      const bytes = new Uint8Array(await (await writer.finish()).arrayBuffer());
      let text = '';
      for (let at = 0; at < bytes.length; at += 32768) text += String.fromCharCode(...bytes.subarray(at, at + 32768));
      return { kind: { codec: kind.codec, extension: kind.extension }, base64: btoa(text) };
    }, module, shape);
    const name = `${shape.width}x${shape.height}-${shape.rate}${shape.transparent ? '-alpha' : ''}`;
    if (!made.kind) {
      if (!shape.transparent) fail(`no video at ${name}`);
      console.log(`${name}: no transparent video in this engine (the panel offers APNG)`);
      continue;
    }
    frames += 12;
    const file = path.join(c.shots, `${name}.${made.kind.extension}`);
    await writeFile(file, Buffer.from(made.base64, 'base64'));
    const stdout = await run(python, [checker, '--shape', file, String(shape.rate), shape.transparent ? 'alpha' : 'opaque'])
      .then((done) => done.stdout, (error) => (error.code === 1 ? error.stdout : fail(`check_saved.py --shape: ${error.stderr}`)));
    console.log(`${name}: ${made.kind.codec}; ${stdout.trim().replace(/\n\s*/g, '; ')}`);
    if (/FAIL/.test(stdout)) fail(`the ${name} video is not as asked:\n${stdout}`);
  }
  await expectEncodedInWorker(c, frames);
};
