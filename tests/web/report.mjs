// What a failed case leaves to read: its reason, the page's own account of the run, a shot of
// the whole page as it was, and the last lines the page said.
import { CaseFailure } from './failures.mjs';

// The case C, which failed with ERROR, reported as ENGINE's NAME.
export async function reportFailure(c, engine, name, error) {
  const reason = error instanceof CaseFailure ? error.message : error.stack;
  console.log(`FAIL ${engine} ${name}: ${reason} (screenshots in ${c.shots}/)`);
  if (c.page) {
    console.log(`    page: ${await c.status()}`);
    await c.shootPage('at-failure').catch(() => {});
    await c.collectConsole();
  }
  for (const line of c.log.slice(-15)) console.log(`    ${line}`);
}
