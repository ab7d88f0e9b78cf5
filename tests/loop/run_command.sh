#!/usr/bin/env bash
# The run command as a user runs it, and the loop it leaves: scripts/run.sh without a display
# with a picture of the test's own and the loop vertical at 30 frames a second (it makes its own
# virtual one and runs itself again there, the picture and the options handed on) and on the
# display in $DISPLAY with our logo (its window closed with Alt+F4, as a user closes it). Each
# time it must end with 0 and leave helvane.mp4 and helvane.gif that tests/loop/check_loop.py
# finds to be the program's loop, compared with the desktop's frames; without a display also
# helvane.png, the window. A shape it has not got is refused with 2.
# The files go to a folder of the test's own (HELVANE_OUT), not to out/.
# Usage: tests/loop/run_command.sh   (run under scripts/with-xvfb.sh; loop_frames comes from
#        build/linux-asan, or HELVANE_LOOP_FRAMES)
# The last line is "run command: N passed, M failed"; exit code 0, 1 on a failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 2
[ -n "${DISPLAY:-}" ] || { echo "run command: no DISPLAY (run under scripts/with-xvfb.sh)" >&2; exit 2; }
loop_frames=${HELVANE_LOOP_FRAMES:-$root/build/linux-asan/bin/loop_frames}
if [ ! -x "$loop_frames" ]; then
  echo "run command: no $loop_frames (cmake --build --preset linux-asan --target loop_frames)" >&2
  exit 1
fi
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d)
# The harness's window helpers; `pid` is the run command's process.
source "$root/tests/e2e/lib.sh"
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
passed=0 failed=0

# verdict NAME STATUS: one line, counted.
verdict() {
  if [ "$2" -eq 0 ]; then echo "PASS $1"; passed=$((passed + 1)); else echo "FAIL $1"; failed=$((failed + 1)); fi
}

# check_loop_files DIR LOGO [WINDOW GIF_SIZE RATE]: the MP4 and the GIF in DIR against the
# desktop's frames of LOGO, drawn in a window of WINDOW (default the program's), at RATE.
check_loop_files() {
  local shape=()
  [ $# -gt 2 ] && shape=(--window "$3" --rate "$5")
  "$python" tests/loop/check_loop.py "$1/helvane.mp4" --logo "$2" --loop-frames "$loop_frames" "${shape[@]}" \
    ${3:+--sample 4} >"$1/mp4.check" 2>&1 &
  local mp4=$!
  "$python" tests/loop/check_loop.py "$1/helvane.gif" --logo "$2" --loop-frames "$loop_frames" "${shape[@]}" \
    --every 3 --size "${4:-320x240}" >"$1/gif.check" 2>&1
  local gif=$?
  wait "$mp4"
  local status=$?
  cat "$1/mp4.check" "$1/gif.check"
  [ "$status" -eq 0 ] && [ "$gif" -eq 0 ]
}

# --- without a display, a picture of the test's own ----------------------------------------
out=$work/virtual
picture=$work/picture.bmp
# A BMP the program reads as it is, so that it is exactly what the cube carries.
convert -seed 7 -size 256x256 plasma:fractal -fill white -draw "polygon 128,20 200,120 56,120" \
  -type truecolor "BMP3:$picture"
echo "== scripts/run.sh --shape vertical --rate 30 $picture without a display"
env -u DISPLAY -u WAYLAND_DISPLAY HELVANE_OUT="$out" timeout "$(scaled 900)" \
  scripts/run.sh --shape vertical --rate 30 "$picture" >"$work/virtual.log" 2>&1
status=$?
sed 's/^/    /' "$work/virtual.log" | tail -n 12
verdict "without a display: ends with 0 ($status)" "$status"
identify "$out/helvane.png" 2>/dev/null | grep -q ' PNG 640x480 '
verdict "without a display: helvane.png is the 640 x 480 window" $?
check_loop_files "$out" "$picture" 1080x1920 540x960 30
verdict "without a display: the vertical loop of the picture at 30 a second" $?

# --- on the display, our logo --------------------------------------------------------------------
out=$work/window
echo "== scripts/run.sh on display $DISPLAY"
HELVANE_OUT="$out" scripts/run.sh >"$work/window.log" 2>&1 &
pid=$!
# The first window may wait for a build.
if window=$(wait_window Helvane "$(scaled 900)"); then
  sleep 1
  focus "$window" || true
  xdotool key alt+F4 >/dev/null 2>&1 || true
  wait_exit "$(scaled 300)" || { echo "    the run command did not end after Alt+F4"; exit_code=124; }
else
  wait_exit 1 || true
  exit_code=${exit_code:-1}
  echo "    no window named Helvane"
fi
sed 's/^/    /' "$work/window.log" | tail -n 8
grep -q "showing the window on display" "$work/window.log"
verdict "on the display: opens the window" $?
verdict "on the display: ends with 0 after Alt+F4 ($exit_code)" "$exit_code"
check_loop_files "$out" "$root/assets/logo.bmp"
verdict "on the display: the loop of our logo" $?

# --- a shape it has not got --------------------------------------------------------------------
scripts/run.sh --shape round >"$work/refused.log" 2>&1
status=$?
[ "$status" -eq 2 ] && grep -q "^usage: scripts/run.sh .*--shape 4:3|square|vertical" "$work/refused.log"
verdict "--shape round: refused with the usage, exit code 2 ($status)" $?

echo "run command: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
