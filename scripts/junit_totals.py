#!/usr/bin/env python3
"""Totals of a test run from CTest's JUnit files, for scripts/run-suites.sh.

  junit_totals.py [--step=NAME=passed|failed|skipped]... SUITE=EXIT=FILE.xml...

Each FILE is what `ctest --output-junit` wrote for SUITE (say, a preset name), EXIT is ctest's
exit code; a --step is one counted step that is not a CTest test. Prints every failed and
skipped test by name, then the line "all: N passed, M failed" (after "skipped: K" when any
were). Exits 1 on any failure, or when a file is missing or unreadable, or ctest failed with
no failed test in its file, or ran none, or skipped every test of a suite (the browser cases
without Chromium), or a step skipped: a run whose results are unknown has not passed.
"""
import sys
import xml.etree.ElementTree as ET


def outcome(testcase):
    # CTest writes status="run", "fail", "notrun" or "disabled", and a <failure> or
    # <skipped> element for the last three.
    status = testcase.get("status", "")
    if status == "run":
        return "passed"
    if status in ("notrun", "disabled") or testcase.find("skipped") is not None:
        return "skipped"
    return "failed"


def main(args):
    results = []  # (name, outcome)
    unreadable = []
    for arg in args:
        if arg.startswith("--step="):
            name, _, result = arg[len("--step="):].rpartition("=")
            if result == "skipped":
                unreadable.append(f"{name}: skipped as a whole")
            results.append((name, result if result in ("passed", "skipped") else "failed"))
            continue
        suite, _, rest = arg.partition("=")
        exit_code, _, path = rest.partition("=")
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as error:
            unreadable.append(f"{suite}: no results ({path}: {error})")
            continue
        suite_results = [(f"{suite}/{case.get('name')}", outcome(case)) for case in root.iter("testcase")]
        if exit_code != "0" and not any(result == "failed" for _, result in suite_results):
            unreadable.append(f"{suite}: ctest ended with exit code {exit_code} and no failed test")
        if not suite_results:
            unreadable.append(f"{suite}: no tests ran")
        elif all(result == "skipped" for _, result in suite_results):
            unreadable.append(f"{suite}: every one of its {len(suite_results)} tests skipped")
        results += suite_results

    counts = {kind: [name for name, result in results if result == kind] for kind in ("passed", "failed", "skipped")}
    for name in counts["failed"]:
        print(f"failed: {name}")
    for line in unreadable:
        print(f"failed: {line}")
    for name in counts["skipped"]:
        print(f"skipped: {name}")
    failed = len(counts["failed"]) + len(unreadable)
    if counts["skipped"]:
        print(f"skipped: {len(counts['skipped'])}")
    print(f"all: {len(counts['passed'])} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
