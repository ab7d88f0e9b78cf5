#!/usr/bin/env bash
# The program on X11 and on Wayland side by side, in one run: frame_rate on an X display and,
# on the same display, as a native Wayland client of a weston shown there (its X11 backend,
# the kiosk shell at the window's size: the end-to-end cases' weston), in turns, ROUNDS
# times. Prints each run, then the medians and the Wayland / X11 ratios of
#   frames a second   frame_rate over SECONDS (default 5)
#   start time        a whole run of frame_rate that draws for 0.01 s: start, window, context,
#                     logo, a few frames, and the end
# Usage: bench/displays.sh [FRAME_RATE [ROUNDS [SECONDS]]]
#        (default build/linux-release/bin/frame_rate, 3 rounds; without $DISPLAY, its own Xvfb)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi
frame_rate=$(realpath "${1:-$root/build/linux-release/bin/frame_rate}") || exit 2
rounds=${2:-3}
seconds=${3:-5}
# The harness's weston (start_weston, program_env) and its waits.
e2e_display=weston
# shellcheck source=tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
trap stop_weston EXIT
start_weston kiosk 640 480 || { echo "displays: $reason" >&2; exit 1; }
cd "$root/assets" || exit 2

# run DISPLAY_NAME SECONDS: one frame_rate run on X11 or Wayland; prints "FPS MILLISECONDS".
run() {
  local environment=(-u WAYLAND_DISPLAY) started output
  [ "$1" = wayland ] && environment=("${program_env[@]}")
  started=$(date +%s%N)
  output=$(env "${environment[@]}" "$frame_rate" "$2" 2>&1) || { echo "displays: $1: $output" >&2; return 1; }
  local took=$((($(date +%s%N) - started) / 1000000))
  [[ $output =~ =\ ([0-9.]+)\ frames\ per\ second ]] || { echo "displays: $1: $output" >&2; return 1; }
  echo "${BASH_REMATCH[1]} $took"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A fps starts
echo "displays: $frame_rate, $rounds rounds of $seconds s, X11 on $DISPLAY, Wayland on weston (kiosk, 640 x 480)"
for round in $(seq "$rounds"); do
  for display in x11 wayland; do
    read -r rate _ < <(run "$display" "$seconds") || exit 1
    read -r _ took < <(run "$display" 0.01) || exit 1
    fps[$display]+="$rate "
    starts[$display]+="$took "
    printf '  round %d  %-7s  %8.1f frames a second  start time %5d ms\n' "$round" "$display" "$rate" "$took"
  done
done
# figure NAME ARRAY UNIT: the medians on both and the ratio.
figure() {
  local -n runs=$2
  local x11 wayland
  x11=$(tr ' ' '\n' <<<"${runs[x11]}" | grep . | median)
  wayland=$(tr ' ' '\n' <<<"${runs[wayland]}" | grep . | median)
  printf '  %-18s X11 %s%s, Wayland %s%s, Wayland / X11 %s\n' "$1" "$x11" "$3" "$wayland" "$3" \
    "$(awk -v a="$wayland" -v b="$x11" 'BEGIN {printf "%.2f", a / b}')"
}
echo "medians:"
figure "frames a second" fps ""
figure "start time" starts " ms"
