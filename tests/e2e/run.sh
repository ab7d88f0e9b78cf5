#!/usr/bin/env bash
# End-to-end cases: the program started as a user would, in a fresh folder, on the X display
# in $DISPLAY, looked at by screenshot and closed. The helpers are in tests/e2e/lib.sh.
# Usage: tests/e2e/run.sh PROGRAM CASE     one case in this process (what CTest runs)
#        tests/e2e/run.sh PROGRAM [CASE...]  several (default: all), one process each, and a
#                                           last line "e2e: N passed, M failed"
# PROGRAM is build/linux-asan/bin/helvane, or a .exe, run with wine. Screenshots go to
# build/e2e-shots/<build>/<case>/. Without $DISPLAY the cases get a private Xvfb; without
# Xvfb either, they are skipped (exit code 77).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [CASE...]" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  if command -v Xvfb >/dev/null; then
    exec "$here/../../scripts/with-xvfb.sh" "$0" "$@"
  fi
  echo "SKIP e2e ${*:2}: no DISPLAY and no Xvfb to make one"
  exit 77
fi

# --- the cases ---------------------------------------------------------------------------

case_logo() {
  start_program with_logo && main_window || return 1
  wait_shows "$window" logo shows_logo || return 1
  wait_turning "$window" logo && shows_logo logo-later || return 1
  close_with_alt_f4 "$window"
}

case_no_logo() {
  start_program without_logo && main_window || return 1
  # The frame loop starts after the logo is loaded and a box would hold it, so a drawn cube
  # with no box on the screen means no box was shown.
  wait_shows "$window" no-logo shows_white_cube || return 1
  ! find_window Error >/dev/null || { reason="an Error box appeared"; return 1; }
  wait_turning "$window" no-logo || return 1
  close_with_alt_f4 "$window"
}

# error_box_then_white_cube SETUP SHOT [BY_ITSELF]: the Error box, Enter, then the white
# cube. Without a window manager nobody hands out the focus, so the test gives it to the
# box; with BY_ITSELF (under a window manager) the box must come up with it, as a user sees.
error_box_then_white_cube() {
  start_program "$1" || return 1
  local box
  box=$(wait_window Error "$start_seconds") || { reason="no Error box within $start_seconds s"; return 1; }
  sleep 0.3  # drawn, for the screenshot
  shoot "$box" "$2-box"
  if [ -n "${3:-}" ]; then
    has_focus "$box" || { reason="the Error box did not get the keyboard focus"; return 1; }
  else
    focus "$box"
  fi
  xdotool key Return
  wait_gone Error || { reason="Enter did not close the Error box"; return 1; }
  main_window && wait_shows "$window" "$2" shows_white_cube || return 1
  close_with_alt_f4 "$window"
}

case_empty_logo() { error_box_then_white_cube with_empty_logo empty-logo; }
case_text_logo() { error_box_then_white_cube with_text_logo text-logo; }
case_error_box_under_window_manager() {
  start_openbox && error_box_then_white_cube with_text_logo wm-text-logo by-itself
}

case_input_changes_nothing() {
  start_program with_logo && main_window || return 1
  wait_shows "$window" input-before shows_logo || return 1
  focus "$window"
  xdotool key Escape a q x Left Right Up Down Escape
  xdotool mousemove --window "$window" 320 240 mousemove --window "$window" 100 100 \
    click 1 mousemove --window "$window" 400 300 click 3
  # The loop takes one message a frame; under emulation the last ones arrive a second later.
  sleep 2
  running || { reason="the program ended after key presses and clicks"; return 1; }
  main_window && shoot "$window" input-after && shows_logo input-after || return 1
  wait_turning "$window" input-after || return 1
  close_with_alt_f4 "$window"
}

case_alt_f4() {
  start_program with_logo && main_window && wait_shows "$window" alt-f4 shows_logo || return 1
  close_with_alt_f4 "$window"
}

case_window_manager_close() {
  start_openbox || return 1
  start_program with_logo && main_window && wait_shows "$window" wm-close shows_logo || return 1
  close_by_window_manager "$window"
}

# --- runner ------------------------------------------------------------------------------

# Every case_<name> function above is a case (tests/e2e/CMakeLists.txt makes each a test).
mapfile -t cases < <(declare -F | awk '$3 ~ /^case_/ {sub(/^case_/, "", $3); print $3}')

# One case, in this process.
run_one() {
  local name=$2
  declare -F "case_$name" >/dev/null || { echo "e2e: no case $name; cases: ${cases[*]}" >&2; exit 2; }
  # shellcheck source=tests/e2e/lib.sh
  source "$here/lib.sh"
  e2e_init "$1" "$name"
  local started=$SECONDS
  if "case_$name"; then
    echo "PASS $name ($((SECONDS - started)) s; screenshots in $shots/)"
    exit 0
  fi
  echo "FAIL $name: ${reason:-see above} (screenshots in $shots/)"
  if [ -n "$workdir" ] && [ -s "$workdir/output.log" ]; then
    tail -n 5 "$workdir/output.log" | sed 's/^/    program: /'
  fi
  # What was on the screen and what still ran, for a case that waited in vain.
  echo "    windows: $(window_names | tr '\n' ' ')"
  echo "    program running: $(running && echo yes || echo no)"
  exit 1
}

if [ $# -eq 2 ]; then
  run_one "$1" "$2"
fi

program=$1
shift
[ $# -gt 0 ] || set -- "${cases[@]}"
echo "e2e: $program on $DISPLAY"
passed=0
failed=0
for name in "$@"; do
  if "$0" "$program" "$name"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
