// The processes one browser case starts, marked by HELVANE_CASE_MARK in their environment
// (scripts/marked_processes.py): a browser's helpers, WebKit's driver, MiniBrowser and Xvfb,
// the case's servers. A watcher ends them once this node process has ended, however it ended
// (a crash, CTest's SIGKILL); a case that ends by itself must have ended them already.
import { execFile, spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const script = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/marked_processes.py');
const python = '/usr/bin/python3';
export const markName = 'HELVANE_CASE_MARK';

// Marks every process started from now on, and leaves the watcher that ends them.
export function markCase() {
  const { stdout, status } = spawnSync(python, [script, 'new-mark'], { encoding: 'utf8' });
  if (status !== 0) throw new Error(`${script} new-mark failed`);
  const mark = `${markName}=${stdout.trim()}`;
  // The watcher itself unmarked: it is no process of the case's, and outlives it a moment.
  const { [markName]: _, ...unmarked } = process.env;
  const watcher = spawnSync(python, [script, 'reap-after', String(process.pid), mark], { env: unmarked, stdio: 'inherit' });
  if (watcher.status !== 0) throw new Error(`${script} reap-after failed`);
  process.env[markName] = mark.slice(markName.length + 1);
  return mark;
}

// The case's processes still running SECONDS after its end: "pid N: COMMAND" each.
export function leftovers(mark, seconds) {
  return new Promise((resolve) => {
    execFile(python, [script, 'leftovers', mark, '--grace', String(seconds)], (error, stdout) => {
      resolve(stdout.split('\n').filter((line) => line.startsWith('leftover: ')).map((line) => line.slice('leftover: '.length)));
    });
  });
}

// The case's processes running now: [{ pid, command }].
export function caseProcesses() {
  const { stdout } = spawnSync(python, [script, 'list', `${markName}=${process.env[markName]}`], { encoding: 'utf8' });
  return stdout.split('\n').filter(Boolean).map((line) => {
    const space = line.indexOf(' ');
    return { pid: Number(line.slice(0, space)), command: line.slice(space + 1) };
  });
}
