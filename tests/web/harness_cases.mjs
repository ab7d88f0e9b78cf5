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
