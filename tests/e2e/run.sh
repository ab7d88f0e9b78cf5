#!/usr/bin/env bash
# End-to-end cases: the program started as a user would, in a fresh folder, on the X display
# in $DISPLAY, looked at by screenshot and closed. The helpers and the case runner are in
# tests/e2e/lib.sh; every case_<name> function below is a case (and a CTest test, e2e_<name>).
# Usage: tests/e2e/run.sh PROGRAM CASE     one case in this process (what CTest runs)
#        tests/e2e/run.sh PROGRAM [CASE...]  several (default: all), one process each, and a
#                                           last line "e2e: N passed, M failed"
#        tests/e2e/run.sh --list            the cases
# PROGRAM is build/linux-asan/bin/helvane, or a .exe, run with wine. Screenshots go to
# build/e2e-shots/<build>/<case>/. Without $DISPLAY the cases get a private Xvfb; without
# Xvfb either, they are skipped (exit code 77). HELVANE_TIME_SCALE=N makes every wait N times
# longer.
set -uo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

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

# Keys and clicks reach the program's window procedure (the Linux layer logs each one it hands
# over; under wine, wine's message trace shows them), and the picture goes on as before.
case_input_changes_nothing() {
  local E2E_WINEDEBUG=-all,err+all,+message
  start_program with_logo && main_window || return 1
  wait_shows "$window" input-before shows_logo || return 1
  focus "$window"
  xdotool key Escape a q x Left Right Up Down Escape || { reason="xdotool could not press the keys"; return 1; }
  xdotool mousemove --window "$window" 320 240 mousemove --window "$window" 100 100 \
    click 1 mousemove --window "$window" 400 300 click 3 || { reason="xdotool could not move or click"; return 1; }
  # Virtual keys: Escape 27, A 65, Q 81, X 88, Left 37, Up 38, Right 39, Down 40. A move
  # followed by another move may reach the program as one; a move followed by a click may not.
  wait_input_seen "WM_KEYDOWN 27" "WM_KEYUP 27" "WM_KEYDOWN 65" "WM_KEYDOWN 81" "WM_KEYDOWN 88" \
    "WM_KEYDOWN 37" "WM_KEYDOWN 39" "WM_KEYDOWN 38" "WM_KEYDOWN 40" "WM_KEYUP 40" \
    "WM_MOUSEMOVE 100 100" "WM_LBUTTONDOWN 100 100" "WM_LBUTTONUP 100 100" \
    "WM_MOUSEMOVE 400 300" "WM_RBUTTONDOWN 400 300" "WM_RBUTTONUP 400 300" || return 1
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

# Sourced (by the Wayland cases, tests/e2e/wayland.sh), the script only defines its cases.
[ "${BASH_SOURCE[0]}" != "$0" ] || run_case_script case -- "$@"
