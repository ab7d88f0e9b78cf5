#!/usr/bin/env bash
# Builds everything and runs every test: the native build (ASan + UBSan) and the 32-bit
# Windows build under wine, unit and rendering tests, both programs end to end on a virtual
# display, and a one-minute fuzz run of the picture decoder. Installs what is missing first.
# The suites themselves are in scripts/run-suites.sh, run on one virtual display.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh test || exit 1
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
scripts/setup-wine.sh "$WINEPREFIX" || exit 1

jobs=$(nproc)
build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j"$jobs" >/dev/null
}
echo "== building linux-asan and windows-i686"
build linux-asan || { echo "build linux-asan failed"; cmake --build --preset linux-asan 2>&1 | tail -40; exit 1; }
build windows-i686 || { echo "build windows-i686 failed"; cmake --build --preset windows-i686 2>&1 | tail -40; exit 1; }

exec scripts/with-xvfb.sh scripts/run-suites.sh
