// The page's Save: the panel the Save button opens, with the three things a visitor can take
// away, made on their own machine (nothing of the picture or the file leaves it): a video of
// one loop, an animated GIF of it and a PNG of the frame on the stage. The loop's frames are
// the program's own, drawn off the stage (loop.js); the stage goes on meanwhile, and a paused
// cube stays paused. The page fetches this module, with its encoders, on the first Save.
import * as words from '../script/sentences.js';
import { gif, gifWriter } from './gif.js';
import { frameReader } from './capture.js';
import { pageHost } from './host.js';
import { drawLoop, loop } from './loop.js';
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

// The frame on the stage at the canvas's own device pixels, over black as it is shown.
function stagePicture(host) {
  return host.stageFrame((canvas) => {
    const copy = element('canvas', { width: canvas.width, height: canvas.height });
    const context = copy.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, copy.width, copy.height);
    context.drawImage(canvas, 0, 0);
    return copy;
  }).then((copy) => new Promise((resolve, reject) => {
    copy.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(words.save.noPng))), 'image/png');
  }));
}

// The Save panel over PAGE (the parts of the page it works with, script/save-button.js) beside
// BUTTON (the page's Save button, which shows and hides it).
export function saveControl(page, button) {
  const host = pageHost(page);
  // Which video this browser makes, asked only when a visitor first wants one: asking starts
  // the browser's media framework (video.js), and the GIF and the PNG need no answer.
  let video;
  const panel = element('section', { id: 'helvane-save-panel', hidden: true });
  panel.setAttribute('aria-label', words.save.panel);
  // As wide as the stage above it; set here (the style sheet is the page's before its first
  // frame, and a policy without inline styles still lets a script set them).
  Object.assign(panel.style, { width: '100%', maxWidth: '640px', marginTop: '8px' });
  const choices = element('div', { className: 'controls' });
  const choose = (label, what) => {
    const choice = element('button', { type: 'button', textContent: label });
    choice.addEventListener('click', () => save(what));
    choices.append(choice);
    return choice;
  };
  const videoButton = choose(words.save.video, 'video');
  choose(words.save.gif, 'gif');
  choose(words.save.png, 'png');
  const about = element('p', { id: 'helvane-save-about', className: 'save-about' });
  const describe = () => { about.textContent = words.saveAbout(loop, gif, video); };
  describe();
  const progress = element('progress', { max: 100, value: 0 });
  const cancel = element('button', { type: 'button', textContent: words.save.cancel });
  // Hidden as a whole: a row of controls is laid out as a flex box, which [hidden] alone loses to.
  const working = element('div', { hidden: true }, element('div', { className: 'controls' }, progress, cancel));
  const said = element('p', { className: 'save-said' });
  said.setAttribute('role', 'status');
  panel.append(choices, about, working, said);
  button.closest('.controls').after(panel);
  button.setAttribute('aria-controls', panel.id);

  let job = null;
  let lastUrl = null;
  cancel.addEventListener('click', () => job && job.abort());

  function show(open) {
    panel.hidden = !open;
    button.setAttribute('aria-expanded', String(open));
  }

  function offer(blob, name) {
    if (lastUrl) URL.revokeObjectURL(lastUrl);
    lastUrl = URL.createObjectURL(blob);
    const link = element('a', { href: lastUrl, download: name, textContent: words.downloadAgain(name) });
    link.dataset.size = String(blob.size);
    said.replaceChildren(words.saved(name, blob.size), link);
    // The browser's download starts now; the link stays for another copy.
    const start = element('a', { href: lastUrl, download: name, hidden: true });
    document.body.append(start);
    start.click();
    start.remove();
    link.focus();
  }

  async function save(what) {
    if (job) return;
    if (!host.drawing()) {
      said.textContent = words.save.notDrawn;
      return;
    }
    if (what === 'video' && video === undefined) {
      job = new AbortController();
      for (const choice of choices.querySelectorAll('button')) choice.disabled = true;
      said.textContent = words.save.asking;
      video = await videoKind();
      job = null;
      describe();
      for (const choice of choices.querySelectorAll('button')) choice.disabled = choice === videoButton && video === null;
      if (!video) {
        videoButton.setAttribute('aria-describedby', about.id);
        said.textContent = words.save.noVideo;
        return;
      }
      videoButton.textContent = words.videoChoice(video.label);
    }
    const kind = what === 'video' ? video : what === 'gif' ? gif : { extension: 'png', label: 'PNG' };
    const name = savedName(host.picture(), kind.extension);
    job = new AbortController();
    for (const choice of choices.querySelectorAll('button')) choice.disabled = true;
    progress.value = 0;
    progress.setAttribute('aria-label', words.making(name));
    working.hidden = what === 'png';
    said.textContent = words.making(name) + '…';
    if (what !== 'png') cancel.focus();
    const started = performance.now();
    let writer = null;
    try {
      let blob;
      if (what === 'png') {
        blob = await stagePicture(host);
      } else {
        writer = what === 'video' ? await videoWriter(video) : gifWriter();
        const reader = frameReader(writer.wants, (pixels, index) => writer.add(pixels, index));
        await drawLoop(host, reader.take, {
          signal: job.signal,
          progress: (share) => { progress.value = Math.floor(100 * share); },
        });
        blob = await writer.finish();
      }
      progress.value = 100;
      offer(blob, name);
    } catch (error) {
      if (writer) await Promise.resolve(writer.cancel()).catch(() => {});
      said.textContent = error.name === 'AbortError' ? words.cancelled(name) : words.notMade(name, error.message || error);
      button.focus();
    } finally {
      job = null;
      working.hidden = true;
      for (const choice of choices.querySelectorAll('button')) choice.disabled = choice === videoButton && video === null;
    }
  }

  return {
    toggle() {
      show(panel.hidden);
      if (!panel.hidden) choices.querySelector('button:not(:disabled)').focus();
    },
  };
}
