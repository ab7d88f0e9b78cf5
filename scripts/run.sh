#!/usr/bin/env bash
# Builds the program and shows it with our logo, or with PICTURE on the cube.
# Usage: scripts/run.sh [PICTURE]
#        scripts/run.sh --web [PICTURE]   (the page in a browser: scripts/run-web.sh)
#   With a display: the program's window, until you close it.
#   Without one (DISPLAY unset or unreachable): the program runs a few seconds on a virtual
#   display; what its window shows is saved as out/helvane.png and out/helvane.gif.
# PICTURE may be anything ImageMagick reads; what the program cannot read is converted to a
# 24-bit BMP first. The program runs in a fresh folder where the picture is logo.bmp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

say() { echo "run: $*"; }
fail() { echo "run: $*" >&2; exit 1; }

case "${1:-}" in
-h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
--web) shift; exec "$(dirname "$0")/run-web.sh" "$@" ;;
esac
[ $# -le 1 ] || { echo "usage: scripts/run.sh [PICTURE]" >&2; exit 2; }
picture=""
if [ $# -eq 1 ]; then
  [ -f "$1" ] || fail "no picture at $1"
  picture=$(realpath "$1")
fi
cd "$root"

# --- packages --------------------------------------------------------------------------
# (Checked once: not again when this script runs itself on a virtual display, below.)
if [ -z "${HELVANE_RUN_ON_XVFB:-}" ]; then
  say "checking the Debian packages it needs (scripts/install-deps.sh run)"
  scripts/install-deps.sh run
fi

# --- the display, before a build that may take minutes -----------------------------------
wayland_reachable() {
  [ -n "${WAYLAND_DISPLAY:-}" ] || return 1
  case "$WAYLAND_DISPLAY" in
  /*) [ -S "$WAYLAND_DISPLAY" ] ;;
  *) [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] ;;
  esac
}
x11_reachable() {
  [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1
}
if [ -n "${HELVANE_RUN_ON_XVFB:-}" ]; then
  mode=virtual  # this script again, on the virtual display scripts/with-xvfb.sh made
  unset WAYLAND_DISPLAY
elif x11_reachable; then
  mode=window
  say "showing the window on display $DISPLAY"
elif wayland_reachable; then
  mode=window
  say "showing the window on Wayland display $WAYLAND_DISPLAY"
else
  mode=virtual
  if [ -n "${DISPLAY:-}" ]; then
    say "display $DISPLAY cannot be reached: the program will run on a virtual display instead"
  else
    say "no display (DISPLAY is not set): the program will run on a virtual display instead"
  fi
  say "starting a virtual display (scripts/with-xvfb.sh)"
  HELVANE_RUN_ON_XVFB=1 exec "$root/scripts/with-xvfb.sh" "$root/scripts/run.sh" ${picture:+"$picture"}
fi

# --- the build ---------------------------------------------------------------------------
build=build/linux-release
log=$build/run-build.log
say "building the program, bmpcheck and frame_rate in $build (the first build takes a few minutes)"
mkdir -p "$build"
# The user's build leaves the tests out: it needs no test framework.
if ! cmake --preset linux-release -DHELVANE_TESTS=OFF >"$log" 2>&1; then
  cat "$log" >&2
  fail "configuring failed (above)"
fi
set +e
cmake --build --preset linux-release -j"$(nproc)" --target helvane bmpcheck frame_rate 2>&1 | tee -a "$log" |
  grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)' | sed -u 's/^/run:   /'
built=${PIPESTATUS[0]}
set -e
if [ "$built" -ne 0 ]; then
  tail -n 40 "$log" >&2
  fail "the build failed (the end of $log is above)"
fi
bin=$root/$build/bin

# --- the picture -------------------------------------------------------------------------
folder=$(mktemp -d "${TMPDIR:-/tmp}/helvane-run.XXXXXX")
program=""
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT

if [ -z "$picture" ]; then
  cp assets/logo.bmp "$folder/logo.bmp"
  say "the picture: our logo (assets/logo.bmp)"
elif verdict=$("$bin/bmpcheck" "$picture" 2>&1); then
  cp "$picture" "$folder/logo.bmp"
  say "the picture: $picture, a BMP the program reads as it is ($verdict)"
else
  case "$(head -c 2 "$picture")" in
  BM) say "$picture is a BMP the program refuses: ${verdict:-no reason given}" ;;
  *) say "$picture is not a BMP" ;;
  esac
  # 24 bits, no alpha, fitted into 256 x 256 (a size every OpenGL takes) on white.
  convert=(convert "${picture}[0]" -auto-orient -background white -alpha remove -alpha off
    -resize 256x256 -gravity center -extent 256x256 -type truecolor "BMP3:$folder/logo.bmp")
  say "converting it to a 24-bit BMP with:"
  echo "    ${convert[*]}"
  "${convert[@]}" || fail "ImageMagick could not read $picture"
  "$bin/bmpcheck" "$folder/logo.bmp" >/dev/null || fail "the converted picture is still refused"
fi

# --- with a display: the window, until the user closes it ----------------------------------
if [ "$mode" = window ]; then
  say "starting the program; close its window to end it"
  set +e
  (cd "$folder" && "$bin/helvane")
  code=$?
  set -e
  say "the program ended with exit code $code"
  exit "$code"
fi

# --- without a display: a virtual one, and pictures of the window ---------------------------
out=$root/out
mkdir -p "$out"
shots=$folder/shots
mkdir -p "$shots"
# Finding the window, telling a running program from an ended one, focus: the test harness's.
# shellcheck source=tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"

# The cube turns half a degree per frame at hundreds of frames a second, far more than
# pictures taken one after another could follow. So the program runs in short steps of
# about eight frames (four degrees), timed by frame_rate's figure for this display, and is
# stopped while each picture is taken: the animation shows every step of the turn, slower
# than it really is.
say "measuring how fast the program draws on it (frame_rate 1)"
rate=$(cd "$folder" && "$bin/frame_rate" 1 2>/dev/null | sed -n 's/.* = \([0-9.]*\) frames per second.*/\1/p')
step=$(awk -v rate="${rate:-0}" 'BEGIN { s = rate > 0 ? 8 / rate : 0.02; printf "%.4f", s < 0.002 ? 0.002 : s }')
say "it draws ${rate:-an unknown number of} frames a second here: pictures will be $step s of turning apart"
say "starting the program on $DISPLAY"
(cd "$folder" && exec "$bin/helvane") >"$out/helvane.log" 2>&1 &
program=$!
pid=$program  # the harness's name for the program it watches

if ! window=$(wait_window Helvane "$(scaled 20)"); then
  sed 's/^/    /' "$out/helvane.log" >&2
  fail "the program showed no window (its output is above and in out/helvane.log)"
fi
sleep 1  # the first frames

# read -t on a pipe nobody writes to: a short wait without starting a process each time.
mkfifo "$folder/never"
exec 9<>"$folder/never"
frames=48
say "recording $frames pictures of the window"
# The first few steps are uneven while the display catches up: six more, then those dropped.
for i in $(seq -w 1 $((frames + 6))); do
  kill -STOP "$program" 2>/dev/null || fail "the program ended while it was recorded (see out/helvane.log)"
  xwd -id "$window" -silent >"$shots/$i.xwd" || { kill -CONT "$program"; fail "the window went away"; }
  kill -CONT "$program"
  read -r -t "$step" -u 9 || true
done
exec 9<&-
rm -f "$shots"/0[1-6].xwd
convert "$shots/$(printf '%02d' $((frames / 2))).xwd" "$out/helvane.png"
convert -delay 4 -loop 0 "$shots"/*.xwd -layers Optimize "$out/helvane.gif"

# Alt+F4, as a user closes the window.
say "closing the window with Alt+F4"
focus "$window" || true
xdotool key alt+F4 >/dev/null 2>&1 || true
if ! wait_exit "$(scaled 10)"; then
  fail "the program did not end within $(scaled 10) s of Alt+F4"
fi
code=$exit_code
program=""
if [ -s "$out/helvane.log" ]; then
  say "the program said:"
  sed 's/^/    /' "$out/helvane.log"
fi
say "pictures of the window: $out/helvane.png and $out/helvane.gif (the turning cube)"
say "the program ended with exit code $code"
exit "$code"
