// Runs one browser case in one engine (what CTest runs), or in each engine chosen, or lists them.
// Usage: node tests/web/run.mjs SITE CASE [--engine=ENGINE]
//            SITE is the built site (build/web/site); without --engine, the case runs in
//            each engine HELVANE_WEB_ENGINES names (comma-separated; all three by default:
//            chromium,firefox,webkit), one after another
//        node tests/web/run.mjs --list   "ENGINE CASE" lines: what each engine runs
// Exit codes: 0 passed, 1 failed, 2 bad usage, 77 skipped (the engine or node_modules missing,
// or the engine not chosen by HELVANE_WEB_ENGINES; a missing one under CI=true fails: 1).
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { cannotRun, cases } from './cases.mjs';
import { chosenEngines, engineNames } from '../../scripts/web/engines.mjs';
import './save_cases.mjs';
import './harness_cases.mjs';
import './offline_cases.mjs';
import { CaseFailure, CaseSkip, WebCase, missingForBrowserCases, skipCode, timeScale, waits, within } from './harness.mjs';
import { leftovers, markCase } from './marked.mjs';
import { reportFailure } from './report.mjs';

const runs = (engine, name) => !(cannotRun[engine] && name in cannotRun[engine]);

const args = process.argv.slice(2);
if (args.length === 1 && args[0] === '--list') {
  for (const engine of engineNames) {
    for (const name of Object.keys(cases)) if (runs(engine, name)) console.log(`${engine} ${name}`);
  }
  process.exit(0);
}
const engineOption = args.find((arg) => arg.startsWith('--engine='));
const positional = args.filter((arg) => arg !== engineOption);
const engine = engineOption?.slice('--engine='.length);
if (positional.length !== 2 || !(positional[1] in cases) || (engine !== undefined && !engineNames.includes(engine))) {
  console.error(`usage: node tests/web/run.mjs SITE CASE [--engine=${engineNames.join('|')}]; cases: ${Object.keys(cases).join(' ')}`);
  process.exit(2);
}
const [site, name] = positional;
let chosen;
try {
  chosen = chosenEngines();
} catch (error) {
  console.error(error.message);
  process.exit(2);
}

// Without --engine: this script again for each chosen engine; 1 if one failed, else 77 if one
// skipped.
if (engine === undefined) {
  const statuses = [];
  for (const each of chosen) {
    if (!runs(each, name)) {
      console.log(`${each}: ${name} cannot run there: ${cannotRun[each][name]}`);
      continue;
    }
    const { status } = spawnSync(process.execPath, [fileURLToPath(import.meta.url), site, name, `--engine=${each}`], { stdio: 'inherit' });
    statuses.push(status);
  }
  process.exit(statuses.some((status) => status !== 0 && status !== skipCode) ? 1 : statuses.includes(skipCode) ? skipCode : 0);
}

if (!chosen.includes(engine)) {
  console.log(`SKIP web ${engine} ${name}: HELVANE_WEB_ENGINES=${process.env.HELVANE_WEB_ENGINES} leaves ${engine} out`);
  process.exit(skipCode);
}
if (!runs(engine, name)) {
  console.log(`FAIL ${engine} ${name}: cannot run there (${cannotRun[engine][name]})`);
  process.exit(1);
}
const missing = missingForBrowserCases(engine);
if (missing) {
  const ci = process.env.CI === 'true';  // a CI run that cannot run the browser cases fails
  console.log(`${ci ? 'FAIL' : 'SKIP'} web ${engine} ${name}: ${missing}`);
  process.exit(ci ? 1 : skipCode);
}

// A case that runs this long fails and cleans up after itself (browser, server, temp folder)
// before CTest's timeout (240 s on the same scale, tests/web/CMakeLists.txt) would kill it
// without.
const caseSeconds = 200 * timeScale;

const mark = markCase();
const c = new WebCase(name.replaceAll('_', '-'), path.resolve(site), engine);
const started = Date.now();
let passed = false;
try {
  await within(caseSeconds, `the case as a whole`, cases[name](c));
  await c.collectConsole();
  const fault = c.consoleFault();
  if (fault) throw new CaseFailure(fault);
  passed = true;
} catch (error) {
  if (error instanceof CaseSkip) {
    console.log(`SKIP web ${engine} ${name}: ${error.message}`);
    await c.close().catch(() => {});
    process.exit(skipCode);
  }
  await reportFailure(c, engine, name, error);
} finally {
  await c.close().catch((error) => console.log(`    cleaning up: ${error.message}`));
}
// Whatever the case started has ended with it, a browser that crashed or hung included.
const left = await leftovers(mark, waits.close);
if (left.length) {
  console.log(`FAIL ${engine} ${name}: processes of the case still running after its end (the watcher ends them): ${left.join('; ')}`);
  passed = false;
}
if (passed) console.log(`PASS ${engine} ${name} (${((Date.now() - started) / 1000).toFixed(1)} s; screenshots in ${c.shots}/)`);
process.exit(passed ? 0 : 1);
