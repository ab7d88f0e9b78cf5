// The page installed and offline: once the first frame is on the screen the page asks the
// browser to keep the site with its service worker (sw.js, which the build writes), so the next
// visit opens without the network. A picture shared to the installed page waits in the
// service worker's cache (the share never reaches the server) and goes on the cube as a picked
// one; so does a picture the system opens with the page ("Open with"), where the browser has
// a launch queue. store.offline: null before the page asks, then 'keeping', 'kept', or
// 'unavailable' where the browser keeps no site (no service workers, a private window, the
// page opened from the disk).
import * as words from './sentences.js';

const kShared = 'helvane-shared';

// The picture the service worker keeps for the page, taken out of its cache: { blob, name } or null.
async function takeShared() {
  if (!('caches' in window)) return null;
  try {
    // Opening a cache makes it: only the one the service worker made is opened, and it goes
    // once its picture is taken.
    if (!await caches.has(kShared)) return null;
    const response = await (await caches.open(kShared)).match(new URL('shared-picture', location.href).href);
    await caches.delete(kShared);
    if (!response) return null;
    const named = response.headers.get('X-Picture-Name');
    const name = named ? decodeURIComponent(named) : words.sharedPictureName;
    return { blob: await response.blob(), name };
  } catch (error) {
    return null;
  }
}

export function createOffline({ store, runs, usePicture }) {
  let asked = false;
  runs.onFirstFrame(() => {
    if (asked) return;
    asked = true;
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) {
      store.set({ offline: 'unavailable' });
      return;
    }
    store.set({ offline: 'keeping' });
    navigator.serviceWorker.register('sw.js')
      .then(() => navigator.serviceWorker.ready)
      .then(() => store.set({ offline: 'kept' }), () => store.set({ offline: 'unavailable' }));
  });

  takeShared().then((shared) => {
    if (shared) usePicture(shared.blob, shared.name);
  });

  if ('launchQueue' in window) {
    window.launchQueue.setConsumer(async (launch) => {
      const [handle] = launch.files || [];
      if (!handle) return;
      const file = await handle.getFile();
      usePicture(file, file.name);
    });
  }
}
