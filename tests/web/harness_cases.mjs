// Cases of the harness itself, in each engine: a page whose content process crashed, and a page
// that hangs, end with everything the case started ended (run.mjs fails a case whose
// processes outlive it). Each case first makes sure the page really is gone or stuck. Then
// the harness's own reports: waits that fail when what they wait for never comes, what the
// page says reaching the case, a resize done once the page has its size.
import { appendFile } from 'node:fs/promises';
import path from 'node:path';

import { cases } from './cases.mjs';
import { CaseFailure, fail } from './failures.mjs';
import { within } from './harness.mjs';
import { caseProcesses } from './marked.mjs';

// The engines' content processes, where the page runs.
const contentProcess = {
  chromium: /--type=renderer/,
  firefox: /-contentproc\b.*\btab$/,
  webkit: /WebKitWebProcess/,
};

// Whether the page answers a command within SECONDS.
async function answers(c, seconds) {
  return within(seconds, 'the page', c.page.evaluate(() => 1)).then(() => true, () => false);
}

cases.harness_page_crash = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  const content = caseProcesses().filter(({ command }) => contentProcess[c.engine].test(command));
  if (!content.length) fail(`no ${contentProcess[c.engine]} process among the case's: ${caseProcesses().map((p) => p.command).join(' | ')}`);
  for (const { pid } of content) process.kill(pid, 'SIGKILL');
  await c.waitFor(() => answers(c, 5), (answered) => !answered, 'the page to stop answering once its process was killed');
  // What the browser says of its crashed page is no fault of the page's.
  c.expectedConsole.push(/./);
};

cases.harness_page_hang = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  await c.page.evaluate(() => { setTimeout(() => { for (;;); }, 0); });
  if (await answers(c, 5)) fail('the page still answers: it does not hang');
  c.expectedConsole.push(/./);
};

// Each wait and expectation on the running page, given a second for what never comes, fails
// the case with its own words and the page's account of the run, not with anything else.
const unmet = [
  // the expectation, the failure's words
  [(c) => c.until((h) => h.state === 'never', 'a state the page never has', 1),
    /^a state the page never has: not within 1 s \(state=running runs=1 frames=\d+ /],
  [(c) => c.waitFor(() => c.page.evaluate(() => 0), (value) => value === 1, 'a value the page never gives', 1),
    /^a value the page never gives: not within 1 s \(state=running runs=1 /],
  [(c) => c.running(10 ** 9, 1), /^1000000000 frames of a running program: not within 1 s \(state=running /],
  [(c) => c.expectBox('Error', 'no such box', 1), /^the Error box: not within 1 s \(state=running /],
  [(c) => c.expectState({ runs: 1, logo: 'none' }), /^window\.helvane\.logo is "server", not "none"$/],
  [(c) => c.waitShows('white-cube', 'shows_white_cube', 1), /\(for 1 s\)$/],
];
cases.harness_waits = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  for (const [expectation, words] of unmet) {
    const error = await expectation(c).then(() => null, (thrown) => thrown);
    if (!(error instanceof CaseFailure) || !words.test(error.message)) {
      fail(`${expectation}: ${error ? `failed with "${error.message}"` : 'passed'}, not ${words}`);
    }
  }
};

// What the page says reaches the case in each engine, as it says it: a line as the page loads
// its test hooks (before its first run, and before an engine's automation can run anything
// after the load), lines of each kind and an error nobody catches later; an error fails the
// case, then a line the case does not expect, until it expects both.
const pageLines = [/^console\.log: harness: the hooks loaded$/, /^console\.log: harness: a line$/,
  /^console\.warn: harness: a warning$/, /^console\.error: harness: an error$/, /^page error: .*harness: thrown/];
cases.harness_console = async (c) => {
  await c.prepare('ours');
  await appendFile(path.join(c.dir, 'test-hooks.js'), "\nconsole.log('harness: the hooks loaded');\n");
  await c.open();
  await c.running();
  await c.page.evaluate(() => {
    console.log('harness: a line');
    console.warn('harness: a warning');
    console.error('harness: an error');
    setTimeout(() => { throw new Error('harness: thrown'); }, 0);
  });
  const arrived = (log) => pageLines.every((line) => log.some((said) => line.test(said)));
  await c.waitFor(async () => { await c.collectConsole(); return c.log; }, arrived, 'the page\'s lines in the case\'s log')
    .catch((error) => fail(`${error.message}; the log: ${c.log.join(' | ')}`));
  if (!c.consoleErrors.includes('harness: an error') || !c.pageErrors.some((message) => /harness: thrown/.test(message))) {
    fail(`the page's error and exception are not told apart: errors ${JSON.stringify(c.consoleErrors)}, thrown ${JSON.stringify(c.pageErrors)}`);
  }
  const verdicts = [];
  verdicts.push(c.consoleFault());
  c.expectedConsole.push(/^page error: .*harness: thrown/);
  verdicts.push(c.consoleFault());
  c.expectedConsole.push(/^console\.(log|warn|error): harness: /);
  verdicts.push(c.consoleFault());
  const expected = [/^the page threw: .*harness: thrown/, /^console lines the page did not write: console\.log: harness: the hooks loaded \| /, null];
  if (!verdicts.every((said, i) => (expected[i] === null ? said === null : expected[i].test(said)))) {
    fail(`the verdicts on what the page said are ${JSON.stringify(verdicts)}, not ${expected.join(', ')}`);
  }
};

// A resize returns once the page has its new size: read at once after it, the page is that
// size (in Chromium its width and its window's height), a run of sizes above the narrowest
// window each engine makes (500 px in Chromium, MiniBrowser's toolbar in WebKit).
cases.harness_resize = async (c) => {
  await c.prepare('ours');
  await c.open();
  await c.running();
  const sizes = [[700, 500], [520, 640], [900, 700], [640, 600], [800, 600]];
  for (const [width, height] of sizes) {
    await c.page.resize(width, height);
    const now = await c.page.evaluate(() => ({ inner: [innerWidth, innerHeight], outer: [outerWidth, outerHeight] }));
    const has = c.engine === 'chromium' ? [now.inner[0], now.outer[1]] : now.inner;
    if (has.join() !== [width, height].join()) fail(`just after a resize to ${width} x ${height} the page is ${JSON.stringify(now)}`);
  }
};
