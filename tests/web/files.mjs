// The case's files: a fresh copy of the built site in a temp folder of the case's own, with the
// case's logo.bmp and the page's test hooks (built beside the site and never part of it), and
// its screenshot folder; all but the screenshots' PNGs removed at the end.
import { existsSync } from 'node:fs';
import { cp, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { fail } from './failures.mjs';

export class CaseFiles {
  // SITE is the built site (build/web/site), SHOTS the case's screenshot folder.
  constructor(site, shots) {
    this.site = site;
    this.shots = shots;
    this.temp = undefined;
    this.dir = undefined;
  }

  // A fresh copy of the site whose logo.bmp is `logo`: 'ours' (as built), null (none) or
  // bytes; its test-hooks.js is SERVED(the built hooks' source).
  async prepare(logo, served) {
    if (!existsSync(path.join(this.site, 'index.html'))) {
      fail(`no built site at ${this.site} (cmake --preset web && cmake --build --preset web)`);
    }
    await rm(this.shots, { recursive: true, force: true });
    await mkdir(this.shots, { recursive: true });
    this.temp = await mkdtemp(path.join(tmpdir(), 'helvane-web-'));
    this.dir = path.join(this.temp, 'site');
    await cp(this.site, this.dir, { recursive: true });
    const hooks = path.join(this.site, '../test-hooks/test-hooks.js');
    if (!existsSync(hooks)) fail(`no ${hooks} beside the built site (cmake --build --preset web)`);
    await writeFile(path.join(this.dir, 'test-hooks.js'), served(await readFile(hooks, 'utf8')));
    const logoPath = path.join(this.dir, 'logo.bmp');
    if (logo === 'ours') {
      if (!existsSync(logoPath)) fail(`the built site has no logo.bmp (${this.site})`);
    } else {
      // Its compressed copies go too: the server would send them in its place.
      for (const file of [logoPath, `${logoPath}.gz`, `${logoPath}.br`]) await rm(file, { force: true });
      if (logo !== null) await writeFile(logoPath, logo);
    }
  }

  // Another copy of the case's site, in the case's temp folder, as DIR/NAME.
  async copySite(name) {
    const dir = path.join(this.temp, name);
    await cp(this.dir, dir, { recursive: true });
    return dir;
  }

  async remove() {
    if (this.temp) await rm(this.temp, { recursive: true, force: true });
    // Only the PNGs stay; the pixel checks' copies go.
    for (const file of await readdir(this.shots).catch(() => [])) {
      if (file.endsWith('.ppm')) await rm(path.join(this.shots, file), { force: true });
    }
  }
}
