#!/usr/bin/env bash
# Soak and fault cases: the program run long, pushed around by a window manager and random
# input, closed at awkward moments and given logo files that are no pictures. Each case runs
# the real program (a .exe runs with wine) on the X display in $DISPLAY and stops by itself.
#
# Usage: tests/soak/cases.sh PROGRAM CASE
#   Prints PASS, FAIL (with why) or SKIP (with why) for the case; exit code 0, 1 or 77.
#   Without $DISPLAY the case gets a private Xvfb. Waits count seconds, not tries, and
#   HELVANE_TIME_SCALE=N makes each N times longer. tests/soak/cases.sh PROGRAM [CASE...] runs
#   several (default: all) and --list lists them, as tests/e2e/run.sh does: the runner is
#   tests/e2e/lib.sh's.
#
# The forms run by the test command are short. Longer ones, for a soak by hand:
#   SOAK_LONG=1             100 window cycles, a minute of random input, 200,000 frames
#   SOAK_CYCLES=N           resize, minimise, restore and maximise cycles (short: 10)
#   SOAK_INPUT_SECONDS=S    seconds of random keys, moves, clicks and wheel (short: 10)
#   SOAK_SEED=N             the random input's seed (printed, so a failure can be replayed)
#   SOAK_FRAMES=N SOAK_WARM=W   frames drawn by frame_soak and the frame from which its
#                           resident memory must not grow (short: 70000 and 50000; long:
#                           200000 and 50000); SOAK_ALLOWED_KB: growth let pass (32)
#
# Cases (CASE): the functions soak_<name> (CTest: soak_<name>, label soak) and
# faults_<name> (faults_<name>, label faults) below.
#   frames              frame_soak next to PROGRAM (native only): resident memory flat after
#                       warm-up, then the close ends the loop with 0
#   window_cycles       under openbox: resize, minimise, restore, maximise, unmaximise, over
#                       and over; the logo cube keeps turning; the close gives exit code 0
#   random_input        seeded random keys (no Alt: that opens the system menu), mouse moves,
#                       clicks with buttons 1 to 5 (4 and 5 are the wheel) into the window
#   close_right_away    the window manager's close as soon as the window is on the screen
#   error_box_close_main      the main window closed while the Error box is up (ignored, as
#                             Windows does for a disabled window, or the program ends)
#   error_box_wm_close        the window manager's close on the Error box itself
#   error_box_enter_then_close  Enter on the Error box, then the main window closed at once
#   two_programs_one_folder   two programs side by side in one folder, both with the logo
#   logo_folder, logo_unreadable, logo_dangling_symlink, logo_sparse_huge, logo_fifo
#                       a logo.bmp that is a folder, a file the user may not read, a link to
#                       nothing, 1 GiB of holes announcing 20000 x 20000 pixels (24 bits per
#                       pixel: too few bytes; with SOAK_LONG 8 bits: 1.2 GB decoded), a FIFO with no
#                       writer: a white cube, silently or after one Error box, then exit 0
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
source "$here/lib.sh"

long=${SOAK_LONG:-}

# --- long runs ---------------------------------------------------------------------------

soak_frames() {
  ! $on_wine || { reason="frame_soak reads /proc and is built natively only"; return 77; }
  local soak frames warm
  soak="$(dirname "$program")/frame_soak"
  [ -x "$soak" ] || { reason="no frame_soak beside $program"; return 1; }
  # The GL driver's buffers settle in steps up to frame 35,000 to 38,000 (1 to 1.5 MiB in
  # all); from 50,000 on nothing may grow.
  frames=${SOAK_FRAMES:-$([ -n "$long" ] && echo 200000 || echo 70000)}
  warm=${SOAK_WARM:-50000}
  # One page comes and goes between readings under ASan; a leak of 2 bytes a frame would
  # show as 40 kB over the 20,000 frames after warm-up.
  local allowed=${SOAK_ALLOWED_KB:-32}
  program=$soak
  workdir=$(mktemp -d)
  cp "$logo" "$workdir/logo.bmp"
  # ASan keeps freed blocks in quarantine (up to 256 MiB) before reusing them, which would
  # look like growth; without the quarantine only memory still held shows.
  (cd "$workdir" && ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=0 exec "$soak" "$frames" "$warm" "$allowed") |
    tee "$shots/frame_soak.log"
  local status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || { reason="frame_soak: $(grep FAIL "$shots/frame_soak.log" || echo "exit code $status")"; return 1; }
}

