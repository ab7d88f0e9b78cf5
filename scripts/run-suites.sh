#!/usr/bin/env bash
# Runs every test suite on the current display and prints one line of totals at the end.
# Called by scripts/test.sh after the builds; expects WINEPREFIX to be prepared.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# One wine server for the whole run: each Windows process then starts in a fraction of a second.
# The first wine process also starts wine's background services, which live as long as the
# server and keep the output they were given: give them none, or ctest would wait for them.
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

passed=0
failed=0
failures=()
# Runs one suite; ctest's own count of tests is added to the totals.
suite() {
  local name=$1
  shift
  echo
  echo "== $name"
  local log
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local counted
  counted=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n1)
  if [ -z "$counted" ]; then
    counted=$(sed -n 's/^\([A-Za-z0-9_-]*: \)\{0,1\}\([0-9]*\) passed, \([0-9]*\) failed.*/\3 \2/p' "$log" | tail -n1 |
      awk '{print $1, $1 + $2}')
  fi
  if [ -n "$counted" ]; then
    set -- $counted
    failed=$((failed + $1))
    passed=$((passed + $2 - $1))
  elif [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  [ "$status" -eq 0 ] || failures+=("$name")
  rm -f "$log"
}

export CTEST_OUTPUT_ON_FAILURE=1
suite "native unit and rendering tests (ASan + UBSan)" ctest --preset linux-asan
suite "Windows unit and rendering tests (wine)" ctest --preset windows-i686
suite "end to end: Linux program" tests/e2e/run.sh build/linux-asan/bin/helvane
suite "end to end: Windows program (wine)" tests/e2e/run.sh build/windows-i686/bin/helvane.exe
suite "fuzz smoke" scripts/fuzz-smoke.sh

echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "failed suites: ${failures[*]}"
fi
echo "all: $passed passed, $failed failed"
[ ${#failures[@]} -eq 0 ] && [ "$failed" -eq 0 ]
