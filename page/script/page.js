// The page around the program, put together: its state, what it says, the program's runs and
// the parts that act on them. Each run is a fresh module instance on a fresh canvas, given
// logo.bmp as a file before main starts, as the desktop program finds it in its folder: the
// server's logo.bmp on the first run, a visitor's dropped or picked picture on later ones.
// window.helvane shows the page's state, read-only. With helvane-test-hooks in its address's
// query the page first loads ./test-hooks.js, which the site does not have: the page's tests
// put it beside index.html.
import { createBox } from './box.js';
import { watchContexts } from './context.js';
import { createExplainer } from './explainer.js';
import { createNotices } from './notices.js';
import { createOffline } from './offline.js';
import { createPause } from './pause.js';
import { createPictures } from './pictures.js';
import { compiledWasm, siteFiles, siteLogo } from './program.js';
import { createRuns } from './runs.js';
import { createSave } from './save-button.js';
import * as words from './sentences.js';
import { createStore } from './store.js';

const store = createStore({
  state: 'loading', // loading, running, box, ended or failed
  runs: 0,
  frames: 0,
  firstFrameTime: null,
  logo: null, // where the run's logo.bmp came from: server, none, as-is or converted
  picture: null,
  box: null,
  explanation: null,
  note: null,
  exitCode: null,
  failure: null,
  paused: false,
  contextLost: false,
  image: null, // what became of the picture the program gave its GL (runs.js)
  offline: null, // whether the browser keeps the site for offline visits (offline.js)
});
window.helvane = store.view;

const files = siteFiles();
const notices = createNotices(store);
const explainer = createExplainer(files);
const box = createBox(store, explainer);
const runs = createRuns({ store, files, notices, box });
const pause = createPause({ store, runs, notices });
createSave({ store, runs, notices, letOneFrameGo: pause.letOneFrameGo });
watchContexts({ store, runs, notices });
runs.onRunStarted(() => notices.describeCanvas());
// A picture the program takes but the browser's WebGL cannot hold: the cube is white, as under
// a desktop OpenGL that refuses it, and the page says why once the first frame is on the
// screen, in the numbers the program gave.
runs.onFirstFrame((run) => {
  notices.hideNotice();
  if (!run.image || run.image.refused !== 'limit') return;
  const where = run.picture.fromSite ? words.siteFile(run.picture.name) : run.picture.name;
  const note = words.tooLarge(where, run.image, run.image.limit);
  notices.say(note);
  store.set({ note });
});
const pictures = createPictures({ store, runs, notices, explainer });
createOffline({ store, runs, usePicture: pictures.usePicture });

// A name the bundler leaves alone: the hooks are never part of the page's bundle.
const kTestHooks = './test-hooks.js';

async function testHooks() {
  if (!new URLSearchParams(location.search).has('helvane-test-hooks')) return;
  try {
    const hooks = await import(kTestHooks);
    hooks.install({ store, runs, usePicture: pictures.usePicture });
  } catch (error) {
    console.error('the test hooks did not load: ' + error);
  }
}

async function firstRun() {
  await testHooks();
  if (location.protocol === 'file:') {
    notices.cannotStart(words.openedFromDisk);
    return;
  }
  notices.showNotice(words.loading, false);
  await runs.startWith(await serverLogo);
}

// Both asked for as soon as the page's script runs.
const serverLogo = location.protocol === 'file:' ? null : siteLogo();
if (location.protocol !== 'file:') compiledWasm(files.programWasm).catch(() => {});
runs.queue(firstRun);
