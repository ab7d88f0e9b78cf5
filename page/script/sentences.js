// Everything the page says in its own words, in one place: the stage's notices, the status
// line, the failures, the words under the program's box and Save's panel (save/ imports them
// from here; the page's bundle carries only the ones it uses). The program's own box texts are
// the program's.

// The one-line server command the README gives for a copy of the site on disk.
const kServeCommand = 'python3 -m http.server 8000';

// A file's size as the page says it, a picture's or a saved file's: whole bytes under a KB,
// whole KB (at least 1) under a MB, else MB to a tenth.
export function sizeText(bytes) {
  if (bytes < 1024) return bytes + ' bytes';
  const kb = Math.round(bytes / 1024);
  if (kb < 1024) return kb + ' KB';
  return (bytes / (1024 * 1024)).toFixed(1) + ' MB';
}

// --- the stage while the program starts, and why it could not ---------------------------

export const loading = 'Loading the cube…';

export const openedFromDisk = 'This page was opened from a file on this computer, and browsers do not let such a ' +
  'page load the program that draws the cube. Serve the folder instead and open its address: for example run ' +
  kServeCommand + ' in the folder, then open http://localhost:8000/';

export const pickerOff = 'Pictures cannot be put on the cube: the program could not start (see above).';

export function pageFailed(message) {
  return 'The page failed: ' + message + '. Reloading the page may help.';
}

export function couldNotStartWith(message) {
  return 'The program could not start: ' + message + '. Reloading the page may help.';
}

export const couldNotStart = 'The program could not start. Reloading the page may help.';

// Why the program's graphics are missing, as the program found it (the contract's
// onGraphicsMissing): the browser has no WebGL 2 (or gives WebGL 1 only), or gives no WebGL.
export const needsWebGL2 = 'This browser has no WebGL 2, and the cube is drawn with it. Update the browser, or ' +
  'open the page in a current one (any recent Firefox, Chrome, Edge or Safari has it).';

export const noWebGL = 'This browser gives the page no WebGL, and the cube is drawn with it. Turn on hardware ' +
  'acceleration (graphics) in the browser\'s settings and reload, or open the page in another browser.';

export function fileMissing(url, status) {
  return 'The program\'s file ' + url + ' is missing on this site (the server answered ' + status + '). Reload ' +
    'the page; if that does not help, the site\'s host should put all its files back.';
}

export function fileDamaged(url) {
  return 'The program\'s file ' + url + ' is damaged: this browser cannot read it as WebAssembly. Reload the ' +
    'page; if that does not help, the site\'s host should upload its files again.';
}

export function fileNotDownloaded(url, message) {
  return 'The program\'s file ' + url + ' could not be downloaded (' + message + '). Check the connection and ' +
    'reload the page.';
}

// WHAT is "program's script" or "picture checker"; STATUS the server's answer, if known.
export function scriptFailed(url, what, status) {
  const why = status && status >= 400 ? 'is missing on this site (the server answered ' + status + ')'
    : 'did not load or is damaged';
  return 'The ' + what + ' ' + url + ' ' + why + '. Reload the page; if that does not help, the site\'s host ' +
    'should upload all its files again.';
}

export const policyRefusesWasm = 'This site\'s security policy does not let the browser run WebAssembly, and ' +
  'the cube is drawn by a WebAssembly program. The site\'s host has to allow it: \'wasm-unsafe-eval\' in the ' +
  'script-src of its Content-Security-Policy (the README\'s section for hosts shows how).';

export function stoppedWhileLoading(what) {
  return 'The program stopped while loading (' + what + '). Reload the page.';
}

// --- the graphics going and coming back --------------------------------------------------

export const contextLost = 'The browser took back the graphics the cube is drawn with. The cube starts again ' +
  'when it gives them back.';

export const contextNotBack = 'The browser has not given back the graphics the cube is drawn with. Reload the ' +
  'page to start it again.';

// --- the cube and its picture -------------------------------------------------------------

export function canvasLabel(paused, picture) {
  const motion = paused ? 'A still cube' : 'A turning cube';
  return picture ? motion + ' with the picture ' + picture + ' on each face' : motion + ' with white faces';
}

// A picture shared to the installed page without a name of its own.
export const sharedPictureName = 'the shared picture';

