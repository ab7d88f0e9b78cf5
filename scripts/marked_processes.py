#!/usr/bin/env python3
"""The processes a run, a suite or a test case started, found by a mark in their environment.

Whoever starts the processes exports NAME=VALUE with a VALUE of its own (`new-mark`); every
process started from then on inherits it, daemons too (a wineserver, Xvfb, a browser's
helpers), which a process tree loses once they leave it. Another run's processes carry another
value and are never touched.

  marked_processes.py new-mark
      a value no other run on this machine has
  marked_processes.py list NAME=VALUE
      "PID COMMAND LINE" for each marked process running, but for this one
  marked_processes.py leftovers NAME=VALUE [--grace SECONDS]
      the marked processes still running, but for this one and its ancestors (the scripts
      that asked); those that end within SECONDS (default 10) are shutting down, not left.
      Prints "leftover: pid PID: COMMAND LINE" for each; exit code 1 if any, else 0
  marked_processes.py reap-after PID NAME=VALUE
      returns at once, leaving a watcher of its own session: once process PID has ended,
      however it ended (SIGKILL included), the watcher ends every process still marked
      (SIGTERM, then SIGKILL after 5 s) and leaves
"""
import os
import select
import signal
import sys
import time


def marked(mark):
    """The ids of the processes whose environment holds exactly MARK ("NAME=VALUE"), and of
    their descendants: a process may write over its environment (Chromium's helpers put their
    titles there) or start a child with another."""
    wanted = mark.encode()
    found = set()
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        pid = int(entry)
        children.setdefault(parent(pid), []).append(pid)
        try:
            with open(f'/proc/{entry}/environ', 'rb') as environ:
                variables = environ.read().split(b'\0')
        except OSError:
            continue  # gone, or another user's
        if wanted in variables:
            found.add(pid)
    todo = list(found)
    while todo:
        for child in children.get(todo.pop(), []):
            if child not in found:
                found.add(child)
                todo.append(child)
    return sorted(found)


def parent(pid):
    try:
        with open(f'/proc/{pid}/stat', 'rb') as stat:
            # The command's name is in parentheses and may hold anything; the parent follows it.
            return int(stat.read().rsplit(b')', 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return 0


def alive(pid):
    """Running, not a zombie waiting for its parent."""
    try:
        with open(f'/proc/{pid}/stat', 'rb') as stat:
            return stat.read().rsplit(b')', 1)[1].split()[0] != b'Z'
    except (OSError, IndexError):
        return False


def command_line(pid):
    try:
        with open(f'/proc/{pid}/cmdline', 'rb') as cmdline:
            words = cmdline.read().rstrip(b'\0').split(b'\0')
        return b' '.join(words).decode(errors='replace') or f'[{name(pid)}]'
    except OSError:
        return '(gone)'


def name(pid):
    try:
        with open(f'/proc/{pid}/comm') as comm:
            return comm.read().strip()
    except OSError:
        return '?'


def others(mark, spared):
    return [pid for pid in marked(mark) if pid not in spared and alive(pid)]


def leftovers(mark, grace):
    spared = set()
    pid = os.getpid()
    while pid > 1:
        spared.add(pid)
        pid = parent(pid)
    deadline = time.monotonic() + grace
    while True:
        left = others(mark, spared)
        if not left or time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    for pid in left:
        print(f'leftover: pid {pid}: {command_line(pid)}')
    return 1 if left else 0


def end_all(mark):
    spared = {os.getpid()}
    for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 2)):
        left = others(mark, spared)
        for pid in left:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        deadline = time.monotonic() + wait
        while left and time.monotonic() < deadline:
            time.sleep(0.1)
            left = others(mark, spared)
        if not left:
            return


def reap_after(owner, mark):
    # The owner is this process's caller, alive until we return: watched from now on.
    watched = os.pidfd_open(owner)
    if os.fork() != 0:
        return 0
    # A session of its own, out of the caller's process tree, so that whoever ends that tree
    # (CTest at its timeout) leaves the watcher; no terminal or pipe of the caller's kept open,
    # or a CTest reading the case's output would wait for it.
    os.setsid()
    if os.fork() != 0:
        os._exit(0)
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    os.closerange(3, watched)
    os.closerange(watched + 1, 65536)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    poller = select.poll()
    poller.register(watched, select.POLLIN)
    poller.poll()
    end_all(mark)
    os._exit(0)


def main(args):
    if args == ['new-mark']:
        print(f'{os.uname().nodename}-{os.getppid()}-{time.time_ns()}-{os.urandom(4).hex()}')
        return 0
    if len(args) == 2 and args[0] == 'list' and '=' in args[1]:
        for pid in others(args[1], {os.getpid()}):
            print(pid, command_line(pid))
        return 0
    if len(args) >= 2 and args[0] == 'leftovers' and '=' in args[1]:
        grace = 10.0
        if args[2:3] == ['--grace'] and len(args) == 4:
            grace = float(args[3])
        elif len(args) != 2:
            return usage()
        return leftovers(args[1], grace)
    if len(args) == 3 and args[0] == 'reap-after' and args[1].isdigit() and '=' in args[2]:
        return reap_after(int(args[1]), args[2])
    return usage()


def usage():
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
