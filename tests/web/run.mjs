// Runs one browser case (what CTest runs), or lists them.
// Usage: node tests/web/run.mjs SITE CASE   SITE is the built site (build/web/site)
//        node tests/web/run.mjs --list      the case names, one a line
// Exit codes: 0 passed, 1 failed, 2 bad usage, 77 skipped (no Chromium or no node_modules;
// under CI=true that fails: 1).
import path from 'node:path';

import { cases } from './cases.mjs';
import './save_cases.mjs';
import { CaseFailure, CaseSkip, WebCase, missingForBrowserCases, skipCode, timeScale, within } from './harness.mjs';

const args = process.argv.slice(2);
if (args.length === 1 && args[0] === '--list') {
  console.log(Object.keys(cases).join('\n'));
  process.exit(0);
}
if (args.length !== 2 || !(args[1] in cases)) {
  console.error(`usage: node tests/web/run.mjs SITE CASE; cases: ${Object.keys(cases).join(' ')}`);
  process.exit(2);
}
const [site, name] = args;
const missing = missingForBrowserCases();
if (missing) {
  const ci = process.env.CI === 'true';  // a CI run that cannot run the browser cases fails
  console.log(`${ci ? 'FAIL' : 'SKIP'} web ${name}: ${missing}`);
  process.exit(ci ? 1 : skipCode);
}

// A case that runs this long fails and cleans up after itself (browser, server, temp folder)
// before CTest's timeout (180 s on the same scale, tests/web/CMakeLists.txt) would kill it
// without.
const caseSeconds = 150 * timeScale;

const c = new WebCase(name.replaceAll('_', '-'), path.resolve(site));
const started = Date.now();
let passed = false;
try {
  await within(caseSeconds, `the case as a whole`, cases[name](c));
  // An exception the page did not catch is a fault even where the screen looks right.
  if (c.pageErrors.length) throw new CaseFailure(`the page threw: ${c.pageErrors.join('; ')}`);
  // Nothing on the console but the page's own lines: no warning from the browser's WebGL,
  // nothing the program or its runtime printed.
  const stray = c.log.filter((line) => !c.expectedConsole.some((own) => own.test(line)));
  if (stray.length) throw new CaseFailure(`console lines the page did not write: ${stray.join(' | ')}`);
  passed = true;
  console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s; screenshots in ${c.shots}/)`);
} catch (error) {
  if (error instanceof CaseSkip) {
    console.log(`SKIP web ${name}: ${error.message}`);
    await c.close().catch(() => {});
    process.exit(skipCode);
  }
  const reason = error instanceof CaseFailure ? error.message : error.stack;
  console.log(`FAIL ${name}: ${reason} (screenshots in ${c.shots}/)`);
  if (c.page) {
    console.log(`    page: ${await c.status()}`);
    await c.shootPage('at-failure').catch(() => {});
  }
  for (const line of c.log.slice(-15)) console.log(`    ${line}`);
} finally {
  await c.close().catch((error) => console.log(`    cleaning up: ${error.message}`));
}
process.exit(passed ? 0 : 1);
