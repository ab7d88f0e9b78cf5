// What the page says on its console, in each engine: every line and every error the page did
// not catch in the case's log, the lines the case expects, and the fault in any other. An
// engine whose console does not arrive as events has its page's lines collected
// (consoleLines()), kept from the moment the page loads its test hooks by the script that
// engine's page class gives (consoleScript, scripts/web/engines.mjs).
import { enginePage } from '../../scripts/web/engines.mjs';
import { waits, within } from './waits.mjs';

export class ConsoleRecord {
  // The console lines the case expects: the page's own, and the browser's report of a file the
  // case took away; any other line fails it (fault()).
  expected = [/^console\.log: logo\.bmp: /];
  // Every line as "console.TYPE: TEXT" or "page error: MESSAGE".
  log = [];
  pageErrors = [];
  consoleErrors = [];

  // PAGE's lines and errors taken from now on.
  listen(page) {
    page.onConsole((type, text) => {
      this.log.push(`console.${type}: ${text}`);
      if (type === 'error') this.consoleErrors.push(text);
    });
    page.onError((message) => {
      this.log.push(`page error: ${message}`);
      this.pageErrors.push(message);
    });
  }

  // The lines an engine keeps in the page collected into the log.
  async collect(page) {
    if (page) await within(waits.close, 'the console lines', page.consoleLines()).catch(() => {});
  }

  // The browser's report of a file missing on the server: expected where the case took one away.
  expectMissingFile() {
    this.expected.push(/^console\.error: (Failed to load resource: the server responded with a status of 404|.*404)/);
  }

  // Why what the page said fails the case, or null: an exception the page did not catch is a
  // fault even where the screen looks right; on the console only the page's own lines, no
  // warning from the browser's WebGL, nothing the program or its runtime printed.
  fault() {
    const expected = (line) => this.expected.some((own) => own.test(line));
    const thrown = this.pageErrors.filter((message) => !expected(`page error: ${message}`));
    if (thrown.length) return `the page threw: ${thrown.join('; ')}`;
    const stray = this.log.filter((line) => !expected(line));
    if (stray.length) return `console lines the page did not write: ${stray.join(' | ')}`;
    return null;
  }
}

// The test hooks' source HOOKS as the case's site serves them to ENGINE: led by the script that
// keeps the page's console, where its console does not arrive as events.
export function hooksFor(engine, hooks) {
  const { consoleScript } = enginePage(engine);
  return consoleScript ? `(${consoleScript})();\n${hooks}` : hooks;
}

// Runs in the page before its own scripts (or, where an engine runs nothing before them, once
// it has loaded): a policy the page breaks is said on the console, where the case sees it.
export function reportPolicyViolations() {
  document.addEventListener('securitypolicyviolation', (event) => {
    console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
  });
}
