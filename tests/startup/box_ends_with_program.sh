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

folder=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder" || exit 2
printf 'This is not a picture.\n' >logo.bmp

# The viewable window captioned NAME, if there is one.
viewable_window() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk -v n="\"$1\":" '$2 == n {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && { echo "$id"; return 0; }
  done
  return 1
}

"$program" >output.log 2>&1 &
pid=$!
for _ in $(seq 80); do
  viewable_window Error >/dev/null && break
  sleep 0.25
done
box=$(viewable_window Error) || { echo "FAIL: no Error box within 20 s"; sed 's/^/  | /' output.log; exit 1; }
children=$(cat "/proc/$pid/task/$pid/children" 2>/dev/null)
echo "the Error box is up (window $box); the program $pid has children: ${children:-none}"

kill -TERM "$pid"
wait "$pid"
code=$?
pid=""
[ $code -eq 143 ] || { echo "FAIL: SIGTERM ended the program with $code, not 143"; exit 1; }

for _ in $(seq 20); do
  viewable_window Error >/dev/null || break
  sleep 0.25
done
if viewable_window Error >/dev/null; then
  echo "FAIL: the Error box is still on the screen 5 s after its program ended"
  exit 1
fi
for child in $children; do
  if [ -e "/proc/$child" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$child/stat" 2>/dev/null; then
    echo "FAIL: process $child, which showed the box, still runs"
    kill -9 "$child" 2>/dev/null
    exit 1
  fi
done
echo "ok: SIGTERM ended the program with 143, and took its box and its box's process with it"
