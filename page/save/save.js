// The page's Save: the panel the Save button opens, where a visitor chooses a shape, a
// background, a format and a speed and makes one file on their own machine (nothing of the
// picture or the file leaves it): a video of one loop, an animated PNG or GIF of it, or a
// PNG of the frame on the stage. The frames are the program's own, drawn off the stage at the
// shape's size (loop.js); the stage goes on meanwhile, and a paused cube stays paused. Once
// the file is made it is downloaded, and where the browser can share files a Share button
// beside the link hands it to the system's share (only on a visitor's click). The page
// fetches this module, with its encoders, on the first Save.
import * as words from '../script/sentences.js';
import { apng, png, pngWriter } from './apng.js';
import { frameReader } from './capture.js';
import { gif, gifWriter } from './gif.js';
import { pageHost } from './host.js';
import { drawLoop, loop } from './loop.js';
import { rates, shapeOf, shapes } from './shapes.js';
import { videoKind, videoWriter } from './video.js';

// The video's encoder for the page's tests and benchmark, which make videos of other shapes.
export { videoKind, videoWriter };

// The name a saved file gets from the stage's picture: holiday.png gives holiday-cube.mp4.
export function savedName(picture, extension) {
  const stem = picture ? picture.replace(/\.[^.]*$/, '').replace(/[\\/:*?"<>|\u0000-\u001f]+/g, '_').trim() : '';
  return (stem || 'helvane') + '-cube.' + extension;
}

function element(tag, properties, ...children) {
  const node = Object.assign(document.createElement(tag), properties);
  node.append(...children);
  return node;
}

// A group of radio buttons named NAME with a legend: CHOICES [value, label], the first checked.
function radioGroup(name, legend, choices) {
  const group = element('fieldset', { className: 'save-choice' }, element('legend', { textContent: legend }));
  for (const [index, [value, label]] of choices.entries()) {
    const input = element('input', { type: 'radio', name, value: String(value), checked: index === 0 });
    input.id = `${name}-${value}`;
    group.append(element('label', { htmlFor: input.id }, input, ' ' + label));
  }
  return group;
}

const checked = (group) => group.querySelector('input:checked').value;
const radio = (group, value) => group.querySelector(`input[value="${value}"]`);

// Whether the browser hands FILE to the system's share: the Web Share API with files.
function canShareFile(file) {
  try {
    return typeof navigator.share === 'function' && typeof navigator.canShare === 'function' &&
      navigator.canShare({ files: [file] });
  } catch (error) {
    return false;
  }
}

// The Save panel over PAGE (the parts of the page it works with, script/save-button.js) beside
// BUTTON (the page's Save button, which shows and hides it).
export function saveControl(page, button) {
  const host = pageHost(page);
  // The video this browser makes at each shape, asked only when a visitor first makes one:
  // asking starts the browser's media framework (video.js), which the other formats need not.
  const videos = new Map();
  const panel = element('section', { id: 'helvane-save-panel', hidden: true });
  panel.setAttribute('aria-label', words.save.panel);
  // As wide as the stage above it; set here (the style sheet is the page's before its first
  // frame, and a policy without inline styles still lets a script set them).
  Object.assign(panel.style, { width: '100%', maxWidth: '640px', marginTop: '8px' });
  const shapeGroup = radioGroup('helvane-save-shape', words.save.shape, Object.entries(shapes).map(([k, s]) => [k, s.label]));
  const backgroundGroup = radioGroup('helvane-save-background', words.save.background,
    [['black', words.save.black], ['transparent', words.save.transparent]]);
  const formatGroup = radioGroup('helvane-save-format', words.save.format,
    [['video', words.save.video], ['apng', words.save.apng], ['gif', words.save.gif], ['png', words.save.png]]);
  const rateGroup = radioGroup('helvane-save-rate', words.save.rate, rates.map((rate) => [rate, words.rateChoice(rate, loop)]));
  const groups = [shapeGroup, backgroundGroup, formatGroup, rateGroup];
  const make = element('button', { type: 'button', textContent: words.save.make });
  const about = element('p', { id: 'helvane-save-about', className: 'save-about', textContent: words.saveAbout(loop) });
  const progress = element('progress', { max: 100, value: 0 });
  const cancel = element('button', { type: 'button', textContent: words.save.cancel });
  // Hidden as a whole: a row of controls is laid out as a flex box, which [hidden] alone loses to.
  const working = element('div', { hidden: true }, element('div', { className: 'controls' }, progress, cancel));
  const said = element('p', { id: 'helvane-save-said', className: 'save-said' });
  said.setAttribute('role', 'status');
  const offered = element('div', { className: 'controls save-offered' });
  panel.append(element('div', { className: 'save-choices' }, ...groups), element('div', { className: 'controls' }, make),
    about, working, said, offered);
  button.closest('.controls').after(panel);
  button.setAttribute('aria-controls', panel.id);

  let job = null;
  let lastUrl = null;
  cancel.addEventListener('click', () => job && job.abort());

  // The save the panel's choices ask for now.
  function chosen() {
    const transparent = checked(backgroundGroup) === 'transparent';
    return { format: checked(formatGroup), shape: shapeOf(checked(shapeGroup), Number(checked(rateGroup)), transparent) };
  }
  const videoKey = (shape) => `${shape.width}x${shape.height}@${shape.rate}${shape.transparent ? '+alpha' : ''}`;

  // The choices that cannot be made off: GIF on a transparent background (its one-bit
  // transparency makes ragged edges), a video this browser said it cannot make at this shape,
  // the speed of a single picture; a choice turned off gives way to the next one on.
  function update() {
    const { shape, format } = chosen();
    radio(formatGroup, 'gif').disabled = shape.transparent;
    radio(formatGroup, 'video').disabled = videos.get(videoKey(shape)) === null;
    const current = radio(formatGroup, format);
    if (current.disabled) formatGroup.querySelector('input:not(:disabled)').checked = true;
    rateGroup.disabled = checked(formatGroup) === 'png';
  }
  for (const group of groups) group.addEventListener('change', update);

  function setBusy(busy) {
    for (const group of groups) group.disabled = busy;
    make.disabled = busy;
    if (!busy) update();
  }

  function show(open) {
    panel.hidden = !open;
    button.setAttribute('aria-expanded', String(open));
  }

  function offer(blob, name) {
    if (lastUrl) URL.revokeObjectURL(lastUrl);
    lastUrl = URL.createObjectURL(blob);
    const link = element('a', { href: lastUrl, download: name, textContent: words.downloadAgain(name) });
    link.dataset.size = String(blob.size);
    said.textContent = words.saved(name, blob.size);
    offered.replaceChildren(link);
    const file = new File([blob], name, { type: blob.type });
    if (canShareFile(file)) {
      const share = element('button', { type: 'button', textContent: words.save.share });
      share.setAttribute('aria-label', words.shareLabel(name));
      // A share has to start from the visitor's own click: the save took longer than a click's
      // activation lasts, so it is this button's.
      share.addEventListener('click', () => {
        navigator.share({ files: [file] }).catch((error) => {
          if (error.name !== 'AbortError') said.textContent = words.notShared(name, error.message || error);
        });
      });
      offered.append(share);
    }
    // The browser's download starts now; the link stays for another copy.
    const start = element('a', { href: lastUrl, download: name, hidden: true });
    document.body.append(start);
    start.click();
    start.remove();
    link.focus();
  }

  // The writer of FORMAT at SHAPE (a video's of KIND).
  function writerOf(format, shape, kind) {
    if (format === 'video') return videoWriter(kind, shape);
    if (format === 'gif') return gifWriter(shape);
    return pngWriter(format === 'apng' ? apng : png, shape);
  }

  async function save() {
    if (job) return;
    if (!host.drawing()) {
      said.textContent = words.save.notDrawn;
      return;
    }
    const { format, shape } = chosen();
    let kind = { video: null, apng, gif, png }[format];
    if (format === 'video') {
      const key = videoKey(shape);
      if (!videos.has(key)) {
        job = new AbortController();
        setBusy(true);
        said.textContent = words.save.asking;
        videos.set(key, await videoKind(shape));
        job = null;
        setBusy(false);
      }
      kind = videos.get(key);
      if (!kind) {
        radio(formatGroup, 'video').setAttribute('aria-describedby', said.id);
        said.textContent = shape.transparent ? words.save.noTransparentVideo : words.save.noVideo;
        return;
      }
    }
    const name = savedName(host.picture(), kind.extension);
    // A picture is the frame the stage shows now; a loop the loop's frames.
    const frames = format === 'png' ? 1 : loop.frames;
    const first = format === 'png' ? host.frame() : loop.first;
    job = new AbortController();
    setBusy(true);
    offered.replaceChildren();
    progress.value = 0;
    progress.setAttribute('aria-label', words.making(name));
    working.hidden = false;
    said.textContent = words.making(name) + '…';
    cancel.focus();
    let writer = null;
    let failed = false;
    try {
      writer = await writerOf(format, shape, kind);
      const reader = frameReader(shape, frames, writer.wants, (pixels, index) => writer.add(pixels, index));
      await drawLoop(host, reader.take, {
        signal: job.signal, shape, first, frames,
        progress: (share) => { progress.value = Math.floor(100 * share); },
      });
      const blob = await writer.finish();
      progress.value = 100;
      offer(blob, name);
    } catch (error) {
      if (writer) await Promise.resolve(writer.cancel()).catch(() => {});
      said.textContent = error.name === 'AbortError' ? words.cancelled(name) : words.notMade(name, error.message || error);
      failed = true;
    } finally {
      job = null;
      working.hidden = true;
      setBusy(false);
    }
    if (failed) make.focus();
  }
  make.addEventListener('click', save);

  return {
    toggle() {
      show(panel.hidden);
      if (!panel.hidden) formatGroup.querySelector('input:checked').focus();
    },
  };
}