export function onTheCube(name) {
  return 'On the cube: ' + name + '.';
}

export function reading(name, bytes) {
  return 'Reading ' + name + ' (' + sizeText(bytes) + ')…';
}

export function readingAndConverting(name, bytes) {
  return 'Reading and converting ' + name + ' (' + sizeText(bytes) + ')…';
}

export function couldNotRead(name, message) {
  return name + ' could not be read: ' + message + '.';
}

export function cannotShow(name) {
  return name + ' cannot be shown: the program could not start (see above).';
}

export function severalDropped(count, first) {
  return count + ' files were dropped; the cube shows the first, ' + first + '.';
}

// WHERE is the picture's name as the visitor knows it ("This site's logo.bmp", "big.png").
export function tooLarge(where, size, limit) {
  return where + ' is ' + size.width + ' x ' + size.height + ' pixels, more than this browser\'s graphics can ' +
    'hold (' + limit + ' pixels a side at most), so the cube is white, as a desktop OpenGL that refuses a ' +
    'picture shows it. A picture no larger than ' + limit + ' x ' + limit + ' shows.';
}

export function siteFile(name) {
  return 'This site\'s ' + name;
}

// The lead of the words under the program's box; WHY follows, from the picture checker.
export function refusal(picture, why) {
  const { bytes, name, fromSite, readable } = picture;
  let lead;
  if (fromSite) lead = siteFile(name) + ' is not a picture the program takes.';
  else if (bytes.length === 0) lead = name + ' is empty.';
  else if (!readable) lead = name + ' is not a picture this browser can read.';
  else lead = name + ' is not a picture the program takes.';
  return lead + ' ' + why.charAt(0).toUpperCase() + why.slice(1);
}

// --- Pause and Play -------------------------------------------------------------------------

export function pauseButton(paused) {
  return paused ? { text: 'Play', label: 'Play: turn the cube' } : { text: 'Pause', label: 'Pause: stop the cube' };
}

export const stillForLessMotion = 'The cube stands still because this device asks for less motion. Press Play to ' +
  'turn it.';

export const saveNotLoaded = (why) => 'Saving is not available: the page\'s file for it did not load (' + why + '). Reload the page.';

// --- Save -------------------------------------------------------------------------------------

export const save = {
  panel: 'Save the cube',
  video: 'Video: one loop',
  gif: 'Animated GIF',
  png: 'Picture: PNG of this frame',
  cancel: 'Cancel',
  notDrawn: 'Wait until the cube is drawn, then save.',
  asking: 'Asking this browser for its video encoder…',
  noVideo: 'This browser cannot make a video here (no MP4 or WebM encoder); the GIF and the PNG still work.',
  noPng: 'the browser made no PNG',
};

// What the panel says of the three; LOOP the loop's facts, GIF its scale, VIDEO the browser's
// video (null: none, undefined: not asked yet).
export function saveAbout(loop, gif, video) {
  const seconds = loop.frames / loop.rate;
  const videoText = video === null
    ? 'This browser cannot make a video here: it has no encoder for MP4 (H.264) or WebM (VP9, VP8). The animated ' +
      'GIF and the PNG still work.'
    : `The video is one seamless loop of the turning cube: ${loop.frames} frames, ${seconds} seconds at ${loop.rate} ` +
      `a second, ${loop.width} x ${loop.height}, ${video ? video.label : 'MP4 (H.264) or, where the browser makes only that, WebM'}.`;
  return `${videoText} The GIF is the same loop, playing for ever, at ${loop.width / gif.scale} x ` +
    `${loop.height / gif.scale} with every third frame (GIF cannot show ${loop.rate} a second), so it stays small ` +
    'enough to send. The PNG is the frame on the stage at its full sharpness. Nothing leaves this computer.';
}

export const videoChoice = (label) => `Video: ${label}`;
export const making = (name) => `Making ${name}`;
export const saved = (name, bytes) => `Saved ${name} (${sizeText(bytes)}). `;
export const downloadAgain = (name) => `Download ${name} again`;
export const cancelled = (name) => `Cancelled: ${name} was not made.`;
export const notMade = (name, why) => `${name} could not be made: ${why}.`;
export const stoppedBeforeLoop = (frame) => `the program stopped before its loop was drawn (at frame ${frame})`;
