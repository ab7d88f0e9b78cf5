#!/usr/bin/env bash
# Builds everything and runs every test: the native build (ASan + UBSan) and the 32-bit
# Windows build under wine, unit and rendering tests, both programs end to end on a virtual
# display, the browser page in headless Chromium, and a one-minute fuzz run of the picture
# decoder. Installs what is missing first.
# The suites themselves are in scripts/run-suites.sh, run on one virtual display; the last
# lines are the totals, "all: N passed, M failed", and the time taken.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

# Every process of the run carries this mark, daemons too (scripts/marked_processes.py): at
# the end none may be left, the virtual display and the wine session's server included.
run_mark=HELVANE_RUN_MARK=$(python3 scripts/marked_processes.py new-mark) || exit 1
export "${run_mark?}"

scripts/install-deps.sh test || exit 1
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
scripts/setup-wine.sh "$WINEPREFIX" || exit 1

jobs=$(nproc)
build() {
  echo "== building $1"
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j"$jobs" >/dev/null && return 0
  echo "build $1 failed"
  cmake --build --preset "$1" 2>&1 | tail -40
  return 1
}
# The builds whose tests scripts/run-suites.sh runs; a further one is one line here and one
# ctest_suite line there.
build linux-asan || exit 1
build windows-i686 || exit 1
build web || exit 1
# The benchmarks run by hand, but they build with every test run so they cannot fall behind.
build linux-bench || exit 1

scripts/with-xvfb.sh scripts/wine-session.sh scripts/run-suites.sh
status=$?
# The suites' own processes are a step of the totals; this is what outlived the session.
if ! python3 scripts/marked_processes.py leftovers "$run_mark" --grace 15; then
  echo "failed: processes of the run still running after it (above)"
  status=1
fi
echo "time: $SECONDS s"
exit $status
