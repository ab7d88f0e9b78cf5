// The built site as a browser installs it, without a browser: index.html links a valid web app
// manifest (its fields, the share target and file handlers the page handles, icons that are
// PNGs of the sizes it says), and the service worker keeps every file of the site, by the name
// the site has it under, in a cache named for the build.
// Usage: node tests/web/manifest_check.mjs SITE   (build/web/site)
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const site = process.argv[2];
if (!site) {
  console.error('usage: node tests/web/manifest_check.mjs SITE');
  process.exit(2);
}
const problems = [];
const require = (holds, problem) => { if (!holds) problems.push(problem); };
const read = (name) => readFileSync(path.join(site, name));
const base = new URL('https://host.example/site/');
const inScope = (address) => new URL(address, base).href.startsWith(base.href);

const index = read('index.html').toString();
require(/<link rel="manifest" href="manifest\.webmanifest">/.test(index), 'index.html links no manifest.webmanifest');
const manifest = JSON.parse(read('manifest.webmanifest'));
for (const field of ['id', 'name', 'short_name', 'start_url', 'scope', 'display', 'background_color', 'theme_color']) {
  require(typeof manifest[field] === 'string' && manifest[field] !== '', `the manifest has no ${field}`);
}
require(manifest.short_name.length <= 12, `short_name "${manifest.short_name}" is longer than a launcher shows`);
require(manifest.display === 'standalone', `display is "${manifest.display}"`);
require(new URL(manifest.scope, base).href === base.href && new URL(manifest.start_url, base).href === base.href,
  `start_url "${manifest.start_url}" and scope "${manifest.scope}" are not the site's folder`);
for (const colour of ['background_color', 'theme_color']) require(/^#[0-9a-f]{6}$/i.test(manifest[colour]), `${colour} "${manifest[colour]}"`);

// Each icon a PNG whose header has the size the manifest says.
const sizes = [];
for (const icon of manifest.icons || []) {
  const bytes = read(icon.src);
  const [width, height] = [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
  require(bytes.subarray(0, 8).equals(Buffer.from('\x89PNG\r\n\x1a\n', 'latin1')) && icon.type === 'image/png', `${icon.src} is not a PNG`);
  require(icon.sizes === `${width}x${height}`, `${icon.src} is ${width} x ${height}, the manifest says ${icon.sizes}`);
  sizes.push(icon.sizes);
}
for (const size of ['192x192', '512x512']) require(sizes.includes(size), `no ${size} icon`);

const share = manifest.share_target || {};
require(share.method === 'POST' && share.enctype === 'multipart/form-data' && inScope(share.action || '//elsewhere'),
  `the share target is not a multipart POST in the scope: ${JSON.stringify(share)}`);
const shared = share.params?.files?.[0];
require(shared && shared.name === 'picture' && shared.accept.includes('image/*') && shared.accept.includes('.bmp'),
  `the share target takes no picture: ${JSON.stringify(share.params)}`);
const handler = manifest.file_handlers?.[0];
require(handler && inScope(handler.action) && handler.accept['image/bmp']?.includes('.bmp') && handler.accept['image/png'],
  `the file handlers open no BMP or PNG: ${JSON.stringify(manifest.file_handlers)}`);

// The service worker's lists: the site's files, each once; a hashed name is its file's hash.
const worker = read('sw.js').toString();
const list = (name) => JSON.parse((new RegExp(`const ${name} = (\\[[^\\]]*\\]);`).exec(worker)?.[1] || '[]').replaceAll("'", '"'));
const kept = [...list('kHashed'), ...list('kNamed')].sort();
const files = readdirSync(site).filter((file) => !/\.(gz|br)$/.test(file) && file !== 'sw.js').sort();
require(JSON.stringify(kept) === JSON.stringify(files),
  `the service worker keeps ${kept.join(' ')}; the site has ${files.join(' ')}`);
require(/^const kCache = 'helvane-[0-9a-f]{12}';$/m.test(worker), 'the service worker names no cache for the build');
for (const file of list('kHashed')) {
  const hash = /\.([0-9a-f]{12})\.[a-z0-9]+$/.exec(file)?.[1];
  require(hash === createHash('sha256').update(read(file)).digest('hex').slice(0, 12), `${file} is not named by its hash`);
}

if (problems.length) {
  console.log(`FAIL manifest_check: ${problems.join('; ')}`);
  process.exit(1);
}
console.log(`PASS manifest_check: ${manifest.short_name}, icons ${sizes.join(' ')}, share target ${share.action}, ` +
  `${kept.length} files kept offline`);
