#!/usr/bin/env bash
# The harness's own cases: its waits, screenshots and input checks, on the real program, must
# fail where what they wait for never comes, and a screenshot must be of the window it names.
# A harness that passed on a timeout or shot another window would pass every case of
# tests/e2e/run.sh unseen. Every harness_<name> function below is a case (and a CTest test,
# e2e_harness_<name>, natively).
# Usage: as tests/e2e/run.sh: harness_cases.sh PROGRAM CASE | PROGRAM [CASE...] | --list
set -uo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

# must_fail WHAT WORDS COMMAND...: COMMAND must fail, with WORDS in its reason.
must_fail() {
  local what=$1 words=$2 said
  shift 2
  reason=""
  if "$@"; then
    reason="$what passed where it must fail"
    return 1
  fi
  said=$reason
  [[ $said == *"$words"* ]] || { reason="$what failed, but said \"$said\", not \"$words\""; return 1; }
  echo "  $what fails: ${said:-(no reason)}"
}

# A window that stays, a picture that never shows the logo, a key never pressed, a focus
# elsewhere, a cube that stopped: each wait gives up, saying why. The waits are short here, as
# each of them waits its whole time.
harness_waits_fail_when_nothing_comes() {
  start_program without_logo && main_window && wait_shows "$window" white-cube shows_white_cube || return 1
  frame_seconds=2 close_seconds=2
  must_fail "wait_shows of the logo on a white cube" "white-cube: only 0 red pixels, the logo is not shown (for 2 s)" \
    wait_shows "$window" white-cube shows_logo || return 1
  must_fail "wait_gone of a window on the screen" "" wait_gone Helvane || return 1
  focus "$window"
  has_focus "$window" || { reason="the window did not get the keyboard focus"; return 1; }
  xdotool key a || { reason="xdotool could not press a key"; return 1; }
  wait_input_seen "WM_KEYDOWN 65" || return 1
  must_fail "wait_input_seen of a key never pressed" "never got WM_KEYDOWN 250; it got: " \
    wait_input_seen "WM_KEYDOWN 65" "WM_KEYDOWN 250" || return 1
  focus "$(xwininfo -root | awk '/Window id:/ {print $4}')"
  must_fail "has_focus of a window without the focus" "" has_focus "$window" || return 1
  kill -STOP "$pid"
  shoot "$window" stopped &&
    must_fail "wait_turning of a stopped program" "the picture did not change in 2 s: the cube does not turn" \
      wait_turning "$window" stopped
  local failed=$?
  kill -CONT "$pid"
  [ $failed -eq 0 ] || return 1
  close_seconds=$(scaled 10)
  close_with_alt_f4 "$window"
}

# Two programs side by side, one with the logo, one with a white cube: each screenshot is its
# window's, at the window's size.
first_pid=""
first_folder=""
stop_first_program() {
  [ -n "$first_pid" ] && kill "$first_pid" 2>/dev/null && wait "$first_pid" 2>/dev/null
  [ -n "$first_folder" ] && rm -rf "$first_folder"
  first_pid="" first_folder=""
}
e2e_cleanup_steps+=(stop_first_program)

harness_screenshots_are_the_windows() {
  start_program with_logo && main_window || return 1
  local logo_window=$window
  first_pid=$pid first_folder=$workdir
  start_program without_logo || return 1
  local windows=() deadline=$((SECONDS + start_seconds))
  until mapfile -t windows < <(find_windows Helvane) && [ ${#windows[@]} -ge 2 ]; do
    [ $SECONDS -lt $deadline ] || { reason="${#windows[@]} of 2 windows within $start_seconds s"; return 1; }
    sleep 0.25
  done
  local white_window=${windows[0]}
  [ "$white_window" != "$logo_window" ] || white_window=${windows[1]}
  # Both ask for the same place on the screen: the second goes beside the first, on the screen.
  xdotool windowmove "$white_window" 640 0
  wait_shows "$logo_window" logo shows_logo && wait_shows "$white_window" white-cube shows_white_cube || return 1
  local shot size
  for shot in logo white-cube; do
    size=$(identify -format '%wx%h' "$shots/$shot.ppm" 2>&1)
    [ "$size" = 640x480 ] || { reason="the screenshot $shot is $size, not the window's 640x480"; return 1; }
  done
  close_with_alt_f4 "$white_window" || return 1
  window=$logo_window pid=$first_pid workdir=$first_folder
  first_pid="" first_folder=""
  close_with_alt_f4 "$window"
}

run_case_script harness -- "$@"
