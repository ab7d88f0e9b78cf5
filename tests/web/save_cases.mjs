// The page's Save, as a visitor uses it: the Save button, a shape, a background, a format and
// a speed, the progress bar while it works, the file it offers (and its Share button where the
// browser shares files). What was saved is taken through the page's own download link and
// decoded by Debian's ffmpeg, ffprobe and Pillow (tests/web/check_saved.py over
// tests/loop/check_loop.py): its frames, size, duration and loop count, seamless, and each
// frame the one the desktop draws at that number in a window of the shape's size (loop_frames
// --size, and --alpha for a transparent background, compared on black and on white). Planted
// faults (a skipped frame, another picture, a loop a frame short, a flipped picture) must fail
// that check. Whole saves of the large shapes are few (a vertical video, a square animated
// PNG, a vertical PNG); the panel's other choices are checked without making them.
import { execFile } from 'node:child_process';
import { copyFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { cases } from './cases.mjs';
import { desktopFramesTool } from './frames.mjs';
import { fail, ourLogo, root, timeScale, waits } from './harness.mjs';
import { pictureFile } from './steps.mjs';

const run = promisify(execFile);
const python = '/usr/bin/python3';
const checker = path.join(root, 'tests/web/check_saved.py');

// One loop of the video or the GIF may take this long here (two cores shared by several
// builds); the page benchmark (bench/web) measures how long it takes.
const saveSeconds = 90 * timeScale;

// --- steps --------------------------------------------------------------------------------

// The Save panel open; its choices' and buttons' labels (panelLabels').
async function openSave(c) {
  await c.page.click('#helvane-save');
  const panel = await c.waitFor(() => c.page.evaluate(() => {
    const shown = document.querySelector('#helvane-save-panel:not([hidden])');
    return shown && { expanded: document.getElementById('helvane-save').getAttribute('aria-expanded') };
  }), (shown) => shown, 'the Save panel', waits.start);
  if (panel.expanded !== 'true') fail('Save does not say its panel is open');
  return panelLabels(c);
}

// The panel's choices as a visitor makes them, by value (any left out stays as it is):
// shape standard, square or vertical; background black or transparent; format video, apng,
// gif or png; rate 60 or 30. Each one is clicked, as a visitor clicks its label.
async function choose(c, choices) {
  const missing = await c.page.evaluate((choices) => {
    const wrong = [];
    for (const [group, value] of Object.entries(choices)) {
      const input = document.querySelector(`#helvane-save-panel input[name="helvane-save-${group}"][value="${value}"]`);
      if (!input || input.disabled) wrong.push(`${group} ${value}`);
      else input.click();
    }
    return wrong;
  }, choices);
  if (missing.length) fail(`the Save panel offers no ${missing.join(', ')}`);
}

// The panel's choices made (choose) and its one button pressed.
async function make(c, choices = {}) {
  await choose(c, choices);
  const pressed = await c.page.evaluate(() => {
    const button = [...document.querySelectorAll('#helvane-save-panel button')].find((b) => b.textContent === 'Make the file');
    if (!button || button.disabled) return false;
    button.click();
    return true;
  });
  if (!pressed) fail('no enabled "Make the file" in the Save panel');
}

// The panel's state until TEST(it) holds (panelNow's fields).
function panelUntil(c, test, what, seconds) {
  return c.waitFor(() => panelNow(c), test, what, seconds);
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
      offered: Boolean(panel.querySelector('a[download]')), href: (panel.querySelector('a[download]') || {}).href || null,
      share: Boolean([...panel.querySelectorAll('button')].find((b) => b.textContent.startsWith('Share'))) };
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

// The page back at its top, drawn a few times: Cancel took the focus and scrolled the stage
// out of a short window, and WebKit's shot of the canvas is cut from the window's, which
// shows a scroll only after the page has drawn it.
function stageInView(c) {
  return c.page.evaluate(async () => {
    window.scrollTo(0, 0);
    for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);
  });
}

// Cancel pressed, as a visitor presses it.
function pressCancel(c) {
  return c.page.evaluate(() => [...document.querySelectorAll('#helvane-save-panel button')].find((b) => b.textContent === 'Cancel').click());
}

