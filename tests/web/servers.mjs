// The case's servers: scripts/web/serve.mjs serving a folder, each request it answers logged
// (serve.mjs --log) into one list for the case, and each ended at the case's end.
import { spawn } from 'node:child_process';
import path from 'node:path';

import { CaseFailure } from './failures.mjs';
import { root } from './project.mjs';
import { waits, within } from './waits.mjs';

// `node scripts/web/serve.mjs DIR --log ...ARGS` started; `address` resolves with the address it
// serves at, once it says "serving DIR at http://127.0.0.1:PORT/"; each request line after it
// goes to `take`.
function serve(dir, args, take) {
  const server = spawn(process.execPath, [path.join(root, 'scripts/web/serve.mjs'), dir, '--log', ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = new Promise((resolve, reject) => {
    let output = '';
    let said = false;
    server.stdout.setEncoding('utf8');
    server.stdout.on('data', (chunk) => {
      output += chunk;
      for (let newline = output.indexOf('\n'); newline >= 0; newline = output.indexOf('\n')) {
        const line = output.slice(0, newline);
        output = output.slice(newline + 1);
        if (said) {
          if (line.startsWith('request ')) take(JSON.parse(line.slice('request '.length)));
          continue;
        }
        said = true;
        const match = /^serving .* at (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
        if (line.startsWith(`serving ${dir} at `) && match) resolve(match[1]);
        else reject(new CaseFailure(`scripts/web/serve.mjs said "${line}", not "serving ${dir} at http://127.0.0.1:PORT/"`));
      }
    });
    server.on('exit', (code) => reject(new CaseFailure(`scripts/web/serve.mjs ended with ${code} before serving`)));
    server.on('error', reject);
  });
  return { server, address };
}

export class CaseServers {
  // The servers' processes.
  processes = [];
  // Every request the servers answered, as serve.mjs --log tells them, with `at` (ms).
  served = [];

  // A server of DIR with ARGS; its address.
  async serve(dir, args = []) {
    const { server, address } = serve(dir, args, (request) => this.served.push({ ...request, at: Date.now() }));
    this.processes.push(server);
    return within(waits.start, 'scripts/web/serve.mjs to start', address);
  }

  // Each server ended by SIGTERM, or SIGKILL if it takes longer than waits.close.
  async close() {
    for (const server of this.processes) {
      if (server.exitCode !== null) continue;
      const ended = new Promise((resolve) => server.once('exit', resolve));
      server.kill('SIGTERM');
      await within(waits.close, 'scripts/web/serve.mjs to end on SIGTERM', ended).catch(() => server.kill('SIGKILL'));
    }
  }
}
