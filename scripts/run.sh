#!/usr/bin/env bash
# Builds the program and shows it with our logo, or with PICTURE on the cube.
# Usage: scripts/run.sh [--shape 4:3|square|vertical] [--background black|transparent]
#                       [--rate 60|30] [PICTURE]
#        scripts/run.sh --web [PICTURE]   (the page in a browser: scripts/run-web.sh)
#   With a display: the program's window, until you close it.
#   Without one (DISPLAY unset or unreachable): the program runs a few seconds on a virtual
#   display; what its window shows is saved as out/helvane.png.
#   Both ways it also saves the cube turning as a seamless loop of the program's own frames,
#   drawn without a display while the program runs: out/helvane.mp4 and out/helvane.gif.
#   --shape: 4:3 (640x480, the default), square (1080x1080), vertical (1080x1920);
#   --background transparent: out/helvane.webm (VP9 with alpha) and out/helvane.apng instead,
#   no GIF (its pixels are there or not: the cube's edge would be ragged); --rate 30: the same
#   frames at half speed (24 s). scripts/save-loop.sh says more.
#   HELVANE_OUT=DIR puts those files in DIR instead of out/.
# PICTURE may be anything ImageMagick reads; what the program cannot read is converted to a
# 24-bit BMP first. The program runs in a fresh folder where the picture is logo.bmp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

say() { echo "run: $*"; }
fail() { echo "run: $*" >&2; exit 1; }

case "${1:-}" in
-h | --help) sed -n '2,19s/^# \{0,1\}//p' "$0"; exit 0 ;;
--web) shift; exec "$(dirname "$0")/run-web.sh" "$@" ;;
esac
usage() {
  echo "usage: scripts/run.sh [--shape 4:3|square|vertical] [--background black|transparent] [--rate 60|30]" \
    "[PICTURE]" >&2
  exit 2
}
# The loop's options, handed to scripts/save-loop.sh as they are.
loop_options=()
while [ $# -gt 0 ]; do
  case $1 in
  --shape) [[ ${2:-} =~ ^(4:3|square|vertical)$ ]] || usage; loop_options+=("$1" "$2"); shift 2 ;;
  --background) [[ ${2:-} =~ ^(black|transparent)$ ]] || usage; loop_options+=("$1" "$2"); shift 2 ;;
  --rate) [[ ${2:-} =~ ^(60|30)$ ]] || usage; loop_options+=("$1" "$2"); shift 2 ;;
  -*) usage ;;
  *) break ;;
  esac
done
[ $# -le 1 ] || usage
picture=""
if [ $# -eq 1 ]; then
  [ -f "$1" ] || fail "no picture at $1"
  picture=$(realpath "$1")
fi
# A folder given for the files is the user's, from where they ran this.
if [ -n "${HELVANE_OUT:-}" ]; then
  HELVANE_OUT=$(realpath -m -- "$HELVANE_OUT")
  export HELVANE_OUT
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
  HELVANE_RUN_ON_XVFB=1 exec "$root/scripts/with-xvfb.sh" "$root/scripts/run.sh" "${loop_options[@]}" ${picture:+"$picture"}
fi

# --- the build ---------------------------------------------------------------------------
build=build/linux-release
log=$build/run-build.log
say "building the program, bmpcheck, frame_rate and loop_frames in $build (the first build takes a few minutes)"
mkdir -p "$build"
# The user's build leaves the tests out: it needs no test framework.
if ! cmake --preset linux-release -DHELVANE_TESTS=OFF >"$log" 2>&1; then
  cat "$log" >&2
  fail "configuring failed (above)"
fi
set +e
cmake --build --preset linux-release -j"$(nproc)" --target helvane bmpcheck frame_rate loop_frames 2>&1 |
  tee -a "$log" |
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
loop=""
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  # The loop runs in a process group of its own: the tool, ffmpeg and the script between them.
  [ -n "$loop" ] && kill -- "-$loop" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
# Ctrl+C ends the program (it ends on SIGINT itself) and then this script, with the loop.
trap 'exit 130' INT
trap 'exit 143' TERM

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

# --- the loop: the program's frames, drawn and encoded beside the program ------------------
out=${HELVANE_OUT:-$root/out}
mkdir -p "$out"
[[ $("$bin/loop_frames" --facts) =~ ^first=([0-9]+)\ frames=([0-9]+) ]] || fail "loop_frames states no loop"
say "saving the loop (the program's frames ${BASH_REMATCH[1]} to $((BASH_REMATCH[1] + BASH_REMATCH[2] - 1))," \
  "drawn without a display${loop_options[*]:+, ${loop_options[*]}}) in $out, while the program runs"
# Niced: the window comes first, the loop takes what the program leaves of the machine. It
# names the files it saved on stdout.
setsid nice -n 10 scripts/save-loop.sh "${loop_options[@]}" "$bin/loop_frames" "$folder/logo.bmp" "$out/helvane" \
  >"$folder/loop.files" 2>"$folder/loop.log" &
loop=$!

# finish_loop: waits for the loop; says where it is, or why it is not there (then returns 1).
finish_loop() {
  if kill -0 "$loop" 2>/dev/null; then say "waiting for the loop to be saved"; fi
  local saved=0
  wait "$loop" || saved=$?
  loop=""
  if [ "$saved" -ne 0 ]; then
    sed 's/^/    /' "$folder/loop.log" >&2
    echo "run: saving the loop failed (above)" >&2
    return 1
  fi
  local file
  while read -r file; do say "the loop: $file ($(du -h "$file" | cut -f1))"; done <"$folder/loop.files"
}

# --- with a display: the window, until the user closes it ----------------------------------
if [ "$mode" = window ]; then
  say "starting the program; close its window to end it"
  set +e
  (cd "$folder" && "$bin/helvane")
  code=$?
  set -e
  say "the program ended with exit code $code"
  finish_loop || exit 1
  exit "$code"
fi

# --- without a display: a virtual one, and a picture of the window --------------------------
# Finding the window, telling a running program from an ended one, focus; its windows are X
# windows.
# shellcheck source=scripts/x-windows.sh
source "$root/scripts/x-windows.sh"
find_windows() { find_x_windows "$1"; }

say "starting the program on $DISPLAY"
(cd "$folder" && exec "$bin/helvane") >"$out/helvane.log" 2>&1 &
program=$!
pid=$program  # the harness's name for the program it watches

if ! window=$(wait_window Helvane "$(scaled 20)"); then
  sed 's/^/    /' "$out/helvane.log" >&2
  fail "the program showed no window (its output is above and in $out/helvane.log)"
fi
sleep 1  # the first frames
# Held still while the picture is taken, so that it shows one whole frame.
kill -STOP "$program" 2>/dev/null || fail "the program ended before its window was pictured (see $out/helvane.log)"
xwd -id "$window" -silent >"$folder/window.xwd" || { kill -CONT "$program"; fail "the window went away"; }
kill -CONT "$program"
convert "$folder/window.xwd" "$out/helvane.png"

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
say "a picture of the window: $out/helvane.png"
say "the program ended with exit code $code"
finish_loop || exit 1
exit "$code"