// Waits until the page offers the file (another than the one at BEFORE, a link's address);
// its name, and the file itself (through the page's own link) in the case's folder.
async function saved(c, seconds = saveSeconds, before = null) {
  await panelUntil(c, (p) => (p.offered && p.href !== before) || /could not|cannot|Cancelled/.test(p.said), 'the saved file offered', seconds);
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

// check_saved.py's options for a save of SHAPE ({ width, height }) at RATE, transparent or
// not: the window the page drew in and the file's rate.
function shapeOptions({ width, height }, rate, transparent = false) {
  return ['--window', `${width}x${height}`, '--rate', String(rate), ...(transparent ? ['--alpha'] : [])];
}

const shapes = { standard: { width: 640, height: 480 }, square: { width: 1080, height: 1080 }, vertical: { width: 1080, height: 1920 } };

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
// each frame to its own number. BITRATE is what the page asks at the file's shape (null: not held).
function videoOptions(c, bitrate = 1_300_000) {
  const asked = bitrate ? ['--bitrate', String(bitrate)] : [];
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
    duration = gif.info['duration']
    for i in range(gif.n_frames):
        gif.seek(i)
        frames.append(gif.convert('RGB'))
def save(name, images):
    images[0].save(stem + name, save_all=True, append_images=images[1:], loop=0, duration=duration, optimize=False)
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

// A dropped holiday.bmp saved as a vertical video (1080 x 1920) on black while the cube
// turns: holiday-cube.mp4 (or .webm), one seamless loop of the program's own frames drawn in a
// window of that shape (the whole cube kept in it); the stage turns all along, the progress bar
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
  const started = Date.now();
  await make(c, { shape: 'vertical', background: 'black', format: 'video', rate: 60 });
  // While it works: the bar rises, Cancel is there, the stage goes on and shows the picture.
  const early = await panelUntil(c, (p) => p.shown || p.offered || /could not|cannot/.test(p.said), 'a progress bar while saving');
  if (!early.shown || !early.role || !early.label || !early.cancel) fail(`no progress bar with Cancel while saving: ${JSON.stringify(early)}`);
  await c.accessible('while saving');
  const framesBefore = (await c.snapshot()).frames;
  const startedAt = Date.now();
  const later = await panelUntil(c, (p) => p.value >= 40, 'the progress bar at 40 %', saveSeconds * 2);
  await stageInView(c);
  await c.waitShows('stage-while-saving', 'shows_logo');
  const framesWhile = (await c.snapshot()).frames;
  const stageRate = (framesWhile - framesBefore) / ((Date.now() - startedAt) / 1000);
  if (framesWhile <= framesBefore + 3) fail(`the stage stood still while saving (${framesBefore} -> ${framesWhile} frames)`);
  console.log(`progress ${early.value} -> ${later.value} % ("${later.label}"); the stage drew ${framesWhile - framesBefore} ` +
    `frames meanwhile, ${stageRate.toFixed(0)} a second`);
  const { name, file } = await saved(c, saveSeconds * 2);
  console.log(`made in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  if (!/^holiday-cube\.(mp4|webm)$/.test(name)) fail(`the video is offered as ${name}, not holiday-cube.mp4`);
  console.log(`saved: ${await said(c)}`);
  await expectEncodedInWorker(c);
  expectNothingSent(c, since, 'holiday');
  if ((await c.snapshot()).paused) fail('saving paused the cube');
  await c.shoot('after-saving');
  await c.waitTurning('after-saving');
  // The page asks as many bits a pixel as at 640 x 480, up to what keeps the loop within 7 MiB;
  // WebKit's VP8, which keeps to no bitrate, made 1.3 Mbit/s of the 4.9 asked here.
  const asked = Math.round(Math.min(1_300_000 * (1080 * 1920) / (640 * 480), (8 * 7 * 2 ** 20) / 12));
  // Every fourth frame's pixels compared (all decoded and counted, each eighth against its
  // neighbours): comparing all 720 frames at 1080 x 1920 took over two minutes on two cores.
  await expectPasses(file, holiday, [...videoOptions(c, c.engine === 'webkit' ? null : asked), ...shapeOptions(shapes.vertical, 60),
    '--sample', '4']);
};

// The server's logo saved as an animated GIF at half speed (4:3, 30 a second) while the cube
// is paused: logo-cube.gif, every third frame at half size, each shown a tenth of a second,
// looping for ever; the cube stays paused where it was. A first try is cancelled on the way:
// no file, and the next try makes the whole loop. Planted faults fail.
saveCases.save_gif = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  await c.page.click('#helvane-pause');
  await c.until((h) => h.paused, 'the cube paused');
  // The frame under way when Pause was pressed, or one a new size lets through, may still come.
  const pausedAt = await standingStill(c);
  await openSave(c);
  const choices = { shape: 'standard', background: 'black', format: 'gif', rate: 30 };
  await make(c, choices);
  await panelUntil(c, (p) => p.value >= 20, 'the progress bar at 20 %', saveSeconds);
  await pressCancel(c);
  const cancelled = await panelUntil(c, (p) => /Cancelled/.test(p.said), 'Cancel to stop it');
  if (cancelled.offered) fail('a cancelled GIF was offered');
  expectDone(cancelled, 'after Cancel');
  const started = Date.now();
  await make(c, choices);
  await stageInView(c);
  await c.waitShows('paused-while-saving', 'shows_logo');
  const { name, file } = await saved(c);
  console.log(`made in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  if (name !== 'logo-cube.gif') fail(`the GIF is offered as ${name}, not logo-cube.gif`);
  const { paused, frames } = await c.snapshot();
  if (!paused || frames !== pausedAt) fail(`the paused cube did not stay where it was (paused ${paused}, frame ${pausedAt} -> ${frames})`);
  const options = ['--every', '3', '--size', '320x240', '--rate', '30'];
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
  const started = Date.now();
  await make(c, { shape: 'standard', background: 'black', format: 'video', rate: 60 });
  const { file } = await saved(c);
  console.log(`made in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  // The file itself passes, checked while the faults are made from it.
  await Promise.all([expectPasses(file, ourLogo, videoOptions(c)), expectFaultsFail(c, file, ourLogo,
    await quadrants(c, 'other.bmp'), videoOptions(c), ['a skipped frame', 'flipped', ...heldColourFaults(c)])]);
};

// The server's logo saved as a square (1080 x 1080) animated PNG on a transparent background at
// half speed: logo-cube.apng, every other frame, each shown exactly 2/30 s, looping for ever,
// each frame the desktop's RGBA frame (the cube opaque, around it alpha 0) laid on black and on
// white.
saveCases.save_apng = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  await openSave(c);
  const started = Date.now();
  await make(c, { shape: 'square', background: 'transparent', format: 'apng', rate: 30 });
  const { name, file } = await saved(c, saveSeconds * 2);
  console.log(`made in ${((Date.now() - started) / 1000).toFixed(1)} s: ${await said(c)}`);
  if (name !== 'logo-cube.apng') fail(`the animated PNG is offered as ${name}, not logo-cube.apng`);
  await expectPasses(file, ourLogo, ['--every', '2', ...shapeOptions(shapes.square, 30, true)]);
};

// A picked holiday.bmp (our logo, which the program takes as it is), paused, saved as a
// vertical PNG on a transparent background on a screen of ratio 2: holiday-cube.png, 1080 x 1920 whatever the screen, the frame the stage
// shows (its number), drawn in a window of that shape with its alpha: the desktop's RGBA frame
// on black and on white; the cube still paused.
saveCases.save_png = async (c) => {
  await c.prepare('ours');
  const holiday = path.join(c.temp, 'holiday.bmp');
  await copyFile(ourLogo, holiday);
  await c.open({ width: 800, height: 700, scale: 2 });
  await c.running();
  await c.pick(holiday);
  await c.until((h) => h.runs === 2 && h.state === 'running' && h.frames > 3 && h.frames < 100, 'holiday.bmp on the cube', waits.start);
  await c.page.click('#helvane-pause');
  await c.until((h) => h.paused, 'the cube paused');
  const shown = await standingStill(c);
  await openSave(c);
  const started = Date.now();
  await make(c, { shape: 'vertical', background: 'transparent', format: 'png' });
  const { name, file } = await saved(c, waits.start);
  console.log(`made in ${((Date.now() - started) / 1000).toFixed(1)} s: ${await said(c)}`);
  if (name !== 'holiday-cube.png') fail(`the picture is offered as ${name}, not holiday-cube.png`);
  const { paused, frames } = await c.snapshot();
  if (!paused || frames !== shown) fail(`saving the PNG moved the paused cube (paused ${paused}, frame ${shown} -> ${frames})`);
  await expectPasses(file, holiday, ['--first', String(shown), ...shapeOptions(shapes.vertical, 60, true)]);
};

// The panel's choices in this engine, without making the large files: GIF only on black, a
// video only where the browser makes one at that background, the speed not for a picture; the
// panel fits a 375 px phone without sideways scrolling, is used with the keyboard alone (Tab
// to the choices, arrows within a group, Enter on Make), and passes axe-core; a short 4:3 PNG
// made from the keyboard is downloaded, with a Share button only where the browser shares
// files: none where canShare is missing or says no, and one that hands share() the file on a
// click where a stand-in for the Web Share API says yes (the page's test hook shareStandIn).
saveCases.save_panel = async (c) => {
  await c.prepare('ours');
  await c.open({ width: 375, height: 800 });
  await c.running();
  const real = await c.page.evaluate(() => ({ share: typeof navigator.share, canShare: typeof navigator.canShare }));
  console.log(`this engine's Web Share API: share ${real.share}, canShare ${real.canShare}`);
  const labels = await openSave(c);
  console.log(`the Save panel: ${labels.join(' | ')}`);
  const expected = ['Shape: 4:3, 640 x 480 | Square, 1080 x 1080 | Vertical, 1080 x 1920', 'Background: Black | Transparent',
    'Format: Video (MP4 or WebM) | Animated PNG | Animated GIF (black only) | Picture (PNG) of this frame',
    'Speed: 60 frames a second | 30 a second, half speed'];
  for (const line of expected) if (!labels.includes(line)) fail(`the panel lacks "${line}": ${labels.join(' | ')}`);
  const wide = await phoneWidth(c);
  console.log(`at 375 px: ${JSON.stringify(wide)}`);
  if (wide.scrollWidth > 375 || wide.widest > 375) fail(`the page is wider than a 375 px phone with the Save panel open: ${JSON.stringify(wide)}`);
  await c.accessible('with the Save panel open at 375 px');

  // On transparent: no GIF; a chosen GIF gives way.
  await choose(c, { format: 'gif' });
  await choose(c, { background: 'transparent' });
  let offered = await formatsOffered(c);
  if (offered.enabled.includes('gif') || offered.checked === 'gif') fail(`GIF is offered on a transparent background: ${JSON.stringify(offered)}`);
  // A transparent video: made where the browser says it can, else said and turned off.
  await make(c, { format: 'video' });
  const answer = await panelUntil(c, (p) => p.shown || p.offered || /cannot/.test(p.said), 'an answer on a transparent video');
  offered = await formatsOffered(c);
  console.log(`transparent video: "${answer.said}"; offered ${offered.enabled.join(', ')}`);
  if (/cannot make a transparent video/.test(answer.said)) {
    if (offered.enabled.includes('video')) fail('the transparent video is still offered after the browser said it cannot');
  } else {
    await pressCancel(c);
    await panelUntil(c, (p) => /Cancelled/.test(p.said), 'Cancel to stop the transparent video');
  }
  await choose(c, { background: 'black' });
  offered = await formatsOffered(c);
  if (!offered.enabled.includes('gif') || !offered.enabled.includes('video')) fail(`on black the GIF or the video is not offered: ${offered.enabled.join(', ')}`);
  await choose(c, { format: 'png' });
  if (!(await c.page.evaluate(() => document.querySelector('#helvane-save-panel input[name="helvane-save-rate"]').closest('fieldset').disabled))) {
    fail('the speed is offered for a single picture');
  }

  // Share: the real API as this engine has it, then a stand-in that says no, then one that says yes.
  const shares = [
    ['the engine\'s own', null],
    ['a canShare that says no', { can: false }],
    ['a canShare that says yes', { can: true }],
  ];
  for (const [how, stub] of shares) {
    if (stub) await c.hook('shareStandIn', stub.can);
    const before = (await panelNow(c)).href;
    // The first from the keyboard: in Firefox here, keys pressed after a download did not reach the page.
    if (stub) await make(c, { shape: 'standard', background: 'black', format: 'png' });
    else await keyboardSave(c);
    const { name, file } = await saved(c, waits.start, before);
    const { stdout } = await run('identify', ['-format', '%w %h %m', file]);
    if (stdout.trim() !== '640 480 PNG' || name !== 'logo-cube.png') fail(`${name} is "${stdout.trim()}", not a 640 x 480 PNG logo-cube.png`);
    const panel = await panelNow(c);
    const realShares = !stub && real.share === 'function' && real.canShare === 'function' &&
      await c.page.evaluate(async () => {
        const a = document.querySelector('#helvane-save-panel a[download]');
        const blob = await (await fetch(a.href)).blob();
        return navigator.canShare({ files: [new File([blob], a.download, { type: blob.type })] });
      });
    const wanted = stub ? stub.can : Boolean(realShares);
    console.log(`${how}: Share button ${panel.share ? 'shown' : 'absent'}`);
    if (panel.share !== wanted) fail(`with ${how} Web Share the Share button is ${panel.share ? 'shown' : 'absent'}`);
    if (stub && stub.can) {
      await c.page.evaluate(() => [...document.querySelectorAll('#helvane-save-panel button')].find((b) => b.textContent.startsWith('Share')).click());
      const shared = await c.waitFor(() => c.hook('shared'), (s) => s && s.length > 0, 'share() to be called');
      const [one] = shared;
      const size = Number(await c.page.evaluate(() => document.querySelector('#helvane-save-panel a[download]').dataset.size));
      console.log(`share() got ${JSON.stringify(one)}`);
      if (shared.length !== 1 || one.files !== 1 || one.name !== name || one.type !== 'image/png' || one.size !== size || one.activated === false) {
        fail(`share() was not handed the one file on a click: ${JSON.stringify(shared)} (${name}, ${size} bytes)`);
      }
    }
  }
  await c.accessible('with the file offered and its Share button');
};

// How wide the page is at 375 px: its scroll width and its widest element's right edge. A
// window that cannot be made that narrow (WebKitGTK's is at least 447 px) gets the page's
// main column set to 375 px instead, and only the widest element counts.
function phoneWidth(c) {
  return c.page.evaluate(() => {
    const window = globalThis;
    const main = document.querySelector('main');
    const narrowed = window.innerWidth > 375;
    if (narrowed) Object.assign(main.style, { width: '375px', boxSizing: 'border-box' });
    const left = main.getBoundingClientRect().left;
    const widest = Math.max(...[main, ...main.querySelectorAll('*')].map((e) => e.getBoundingClientRect().right - left));
    const result = { innerWidth: window.innerWidth, scrollWidth: narrowed ? 0 : document.documentElement.scrollWidth, widest: Math.ceil(widest) };
    if (narrowed) main.style.width = '';
    return result;
  });
}

// The formats offered now (enabled) and the one chosen.
function formatsOffered(c) {
  return c.page.evaluate(() => {
    const inputs = [...document.querySelectorAll('#helvane-save-panel input[name="helvane-save-format"]')];
    return { enabled: inputs.filter((i) => !i.disabled).map((i) => i.value), checked: (inputs.find((i) => i.checked) || {}).value };
  });
}

// A 4:3 PNG on black made with the keyboard alone: an arrow key moves the shape's choice and
// back; from the shape, Tab goes through the background and the format (each group one Tab
// stop, its chosen radio; the speed is off for a picture) to Make, and Enter makes it.
async function keyboardSave(c) {
  await choose(c, { shape: 'standard', background: 'black', format: 'png' });
  await c.page.focus('#helvane-save-shape-standard');
  const shape = () => c.page.evaluate(() => document.querySelector('input[name="helvane-save-shape"]:checked').value);
  await c.page.press('ArrowDown');
  const moved = await shape();
  await c.page.press('ArrowUp');
  if (moved !== 'square' || (await shape()) !== 'standard') fail(`the arrow keys do not move the shape's choice (${moved})`);
  for (let i = 0; i < 3; i++) await c.page.press('Tab');
  const focused = await c.page.evaluate(() => document.activeElement.textContent);
  if (focused !== 'Make the file') fail(`three Tabs from the shape reach "${focused.trim().slice(0, 60)}", not Make the file`);
  await c.page.press('Enter');
}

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
    await make(c, { shape: 'standard', background: 'black', format: 'video' });
    const told = await panelUntil(c, (p) => /cannot make a video/.test(p.said), `the page to say it cannot make a video (${how})`);
    const offered = await formatsOffered(c);
    console.log(`${how}: "${told.said}"; offered ${offered.enabled.join(', ')}`);
    if (!/no MP4 or WebM encoder/.test(told.said)) fail(`the page does not say which formats it cannot make: "${told.said}"`);
    if (offered.enabled.includes('video')) fail(`the video choice is still offered: ${offered.enabled.join(', ')}`);
    if (!['apng', 'gif', 'png'].every((f) => offered.enabled.includes(f))) fail(`the other formats are not all offered: ${offered.enabled.join(', ')}`);
    await make(c, { format: 'png' });
    const { name } = await saved(c, waits.start);
    if (name !== 'logo-cube.png') fail(`the picture is offered as ${name}, not logo-cube.png`);
  }
};

// The Save panel's choices (a group's legend and its labels, "(disabled)" after one turned
// off) and buttons as they are now.
function panelLabels(c) {
  return c.page.evaluate(() => {
    const off = (input) => (input.disabled ? ' (disabled)' : '');
    const groups = [...document.querySelectorAll('#helvane-save-panel fieldset')].map((group) => `${group.querySelector('legend').textContent}: ` +
      [...group.querySelectorAll('label')].map((label) => label.textContent.trim() + off(label.querySelector('input'))).join(' | '));
    const buttons = [...document.querySelectorAll('#helvane-save-panel button')].map((b) => b.textContent + off(b));
    return [...groups, ...buttons];
  });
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
