#!/usr/bin/env python3
"""scripts/junit_totals.py on made-up runs: a run passes only when every suite ran and passed;
a suite whose every test skipped (the browser cases without Chromium) and a skipped step (the
package check with nothing it could run) fail it, as a failed or missing one does."""
import os
import subprocess
import sys
import tempfile
import unittest

TOTALS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "junit_totals.py")


def junit(*outcomes):
    """A CTest JUnit file with one test per outcome: passed, failed or skipped."""
    cases = []
    for number, outcome in enumerate(outcomes):
        if outcome == "passed":
            cases.append(f'<testcase name="t{number}" status="run"/>')
        elif outcome == "failed":
            cases.append(f'<testcase name="t{number}" status="fail"><failure message="no"/></testcase>')
        else:
            cases.append(f'<testcase name="t{number}" status="notrun"><skipped message="77"/></testcase>')
    return f'<?xml version="1.0"?><testsuite>{"".join(cases)}</testsuite>'


# name: ({suite: (ctest exit code, outcomes)}, steps, expected exit code, words in the last lines)
RUNS = {
    "all passed": ({"native": (0, ["passed", "passed"]), "web": (0, ["passed"])}, ["packages=passed"], 0,
                   "all: 4 passed, 0 failed"),
    "a failed test": ({"native": (8, ["passed", "failed"])}, [], 1, "failed: native/t1"),
    "some skipped": ({"native": (0, ["passed", "skipped"])}, [], 0, "skipped: 1"),
    "every browser case skipped": ({"native": (0, ["passed"]), "web": (0, ["skipped", "skipped"])}, [], 1,
                                   "failed: web: every one of its 2 tests skipped"),
    "package step skipped": ({"native": (0, ["passed"])}, ["packages=skipped"], 1,
                             "failed: packages: skipped as a whole"),
    "package step failed": ({"native": (0, ["passed"])}, ["packages=failed"], 1, "all: 1 passed, 1 failed"),
    "no tests ran": ({"native": (0, [])}, [], 1, "failed: native: no tests ran"),
}


class TotalsTest(unittest.TestCase):
    def test_runs(self):
        for name, (suites, steps, expected_code, expected_words) in RUNS.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                args = [f"--step={step}" for step in steps]
                for suite, (code, outcomes) in suites.items():
                    path = os.path.join(folder, f"{suite}.xml")
                    with open(path, "w") as xml:
                        xml.write(junit(*outcomes))
                    args.append(f"{suite}={code}={path}")
                run = subprocess.run([sys.executable, TOTALS, *args], capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, expected_code, run.stdout)
                self.assertIn(expected_words, run.stdout)


if __name__ == "__main__":
    unittest.main()
