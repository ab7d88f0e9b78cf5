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

# Each job is a file of scripts/run/: the packages, the display, the build, the picture, the
# loop's announcement and end, the program in its window or pictured on the virtual display.
# shellcheck source=scripts/run/packages.sh
source "$root/scripts/run/packages.sh"
# shellcheck source=scripts/run/display.sh
source "$root/scripts/run/display.sh"
# shellcheck source=scripts/run/build.sh
source "$root/scripts/run/build.sh"
# shellcheck source=scripts/run/picture.sh
source "$root/scripts/run/picture.sh"
# shellcheck source=scripts/run/loop.sh
source "$root/scripts/run/loop.sh"
# shellcheck source=scripts/run/program.sh
source "$root/scripts/run/program.sh"

check_packages
if on_virtual_display; then
  mode=virtual  # this script again, on the virtual display scripts/with-xvfb.sh made
  unset WAYLAND_DISPLAY
elif display_reachable; then
  mode=window
else
  restart_on_virtual_display "${loop_options[@]}" ${picture:+"$picture"}
fi

build_programs
bin=$root/$release_build/bin

folder=$(mktemp -d "${TMPDIR:-/tmp}/helvane-run.XXXXXX")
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

prepare_picture "$bin/bmpcheck" "$picture" "$folder/logo.bmp"

# The loop: the program's frames, drawn and encoded beside the program.
out=${HELVANE_OUT:-$root/out}
mkdir -p "$out"
announce_loop "$bin/loop_frames" "$out" "${loop_options[*]}"
# Niced: the window comes first, the loop takes what the program leaves of the machine. It
# names the files it saved on stdout.
setsid nice -n 10 scripts/save-loop.sh "${loop_options[@]}" "$bin/loop_frames" "$folder/logo.bmp" "$out/helvane" \
  >"$folder/loop.files" 2>"$folder/loop.log" &
loop=$!

code=0
if [ "$mode" = window ]; then
  show_window "$bin/helvane" "$folder" || code=$?
else
  picture_window "$bin/helvane" "$folder" "$out" || code=$?
fi
finish_loop "$folder/loop.log" "$folder/loop.files" || exit 1
exit "$code"
