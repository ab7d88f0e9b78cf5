// The page against WCAG 2.0, 2.1 and 2.2 at levels A and AA, by axe-core (pinned in
// package.json) run in the page.
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { fail } from './failures.mjs';
import { root } from './project.mjs';

let axeSource = null;

// axe-core run on the page as it is now: fails on any violation of a WCAG 2.0, 2.1 or 2.2 A or
// AA rule; WHEN names the moment in the reason.
export async function accessible(page, when) {
  axeSource ??= await readFile(path.join(root, 'node_modules/axe-core/axe.min.js'), 'utf8');
  const violations = await page.evaluate(async (source) => {
    // axe-core's own script, run as a script of the page would (the policy's 'self' is for
    // the page's files; a test's tool is not one).
    if (!window.axe) (0, eval)(source);
    const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];
    const results = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
    return results.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(' ')).join(', ')}): ${v.help}`);
  }, axeSource);
  if (violations.length) fail(`WCAG violations ${when}: ${violations.join('; ')}`);
  console.log(`axe-core: no WCAG 2.2 A or AA violation ${when}`);
}
