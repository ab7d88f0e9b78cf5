// The site kept on the visitor's machine, so that after one visit the page opens and runs
// without the network. The build writes the lists below from the site's files (page/offline.cmake)
// and names the cache after them: a new build is a new cache, the old one deleted once the new
// one is complete. Files with a hash in their name never change: from the cache. index.html,
// logo.bmp and the other fixed names: from the server first, revalidated as before (a host's new
// logo shows at once), the cache only when the server cannot be reached. A picture shared to
// the installed page is answered here and never reaches the server.
const kCache = 'helvane-@VERSION@';
const kHashed = [@HASHED@];
const kNamed = [@NAMED@];
// A shared picture waits here for the page (page/script/offline.js), which deletes the cache
// once it has taken it.
const kShared = 'helvane-shared';
const kSharedPicture = new URL('shared-picture', self.registration.scope).href;
const kShareAction = new URL('share', self.registration.scope).pathname;

// The fixed names as the page loaded them: from the browser's HTTP cache, not asked of the
// server again; the page itself as each open window of the site got it.
async function keepNamed(cache) {
  const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const page = windows.map((client) => new URL(client.url)).find((url) => url.origin === self.location.origin);
  for (const name of kNamed) {
    const url = new URL(name, self.registration.scope);
    const asked = name === 'index.html' && page ? page.href : url.href;
    const response = await fetch(asked, { cache: 'force-cache' });
    if (response.ok) await cache.put(url.href, response);
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await cache.addAll(kHashed);
    await keepNamed(cache);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name !== kCache && name !== kShared) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// From the server, and where KEEP kept as KEY for when the server cannot be reached; a file the
// server no longer has goes from the cache too.
async function fromServer(request, key, keep) {
  const cache = await caches.open(kCache);
  try {
    const response = await fetch(request);
    if (keep && response.ok) await cache.put(key, response.clone());
    else if (keep && response.status === 404) await cache.delete(key);
    return response;
  } catch (error) {
    const kept = await cache.match(key, { ignoreVary: true });
    if (kept) return kept;
    throw error;
  }
}

async function fromCache(request) {
  const kept = await caches.match(request, { ignoreVary: true });
  return kept || fetch(request);
}

// The picture kept for the page, which then opens: 303, so the browser asks for it with a GET.
async function shared(request) {
  const form = await request.formData();
  const picture = form.getAll('picture').find((value) => value instanceof Blob);
  if (picture) {
    const cache = await caches.open(kShared);
    const headers = { 'Content-Type': picture.type || 'application/octet-stream' };
    if (picture.name) headers['X-Picture-Name'] = encodeURIComponent(picture.name);
    await cache.put(kSharedPicture, new Response(picture, { headers }));
  }
  return Response.redirect(new URL('./' + new URL(request.url).search, self.registration.scope).href, 303);
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (request.method === 'POST' && url.pathname === kShareAction) {
    event.respondWith(shared(request));
    return;
  }
  if (request.method !== 'GET') return;
  const page = new URL('index.html', self.registration.scope);
  const name = url.pathname.slice(new URL(self.registration.scope).pathname.length);
  if (request.mode === 'navigate') {
    // Every page of the scope is index.html; only the page's own address keeps it.
    event.respondWith(fromServer(request, page.href, name === '' || name === 'index.html'));
  } else if (kHashed.includes(name)) {
    event.respondWith(fromCache(request));
  } else if (kNamed.includes(name) && url.search === '') {
    event.respondWith(fromServer(request, url.href, true));
  }
  // Anything else is none of the site's files: the browser asks for it as it would without.
});
