#!/usr/bin/env bash
# End-to-end tests: starts the program as a user would, in a fresh folder, on the X display
# in $DISPLAY, looks at its window and closes it.
# Usage: tests/e2e/run.sh PROGRAM   (build/linux-asan/bin/helvane, or a .exe, run with wine)
# Screenshots go to build/e2e-shots/<build>/; the last line is "e2e: N passed, M failed".
# E2E_CASES="logo alt_f4" runs only the cases named.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/e2e"
[ $# -eq 1 ] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "e2e: no DISPLAY (run under scripts/with-xvfb.sh)" >&2; exit 2; }
program=$(realpath "$1") || exit 2
[ -f "$program" ] || { echo "e2e: no program at $1" >&2; exit 2; }
logo="$root/assets/logo.bmp"
build=$(basename "$(dirname "$(dirname "$program")")")
shots="$root/build/e2e-shots/$build"
mkdir -p "$shots" && rm -f "$shots"/*.png "$shots"/*.ppm
python=/usr/bin/python3
[ -x "$python" ] || python=python3

case "$program" in
*.exe)
  launcher=(wine)
  # Under emulation the loop draws some 18 frames a second, fewer on a busy machine, and takes
  # one message per frame, so a close waits behind the messages queued before it.
  close_seconds=10
  export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
  # One server kept for the run makes each start take a fraction of a second; it leaves by
  # itself 30 s after the last program. A server already running (exit code 2) is reused.
  wineserver -p30 >/dev/null 2>&1
  ;;
*)
  launcher=()
  close_seconds=6
  # D-Bus, reached through SDL, keeps allocations to the end; LeakSanitizer would make that
  # exit code 1. The program's own memory is checked by the unit tests.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
  ;;
esac

pid=""
workdir=""
reason=""

# --- the program -------------------------------------------------------------------------

# start_program SETUP: a fresh folder, prepared by SETUP (a function), then the program in it.
start_program() {
  workdir=$(mktemp -d)
  (cd "$workdir" && "$1")
  cd "$workdir" || return 1
  "${launcher[@]}" "$program" >"$workdir/output.log" 2>&1 &
  pid=$!
  cd "$root" || return 1
}

with_logo() { cp "$logo" logo.bmp; }
without_logo() { :; }
with_empty_logo() { : >logo.bmp; }
with_text_logo() { printf 'This is not a picture.\nJust some text.\n' >logo.bmp; }

# An ended child stays a zombie until waited for, and kill -0 still finds a zombie.
running() { [ -n "$pid" ] && [ -e "/proc/$pid" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$pid/stat" 2>/dev/null; }

# wait_exit SECONDS: the program's exit code once it has ended, or fails if it hasn't by then.
wait_exit() {
  local tries=$(($1 * 10))
  while running && [ $tries -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  running && return 1
  wait "$pid"
  exit_code=$?
  pid=""
  return 0
}

stop_program() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait_exit 3 || { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
    pid=""
  fi
  [ -n "$workdir" ] && rm -rf "$workdir"
  workdir=""
}

# --- windows and screenshots -------------------------------------------------------------

# find_window NAME: the first viewable window with exactly that name. (xdotool does not match
# the name of the SDL message box, so names come from xwininfo.)
find_window() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk -v n="\"$1\":" '$2 == n {print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# wait_window NAME SECONDS: prints the window's id once it is shown.
wait_window() {
  local tries=$(($2 * 4))
  while [ $tries -gt 0 ]; do
    find_window "$1" && return 0
    running || return 1
    sleep 0.25
    tries=$((tries - 1))
  done
  return 1
}

# shoot WINDOW NAME: the window's picture as NAME.ppm in the shots folder (made PNG at the end).
shoot() {
  xwd -id "$1" -silent 2>/dev/null | convert xwd:- "$shots/$2.ppm" 2>/dev/null
}

# measure SHOT: fills `pixels` with how many pixels of SHOT are near each colour of the logo
# (red, yellow, blue, green) or near white (see pixels.py).
declare -A pixels
measure() {
  local field
  pixels=()
  for field in $("$python" "$here/pixels.py" colours "$shots/$1.ppm"); do
    pixels[${field%%=*}]=${field#*=}
  done
}
changed() { "$python" "$here/pixels.py" changed "$shots/$1.ppm" "$shots/$2.ppm"; }

# shows_logo SHOT: each of the logo's four colours covers a good part of the window.
shows_logo() {
  local name
  measure "$1"
  for name in red yellow blue green; do
    [ "${pixels[$name]:-0}" -ge 300 ] || { reason="$1: only ${pixels[$name]:-0} $name pixels, the logo is not shown"; return 1; }
  done
}

# shows_white_cube SHOT: a white cube and none of the logo's colours.
shows_white_cube() {
  measure "$1"
  local saturated=$((pixels[red] + pixels[yellow] + pixels[blue] + pixels[green]))
  [ "${pixels[white]}" -ge 5000 ] || { reason="$1: only ${pixels[white]} white pixels, no white cube"; return 1; }
  [ "$saturated" -le 20 ] || { reason="$1: $saturated pixels in the logo's colours on a cube that should be white"; return 1; }
}

# wait_turning WINDOW SHOT: another screenshot, taken until it differs from SHOT (the cube
# turns), within a few seconds.
wait_turning() {
  local tries=20
  while [ $tries -gt 0 ]; do
    sleep 0.25
    shoot "$1" "$2-later" || { reason="window gone"; return 1; }
    [ "$(changed "$2" "$2-later")" -ge 200 ] && return 0
    tries=$((tries - 1))
  done
  reason="the picture did not change in 5 s: the cube does not turn"
  return 1
}

# wait_shows WINDOW SHOT CHECK: screenshots until CHECK (shows_logo, shows_white_cube) passes
# on one, for up to 10 s. The first frames may not be on the screen yet, and where a box was,
# the window keeps the box's pixels until the next frame.
wait_shows() {
  local tries=40
  while [ $tries -gt 0 ]; do
    shoot "$1" "$2" || { reason="window gone"; return 1; }
    "$3" "$2" && return 0
    sleep 0.25
    tries=$((tries - 1))
  done
  reason="$reason (for 10 s)"
  return 1
}

# focus WINDOW: keyboard focus to WINDOW, so that xdotool's keys reach it as a user's would.
focus() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  xdotool windowfocus --sync "$1" >/dev/null 2>&1
}

# has_focus WINDOW: whether WINDOW gets the keyboard focus within 3 s.
has_focus() {
  local tries=12
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]; do
    sleep 0.25
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
  done
}

# main_window: the program's window, or fails the case.
main_window() {
  window=$(wait_window Helvane 20) && return 0
  if running; then
    reason="no window named Helvane within 20 s"
  else
    wait "$pid"
    reason="the program ended with exit code $? and no window"
    pid=""
  fi
  return 1
}

# close_with_alt_f4 WINDOW: Alt+F4 in the window; the program must end with 0.
close_with_alt_f4() {
  focus "$1"
  has_focus "$1" || { reason="the window did not get the keyboard focus"; return 1; }
  xdotool key alt+F4
  expect_exit_zero "Alt+F4"
}

expect_exit_zero() {
  if ! wait_exit "$close_seconds"; then
    [ -n "${window:-}" ] && shoot "$window" "$case_name-not-closed"
    # Late or never: tells a slow loop from a close that was lost.
    if wait_exit 10; then
      reason="ended only $close_seconds to $((close_seconds + 10)) s after $1"
    else
      reason="still running $((close_seconds + 10)) s after $1"
    fi
    return 1
  fi
  [ "$exit_code" -eq 0 ] || { reason="exit code $exit_code after $1"; return 1; }
}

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
  box=$(wait_window Error 20) || { reason="no Error box within 20 s"; return 1; }
  sleep 0.3  # drawn, for the screenshot
  shoot "$box" "$2-box"
  if [ -n "${3:-}" ]; then
    has_focus "$box" || { reason="the Error box did not get the keyboard focus"; return 1; }
  else
    focus "$box"
  fi
  xdotool key Return
  local tries=20
  while find_window Error >/dev/null && [ $tries -gt 0 ]; do
    sleep 0.25
    tries=$((tries - 1))
  done
  ! find_window Error >/dev/null || { reason="Enter did not close the Error box"; return 1; }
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

openbox_pid=""
start_openbox() {
  openbox --sm-disable >/dev/null 2>&1 &
  openbox_pid=$!
  local tries=40
  until wmctrl -m >/dev/null 2>&1; do
    sleep 0.25
    tries=$((tries - 1))
    [ $tries -gt 0 ] || { reason="openbox did not start"; return 1; }
  done
}
stop_openbox() {
  [ -n "$openbox_pid" ] || return 0
  kill "$openbox_pid" 2>/dev/null
  wait "$openbox_pid" 2>/dev/null
  openbox_pid=""
}

case_window_manager_close() {
  start_openbox || return 1
  start_program with_logo && main_window && wait_shows "$window" wm-close shows_logo || return 1
  # What the title bar's close button does: WM_DELETE_WINDOW, sent by the window manager.
  wmctrl -F -c Helvane || { reason="wmctrl found no window Helvane"; return 1; }
  expect_exit_zero "the window manager's close"
}

# --- runner ------------------------------------------------------------------------------

passed=0
failed=0
run_case() {
  local name=$1
  case_name=${name//_/-}
  reason=""
  window=""
  local started=$SECONDS
  if "case_$name"; then
    echo "PASS $name ($((SECONDS - started)) s)"
    passed=$((passed + 1))
  else
    echo "FAIL $name: ${reason:-see above}"
    if [ -n "$workdir" ] && [ -s "$workdir/output.log" ]; then
      tail -n 5 "$workdir/output.log" | sed 's/^/    program: /'
    fi
    failed=$((failed + 1))
  fi
  stop_program
  stop_openbox
}

trap 'stop_program; stop_openbox' EXIT

echo "e2e: $program on $DISPLAY"
for name in ${E2E_CASES:-logo no_logo empty_logo text_logo error_box_under_window_manager input_changes_nothing alt_f4 window_manager_close}; do
  run_case "$name"
done
for ppm in "$shots"/*.ppm; do
  [ -e "$ppm" ] && convert "$ppm" "${ppm%.ppm}.png" && rm -f "$ppm"
done
echo "screenshots: $shots/"
ls "$shots"/*.png 2>/dev/null | sed 's/^/  /'
echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
