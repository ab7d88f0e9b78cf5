// Serves a folder on 127.0.0.1 only, for trying the page, its tests and its benchmarks, as a
// static host should serve the site (README, "Hosting the page"):
//   node scripts/web/serve.mjs FOLDER [PORT] [--csp[=POLICY]] [--wasm-type=TYPE] [--log]
// No PORT, or 0: a free one. --csp sends the strict Content-Security-Policy the page runs
// under (or POLICY); --wasm-type serves .wasm as TYPE, as a host that does not know the type does; --log prints a line for
// each request answered: "request " and JSON of its method, path, status, encoding, the bytes
// sent and received, and the caching headers (what the tests count in every browser alike).
// The first line it prints is "serving FOLDER at ADDRESS", the loopback address and port it
// listens on, as a URL ending in "/". Files whose names carry a content hash are cached for
// ever; the rest revalidate (ETag). A file's .br or .gz beside it is sent when the browser
// takes it. Ctrl+C or SIGTERM stops it.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.bmp': 'image/bmp',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.gz': 'application/gzip',
};

const strictPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
  'img-src \'self\' blob: data:';

const hashedName = /\.[0-9a-f]{12}\.[a-z0-9]+$/;

const args = process.argv.slice(2);
const options = args.filter((arg) => arg.startsWith('--'));
const [folderArgument, portArgument] = args.filter((arg) => !arg.startsWith('--'));
const valueOf = (name) => options.find((option) => option.startsWith(`--${name}=`))?.slice(name.length + 3);
const csp = options.includes('--csp') ? strictPolicy : valueOf('csp');
const wasmType = valueOf('wasm-type');
const log = options.includes('--log');
const unknown = options.filter((option) => !/^--(csp|csp=.+|wasm-type=.+|log)$/.test(option));
if (!folderArgument || unknown.length) {
  console.error('usage: node scripts/web/serve.mjs FOLDER [PORT] [--csp[=POLICY]] [--wasm-type=TYPE] [--log]');
  process.exit(2);
}
if (wasmType) types['.wasm'] = wasmType;
const root = resolve(folderArgument);

// The file a request names inside the folder, with its stats, or null: nothing outside it is
// ever served.
function fileFor(path) {
  const file = normalize(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) return null;
  try {
    const stats = statSync(file);
    return stats.isFile() ? { file, stats } : null;
  } catch {
    return null;
  }
}

function pathOf(url) {
  try {
    // A request's target is a path: parsed against a base without a host, only its path is used.
    const path = decodeURIComponent(new URL(url, 'file:///').pathname);
    return path.endsWith('/') ? path + 'index.html' : path;
  } catch {
    return null;
  }
}

// The encodings the request accepts (q=0 refuses one).
function accepted(request) {
  const taken = new Set();
  for (const part of String(request.headers['accept-encoding'] || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) taken.add(name);
  }
  return taken;
}

// The request's line for --log, once its answer has gone.
function logRequest(request, response, path) {
  let received = 0;
  let written = {};
  request.on('data', (chunk) => { received += chunk.length; });
  const writeHead = response.writeHead;
  response.writeHead = function (status, headers) {
    written = headers || {};
    return writeHead.apply(this, arguments);
  };
  response.on('finish', () => {
    const header = (name) => written[name] ?? null;
    console.log(`request ${JSON.stringify({ method: request.method, path: path ?? request.url, status: response.statusCode,
      type: header('Content-Type'), encoding: header('Content-Encoding'), bytes: Number(header('Content-Length') ?? 0),
      received, cacheControl: header('Cache-Control'), etag: header('ETag'), vary: header('Vary'),
      csp: header('Content-Security-Policy') })}`);
  });
}

const server = createServer((request, response) => {
  const path = request.method === 'GET' || request.method === 'HEAD' ? pathOf(request.url) : null;
  const found = path === null ? null : fileFor(path);
  if (log) logRequest(request, response, path);
  const common = csp ? { 'Content-Security-Policy': csp } : {};
  if (!found) {
    response.writeHead(404, { ...common, 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end('not found\n');
    return;
  }
  const headers = {
    ...common,
    'Content-Type': types[extname(found.file).toLowerCase()] || 'application/octet-stream',
    'Cache-Control': hashedName.test(path) ? 'public, max-age=31536000, immutable' : 'no-cache',
    Vary: 'Accept-Encoding',
  };
  let sent = found;
  const encodings = accepted(request);
  for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    const copy = encodings.has(encoding) && !path.endsWith('.gz') ? fileFor(path + suffix) : null;
    if (copy) {
      sent = copy;
      headers['Content-Encoding'] = encoding;
      break;
    }
  }
  const etag = `"${sent.stats.size.toString(16)}-${Math.floor(sent.stats.mtimeMs).toString(16)}${headers['Content-Encoding'] ? '-' + headers['Content-Encoding'] : ''}"`;
  headers.ETag = etag;
  if (request.headers['if-none-match'] === etag) {
    response.writeHead(304, headers);
    response.end();
    return;
  }
  headers['Content-Length'] = sent.stats.size;
  response.writeHead(200, headers);
  if (request.method === 'HEAD') response.end();
  else createReadStream(sent.file).pipe(response);
});

server.listen(Number(portArgument || 0), '127.0.0.1', () => {
  const { address, port } = server.address();
  console.log(`serving ${folderArgument} at http://${address}:${port}/`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
