// Serves a folder on 127.0.0.1 only, for trying the page, its tests and its benchmarks:
//   node web/serve.mjs FOLDER [PORT]     (no PORT, or 0: a free one)
// The first line it prints is "serving FOLDER at http://127.0.0.1:PORT/". Nothing is cached,
// so a changed logo.bmp shows on the next load. Ctrl+C or SIGTERM stops it.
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
  '.json': 'application/json',
};

const [folderArgument, portArgument] = process.argv.slice(2);
if (!folderArgument) {
  console.error('usage: node web/serve.mjs FOLDER [PORT]');
  process.exit(2);
}
const root = resolve(folderArgument);

// The file a request names inside the folder, with its size, or null: nothing outside it is
// ever served.
function fileFor(url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) return null;
  try {
    const stats = statSync(file);
    return stats.isFile() ? { file, size: stats.size } : null;
  } catch {
    return null;
  }
}

const server = createServer((request, response) => {
  const found = request.method === 'GET' || request.method === 'HEAD' ? fileFor(request.url) : null;
  if (!found) {
    response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end('not found\n');
    return;
  }
  response.writeHead(200, {
    'Content-Type': types[extname(found.file).toLowerCase()] || 'application/octet-stream',
    'Content-Length': found.size,
    'Cache-Control': 'no-store',
  });
  if (request.method === 'HEAD') response.end();
  else createReadStream(found.file).pipe(response);
});

server.listen(Number(portArgument || 0), '127.0.0.1', () => {
  console.log(`serving ${folderArgument} at http://127.0.0.1:${server.address().port}/`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
