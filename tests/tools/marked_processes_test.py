#!/usr/bin/env python3
"""scripts/marked_processes.py on real processes: what it calls left behind (a daemon of the
run's, a child started with another environment) and what not (another run's processes, one
shutting down, the scripts that ask), and its watcher, which ends a killed owner's processes
and no one else's."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "marked_processes.py")
NAME = "HELVANE_TEST_MARK"


def new_mark():
    return subprocess.run([sys.executable, SCRIPT, "new-mark"], check=True, capture_output=True, text=True).stdout.strip()


def marked_env(value):
    return {**os.environ, NAME: value}


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def daemon(value, seconds, *, clear_env=False):
    """`sleep SECONDS` marked with VALUE, in a session of its own and no child of ours (setsid -f
    forks and leaves): a process a tree of processes loses. Its pid."""
    with tempfile.NamedTemporaryFile("r") as pidfile:
        command = f"sleep {seconds} & echo $! > {pidfile.name}"
        if clear_env:  # the daemon's own child, started with an empty environment
            command = f"env -i /bin/sleep {seconds} & echo $! > {pidfile.name}; wait"
        subprocess.run(["setsid", "-f", "bash", "-c", command], env=marked_env(value), check=True)
        for _ in range(100):
            text = pidfile.read().strip()
            if text:
                return int(text)
            time.sleep(0.05)
            pidfile.seek(0)
    raise AssertionError("the daemon gave no pid")


def leftovers(value, grace=0.5):
    return subprocess.run([sys.executable, SCRIPT, "leftovers", f"{NAME}={value}", "--grace", str(grace)],
                          capture_output=True, text=True)


class Leftovers(unittest.TestCase):
    def setUp(self):
        self.started = []

    def tearDown(self):
        for pid in self.started:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def start_daemon(self, value, seconds=60, **options):
        pid = daemon(value, seconds, **options)
        self.started.append(pid)
        return pid

    def test_a_daemon_of_the_run_is_named(self):
        value = new_mark()
        pid = self.start_daemon(value)
        result = leftovers(value)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(f"leftover: pid {pid}: sleep 60", result.stdout)

    def test_a_child_started_with_another_environment_is_named(self):
        value = new_mark()
        pid = self.start_daemon(value, clear_env=True)
        result = leftovers(value)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"leftover: pid {pid}: /bin/sleep 60", result.stdout)

    def test_other_runs_are_not_named(self):
        value = new_mark()
        # Another run's mark, one that starts with ours, and another variable with our value.
        self.start_daemon(new_mark())
        self.start_daemon(value + "0")
        unmarked = subprocess.Popen(["sleep", "60"], env={**os.environ, NAME + "_OTHER": value})
        try:
            result = leftovers(value)
            self.assertEqual((result.returncode, result.stdout), (0, ""))
        finally:
            unmarked.kill()
            unmarked.wait()

    def test_a_process_shutting_down_is_no_leftover(self):
        value = new_mark()
        self.start_daemon(value, seconds=1)
        result = leftovers(value, grace=20)
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_the_scripts_that_ask_are_not_named(self):
        value = new_mark()
        # A marked shell asking about its own mark, from a marked child of its own.
        # (Each shell goes on after its command, so none of them becomes the command.)
        result = subprocess.run(["bash", "-c", f'bash -c "{sys.executable} {SCRIPT} leftovers {NAME}={value} --grace 0; exit \\$?"; exit $?'],
                                env=marked_env(value), capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""))


class Watcher(unittest.TestCase):
    def test_a_killed_owners_processes_end_and_no_one_elses(self):
        value, other = new_mark(), new_mark()
        neighbour = daemon(other, 60)
        near = daemon(value + "0", 60)
        try:
            # The owner: a marked shell in a process group of its own, with a child; daemons out
            # of its group: one, one's child of another environment, one that ignores SIGTERM;
            # its watcher left before them.
            owner = subprocess.Popen(["bash", "-c", f'{sys.executable} {SCRIPT} reap-after $$ {NAME}={value} || exit 1; '
                                      'sleep 60 & setsid -f sleep 61; setsid -f bash -c "env -i /bin/sleep 62 & wait"; '
                                      'setsid -f bash -c "trap \'\' TERM; sleep 63; :"; echo started; wait'],
                                     env=marked_env(value), stdout=subprocess.PIPE, text=True, start_new_session=True)
            self.assertEqual(owner.stdout.readline().strip(), "started")
            for _ in range(100):
                if leftovers(value, grace=0).stdout.count("leftover:") >= 5:
                    break
                time.sleep(0.1)
            before = leftovers(value, grace=0).stdout
            for command in ("sleep 60", "sleep 61", "/bin/sleep 62", "sleep 63"):
                self.assertIn(command, before)
            # As CTest or a terminal ends a command: its whole process group at once.
            os.killpg(owner.pid, signal.SIGKILL)
            owner.wait()
            owner.stdout.close()
            # The watcher gives SIGTERM 5 s before SIGKILL.
            result = leftovers(value, grace=20)
            self.assertEqual((result.returncode, result.stdout), (0, ""))
            self.assertTrue(running(neighbour), "the watcher ended another run's process")
            self.assertTrue(running(near), "the watcher ended a process of a mark that starts with its own")
        finally:
            for pid in (neighbour, near):
                os.kill(pid, signal.SIGKILL)

    def test_the_watcher_leaves_at_once(self):
        # Started from a command whose output is read to its end, as CTest reads a test's: the
        # command goes on at once and the read ends with it, not with the watcher.
        value = new_mark()
        result = subprocess.run(["bash", "-c", f'{sys.executable} {SCRIPT} reap-after $$ {NAME}={value}; setsid -f sleep 30; echo done'],
                                env=marked_env(value), capture_output=True, text=True, timeout=20)
        self.assertEqual(result.stdout.strip(), "done")
        self.assertEqual(leftovers(value, grace=20).stdout, "")


if __name__ == "__main__":
    unittest.main()
