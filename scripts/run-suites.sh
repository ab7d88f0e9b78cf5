#!/usr/bin/env bash
# Runs every test suite on the current display and prints the totals at the end: every CTest
# test of the presets below (unit, rendering, end-to-end and whatever else is registered),
# counted from CTest's JUnit files, plus the fuzz smoke run as one step, and a last step that
# fails when a process the suites started is still running (each named). Failures are listed
# by name; the last line is "all: N passed, M failed"; the exit code is 1 on any failure.
# Called by scripts/test.sh after the builds, inside scripts/wine-session.sh.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
results=$root/build/test-results
rm -rf "$results" && mkdir -p "$results" || exit 1

export CTEST_OUTPUT_ON_FAILURE=1
counted=()
# Every process the suites start carries this mark, daemons too (scripts/marked_processes.py);
# the last step names any still running.
suites_mark=HELVANE_SUITES_MARK=$(python3 scripts/marked_processes.py new-mark) || exit 1
export "${suites_mark?}"

# ctest_suite SUITE PRESET TITLE [CTEST ARGS...]: the preset's tests (say, -L LABEL for a part),
# results in build/test-results/SUITE.xml.
ctest_suite() {
  local suite=$1 preset=$2 title=$3
  shift 3
  echo
  echo "== $title: ctest --preset $preset $*"
  ctest --preset "$preset" --no-tests=error --output-junit "$results/$suite.xml" "$@"
  counted+=("$suite=$?=$results/$suite.xml")
}

# step NAME TITLE COMMAND...: a check that is not a CTest test, counted as one (exit code 77:
# skipped, which the totals count as failed).
step() {
  local name=$1 title=$2
  shift 2
  echo
  echo "== $title: $*"
  "$@"
  case $? in
  0) counted+=("--step=$name=passed") ;;
  77) counted+=("--step=$name=skipped") ;;
  *) counted+=("--step=$name=failed") ;;
  esac
}

# Further builds' tests go here, one line each (their build goes in scripts/test.sh).
ctest_suite linux-asan linux-asan "native tests, ASan + UBSan (unit, rendering, end to end)"
# Under wine on qemu and a loaded machine, a Windows test process now and then finishes every
# case and then never exits (seen with scene_render_test: "[  PASSED  ]", then the timeout);
# such a test runs once more. A test that fails is not run again.
ctest_suite windows-i686 windows-i686 "Windows tests under wine (unit, rendering, end to end)" --repeat after-timeout:2
# Two browser cases at a time: each has its own browser, server and (WebKit) display, and on two
# cores the three engines' cases take half the time of one at a time.
ctest_suite web web "the page in Chromium, Firefox and WebKit (browser cases)" -j2
step packages "packages: install, .deb and .zip checked, the packaged programs end to end" tests/package/check.sh
# After the package check, whose packages are the first of each pair.
step reproducible "reproducible packages: the .deb and the .zip built again in another folder, byte for byte" tests/package/reproducible.sh --reuse
# After the packages too: it builds linux-release as a user's run does.
step run_command "the run command with and without a display, and the loop it saves" tests/loop/run_command.sh
step fuzz_smoke "fuzz smoke" nice scripts/fuzz-smoke.sh
# Last: what the suites started has ended with them, given a moment to shut down.
step leftovers "no process the suites started still running" python3 scripts/marked_processes.py leftovers "$suites_mark" --grace 15

echo
echo "== totals (test results in $results/)"
python3 scripts/junit_totals.py "${counted[@]}"
