#!/usr/bin/env bash
# A box must never outlive its program: the program, started with a logo.bmp that is not a
# picture, shows its "Error" box (which SDL draws from a child process); SIGTERM then ends
# the program with 143, and within a few seconds the box and every process of ours are gone.
# Usage: box_ends_with_program.sh PROGRAM   (exit 77: skipped, no X display to test on)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "$1") || exit 2

# Its own virtual display when Xvfb is there, else the one in $DISPLAY.
if [ -z "${BOX_TEST_DISPLAY_READY:-}" ]; then
  if command -v Xvfb >/dev/null && command -v xwininfo >/dev/null; then
    BOX_TEST_DISPLAY_READY=1 exec "$root/scripts/with-xvfb.sh" "$0" "$@"
  fi
  if [ -z "${DISPLAY:-}" ] || ! command -v xwininfo >/dev/null; then
    echo "SKIP: no X display to show a box on (install xvfb and x11-utils, or set DISPLAY)"
    exit 77
  fi
fi

# Finding windows and telling a running process from an ended one: the end-to-end helpers.
source "$root/tests/e2e/lib.sh"
folder=$(mktemp -d)
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder" || exit 2
printf 'This is not a picture.\n' >logo.bmp

"$program" >output.log 2>&1 &
pid=$!
box=$(wait_window Error "$(scaled 20)") ||
  { echo "FAIL: no Error box within $(scaled 20) s"; sed 's/^/  | /' output.log; exit 1; }
children=$(cat "/proc/$pid/task/$pid/children" 2>/dev/null)
echo "the Error box is up (window $box); the program $pid has children: ${children:-none}"

kill -TERM "$pid"
wait "$pid"
code=$?
pid=""
[ $code -eq 143 ] || { echo "FAIL: SIGTERM ended the program with $code, not 143"; exit 1; }

for _ in $(seq "$(scaled 20)"); do
  find_window Error >/dev/null || break
  sleep 0.25
done
if find_window Error >/dev/null; then
  echo "FAIL: the Error box is still on the screen $(scaled 5) s after its program ended"
  exit 1
fi
for child in $children; do
  pid=$child
  if running; then
    echo "FAIL: process $child, which showed the box, still runs"
    exit 1  # the clean-up ends it
  fi
done
pid=""
echo "ok: SIGTERM ended the program with 143, and took its box and its box's process with it"
