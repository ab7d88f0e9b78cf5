// Cases of the harness itself, in each engine: a page whose content process crashed, and a page
// that hangs, end with everything the case started ended (run.mjs fails a case whose
// processes outlive it). Each case first makes sure the page really is gone or stuck.
import { cases } from './cases.mjs';
import { fail } from './failures.mjs';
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