soak_window_cycles() {
  local cycles=${SOAK_CYCLES:-$([ -n "$long" ] && echo 100 || echo 10)}
  start_openbox || return 1
  start_program with_logo && main_window && wait_shows "$window" cycle-0 shows_logo || return 1
  local sizes=(320x240 800x600 200x150 1000x700 640x480) i started=$SECONDS
  for ((i = 1; i <= cycles; i++)); do
    local size=${sizes[$((i % ${#sizes[@]}))]}
    xdotool windowsize "$window" "${size%x*}" "${size#*x}" || { reason="cycle $i: resize failed"; return 1; }
    pace 0.1
    xdotool windowminimize "$window" || { reason="cycle $i: minimise failed"; return 1; }
    pace 0.1
    wmctrl -i -a "$window" || { reason="cycle $i: restore failed"; return 1; }
    pace 0.1
    wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz || { reason="cycle $i: maximise failed"; return 1; }
    pace 0.1
    wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz || { reason="cycle $i: unmaximise failed"; return 1; }
    running || { wait "$pid"; reason="the program ended with exit code $? in cycle $i"; pid=""; return 1; }
    if ((i % 10 == 0 || i == cycles)); then
      pace 0.2
      wait_shows "$window" "cycle-$i" shows_logo && wait_turning "$window" "cycle-$i" ||
        { reason="after cycle $i: $reason"; return 1; }
    fi
  done
  echo "window_cycles: $cycles cycles in $((SECONDS - started)) s"
  # Every cycle leaves size, position and paint messages; the loop takes one a frame, so
  # under emulation the close would wait behind them: let them drain first.
  pace 1
  close_by_window_manager "$window" && no_leftovers
}

soak_random_input() {
  local seconds=${SOAK_INPUT_SECONDS:-$([ -n "$long" ] && echo 60 || echo 10)}
  local seed=${SOAK_SEED:-$(((RANDOM << 15) | RANDOM))}
  echo "random_input: seed $seed, $seconds s"
  start_program with_logo && main_window && wait_shows "$window" input-0 shows_logo || return 1
  focus "$window"
  has_focus "$window" || { reason="the window did not get the keyboard focus"; return 1; }
  # Keys a user may hit; Alt and F10 are left out: they open the system menu, where the
  # next letter could pick Close.
  local keys=(a b c q w x z 1 2 0 space Return Escape Tab BackSpace Delete Insert Home End Prior Next
    Left Right Up Down F1 F2 F3 F4 F5 F11 F12 shift+a ctrl+c ctrl+q ctrl+w Shift_L Control_R)
  RANDOM=$seed
  # Events go out in batches of 25, one xdotool each, with a gap after every event: under
  # emulation the loop takes about one message a frame, so wine gets fewer a second.
  local gap=0.01 batch=25
  ! $on_wine || gap=0.25
  local events=0 checks=0 end=$((SECONDS + seconds)) next_check=$((SECONDS + 5)) width=640 height=480
  while [ $SECONDS -lt $end ]; do
    local chain=() j
    for ((j = 0; j < batch; j++)); do
      case $((RANDOM % 4)) in
      0) chain+=(key "${keys[$((RANDOM % ${#keys[@]}))]}") ;;
      1 | 2) chain+=(mousemove --window "$window" $((RANDOM % width)) $((RANDOM % height))) ;;
      3) chain+=(mousemove --window "$window" $((RANDOM % width)) $((RANDOM % height)) click $((RANDOM % 5 + 1))) ;;
      esac
      chain+=(sleep "$gap")
    done
    xdotool "${chain[@]}" || { reason="xdotool failed after $events events"; return 1; }
    events=$((events + batch))
    if [ $SECONDS -ge $next_check ]; then
      running || { wait "$pid"; reason="the program ended with exit code $? after $events events"; pid=""; return 1; }
      checks=$((checks + 1))
      wait_shows "$window" "input-$checks" shows_logo && wait_turning "$window" "input-$checks" ||
        { reason="after $events events: $reason"; return 1; }
      focus "$window"
      next_check=$((SECONDS + 10))
    fi
  done
  echo "random_input: $events events in $seconds s"
  # The loop takes one message a frame: under emulation the last events are still queued.
  pace 0.5
  running || { wait "$pid"; reason="the program ended with exit code $? after the input"; pid=""; return 1; }
  wait_shows "$window" input-end shows_logo && wait_turning "$window" input-end || return 1
  close_with_alt_f4 "$window" && no_leftovers
}

# --- close paths -------------------------------------------------------------------------

faults_close_right_away() {
  start_openbox || return 1
  start_program with_logo || return 1
  local deadline=$((SECONDS + start_seconds))
  until window=$(find_window Helvane); do
    running || { reason="the program ended before its window appeared"; return 1; }
    [ $SECONDS -lt $deadline ] || { reason="no window within $start_seconds s"; return 1; }
    sleep 0.05
  done
  close_by_window_manager "$window" && no_leftovers
}

# error_box_up: the program with a logo that is text, under openbox, until its Error box is
# on the screen; `box` and `window` are set.
error_box_up() {
  start_openbox || return 1
  start_program with_text_logo || return 1
  if ! box=$(wait_window Error "$start_seconds"); then
    if running; then
      reason="no Error box within $start_seconds s"
    else
      wait "$pid"
      reason="the program ended with exit code $? before any Error box"
      pid=""
    fi
    return 1
  fi
  window=$(find_window Helvane) || { reason="no main window under the Error box"; return 1; }
  sleep 0.3
  shoot "$box" "$case_name-box"
}

# The main window closed under the Error box. Windows ignores the close of a window that its
# modal box has disabled; a layer may instead end the program, at once or after the box. Any
# of these, but no crash, no hang, nothing left behind: a close the program ignored leaves
# it running, and a white cube, once the box has gone with Enter.
faults_error_box_close_main() {
  local box
  error_box_up || return 1
  wmctrl -i -c "$window" || { reason="wmctrl could not close the main window"; return 1; }
  if wait_exit "$close_seconds"; then
    echo "error_box_close_main: the program ended with the box"
  else
    box=$(find_window Error) || { reason="the box went, the program runs on: $(process_state)"; return 1; }
    focus "$box"
    xdotool key Return
    # Either the kept close ends it now, or the close was ignored and a white cube comes.
    local deadline=$((SECONDS + close_seconds))
    until ! running || { shoot "$window" after-box && shows_white_cube after-box; }; do
      [ $SECONDS -lt $deadline ] ||
        { reason="neither an end nor a white cube within $close_seconds s of Enter on the box"; return 1; }
      sleep 0.25
    done
    if wait_exit "$(scaled 5)"; then
      echo "error_box_close_main: the close was kept; the program ended after Enter on the box"
    else
      echo "error_box_close_main: the close was ignored under the box; the program runs on"
      wait_turning "$window" after-box || return 1
      close_by_window_manager "$window" || return 1
    fi
  fi
  [ "$exit_code" -eq 0 ] || { reason="exit code $exit_code after closing the main window under the Error box"; return 1; }
  no_leftovers
}

faults_error_box_wm_close() {
  local box
  error_box_up || return 1
  wmctrl -i -c "$box" || { reason="wmctrl could not close the Error box"; return 1; }
  wait_gone Error || { reason="the window manager's close did not close the Error box"; return 1; }
  wait_shows "$window" after-box shows_white_cube && wait_turning "$window" after-box || return 1
  close_by_window_manager "$window" && no_leftovers
}

faults_error_box_enter_then_close() {
  local box
  error_box_up || return 1
  focus "$box"
  xdotool key Return
  # The close as soon as the box is gone (before, the main window is disabled and a close
  # does nothing on Windows), without waiting for the first white frame.
  wait_gone Error || { reason="Enter did not close the Error box"; return 1; }
  wmctrl -i -c "$window" || { reason="wmctrl could not close the main window"; return 1; }
  expect_exit_zero "Enter on the Error box and the close" && no_leftovers
}

faults_two_programs_one_folder() {
  start_openbox || return 1
  start_program with_logo || return 1
  start_another_program output-2.log
  local pid2=$other_pid deadline=$((SECONDS + start_seconds)) windows=()
  until windows=($(find_windows Helvane)) && [ ${#windows[@]} -ge 2 ]; do
    [ $SECONDS -lt $deadline ] || { reason="${#windows[@]} of 2 windows within $start_seconds s"; kill "$pid2" 2>/dev/null; return 1; }
    sleep 0.25
  done
  # Both ask for the same place on the screen: the second goes beside the first, so that
  # each one's screenshot shows its own pixels.
  xdotool windowmove "${windows[1]}" 660 0
  local w n=0
  for w in "${windows[@]}"; do
    n=$((n + 1))
    wait_shows "$w" "program-$n" shows_logo && wait_turning "$w" "program-$n" ||
      { reason="program $n: $reason"; kill "$pid2" 2>/dev/null; return 1; }
  done
  # Each window closed by the window manager; both programs must end with 0.
  wmctrl -i -c "${windows[0]}" && wmctrl -i -c "${windows[1]}"
  expect_exit_zero "the close of both windows" || { kill "$pid2" 2>/dev/null; return 1; }
  pid=$pid2
  expect_exit_zero "the close of both windows (second program)" || return 1
  no_leftovers
}

# --- logos that are no pictures ----------------------------------------------------------

# bad_logo SETUP [SECONDS]: a white cube, with or without one Error box first, then exit 0.
bad_logo() {
  start_program "$1" || return 1
  white_cube_after_any_box "$case_name" "$(scaled "${2:-20}")" || return 1
  echo "$case_name: $([ -n "$box_seen" ] && echo "an Error box, then" || echo "no box,") a white cube"
  close_with_alt_f4 "$window" && no_leftovers
}

faults_logo_folder() { bad_logo with_logo_folder; }
faults_logo_dangling_symlink() { bad_logo with_dangling_logo; }
faults_logo_sparse_huge() { bad_logo with_sparse_huge_logo 90; }
faults_logo_unreadable() {
  user_without_rights || return
  bad_logo with_unreadable_logo
}
faults_logo_fifo() {
  ! $on_wine || { reason="Windows programs meet no FIFOs"; return 77; }
  bad_logo with_fifo_logo
}

run_case_script soak faults -- "$@"
