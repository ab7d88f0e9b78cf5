#!/usr/bin/env bash
# Runs COMMAND inside one wine session and ends the session after it: one wine server for the
# whole run (each Windows process then starts in a fraction of a second) and one desktop.
# Wine's desktop process otherwise ends a moment after the last program on it and the next
# program starts it again; under emulation on a busy machine that can take longer than wine
# waits, and that program is left without a display driver: it cannot make a window.
# Needs a prepared WINEPREFIX (scripts/setup-wine.sh; default build/wineprefix) and a display.
# Usage: scripts/wine-session.sh COMMAND [ARGS...]    the exit code is COMMAND's
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}

wineserver -p >/dev/null 2>&1
trap 'pkill -P $$ -x sleep; wineserver -k >/dev/null 2>&1 || true' EXIT
# A console waiting on its input for the whole run keeps the desktop. The first wine process
# also starts wine's background services, which live as long as the server and keep the
# output they were given: give them none, or ctest would wait for them.
sleep infinity | wine cmd.exe /k >/dev/null 2>&1 &
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

"$@"
