// Start-up and the compiled program: the site's files by the names the build gave them, the
// server's logo.bmp, each wasm fetched and compiled once for the page, and module instances
// made from them, with every way that can fail as a StartFailure that says why in words.
import * as words from './sentences.js';

// A failure the page says as it is: its message is the sentence for the visitor.
export class StartFailure extends Error {}

export function messageOf(error) {
  return String(error && error.message ? error.message : error);
}

// The program's files by their content-hashed names: the wasm is the one index.html preloads,
// the picture checker's files are named on the page script's element.
export function siteFiles() {
  const pageScript = document.getElementById('helvane-page');
  return {
    programWasm: document.getElementById('helvane-wasm').getAttribute('href'),
    programScript: document.getElementById('helvane-script').getAttribute('src'),
    explainerScript: pageScript.dataset.explainer,
    explainerWasm: pageScript.dataset.explainerWasm,
  };
}

let policyRefusedWasm = false;
document.addEventListener('securitypolicyviolation', (event) => {
  const what = event.violatedDirective + ' ' + event.blockedURI;
  if (event.blockedURI === 'wasm-eval' || /wasm|eval/.test(what)) policyRefusedWasm = true;
});

function refusedByPolicy(error) {
  return policyRefusedWasm || /Content Security Policy|unsafe-eval/i.test(messageOf(error));
}

// The request for one of the site's own files, made as index.html's preload of it is made
// (no CORS mode, credentials included), so that every engine hands over the preloaded
// response instead of asking again: WebKit never reuses a preload with crossorigin for a
// fetch(). The file is of the page's own origin, so the response stays readable.
export function fetchSiteFile(url) {
  return fetch(url, { mode: 'no-cors', credentials: 'include' });
}

// The server's logo.bmp (or the picture at URL), or null when it has none (a white cube,
// nothing said, as on the desktop).
// Not preloaded: WebKit takes a preloaded response from its memory cache as it is, without the
// revalidation its no-cache asks for, for the next document's preload and fetch() too (after a
// reload or a new visit no request reached the server), so a replaced logo.bmp did not show. A
// fetch of its own every engine asks the server for again on each load.
export async function siteLogo(url = 'logo.bmp') {
  try {
    const response = await fetch(url);
    return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
  } catch (error) {
    return null;
  }
}

// Each wasm is fetched once (the request index.html preloads) and compiled once; every run
// instantiates it afresh. A server that does not call it application/wasm gets its bytes
// compiled as they are, without a second download. REQUEST fetches it: the page's own request
// by default; a page of another origin (the cube element's host) asks with CORS.
const compiled = new Map();
export function compiledWasm(url, request = fetchSiteFile) {
  if (!compiled.has(url)) {
    compiled.set(url, request(url).then(async (response) => {
      if (!response.ok) throw new StartFailure(words.fileMissing(url, response.status));
      const type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
      try {
        if (type === 'application/wasm') return await WebAssembly.compileStreaming(response);
        return await WebAssembly.compile(await response.arrayBuffer());
      } catch (error) {
        if (refusedByPolicy(error)) throw new StartFailure(words.policyRefusesWasm);
        throw new StartFailure(words.fileDamaged(url));
      }
    }, (error) => {
      throw new StartFailure(words.fileNotDownloaded(url, messageOf(error)));
    }));
  }
  return compiled.get(url);
}

// Why a script of the site is not there: missing on the server, or there and damaged. A
// browser that keeps no response status with its timings (WebKit) is asked for the file's
// headers again; this costs a request only when the page cannot start anyway.
export async function scriptFailure(url, what) {
  const entry = performance.getEntriesByName(new URL(url, location.href).href)[0];
  let status = entry && entry.responseStatus;
  if (!status) status = await fetch(url, { method: 'HEAD', cache: 'no-store' }).then((response) => response.status, () => 0);
  return new StartFailure(words.scriptFailed(url, what, status));
}

// A module factory's instance; rejects, never hangs, when its wasm cannot be had (fetched by
// REQUEST, as compiledWasm takes it).
export function loadModule(factory, wasmUrl, options, request) {
  return new Promise((resolve, reject) => {
    factory(Object.assign({}, options, {
      instantiateWasm(imports, receive) {
        compiledWasm(wasmUrl, request)
          .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch((error) => reject(refusedByPolicy(error) ? new StartFailure(words.policyRefusesWasm) : error));
        return {};
      },
      onAbort: (what) => reject(new StartFailure(words.stoppedWhileLoading(String(what)))),
    })).then(resolve, reject);
  });
}
