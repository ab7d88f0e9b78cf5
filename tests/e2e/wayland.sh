#!/usr/bin/env bash
# End-to-end cases on Wayland: the program started as a native Wayland client of a weston of
# each case's own (tests/e2e/display_weston.sh), looked at by weston's screenshots and closed as a
# user closes it. Every wayland_<name> function below is a case (and a CTest test,
# e2e_wayland_<name>); most are the X11 cases of tests/e2e/run.sh, run as they are.
# Usage: as tests/e2e/run.sh: wayland.sh PROGRAM CASE | PROGRAM [CASE...] | --list
# weston runs as a window on the X display in $DISPLAY (a private Xvfb without one). Without
# weston the cases are skipped (exit code 77); under CI=true they fail.
# weston_window, weston_runtime, weston_socket: set by the display file lib.sh sources by name.
# shellcheck disable=SC2154
set -uo pipefail
here=$(dirname "$0")
# The X11 cases (sourced, run.sh only defines them), on the display that points them at weston.
e2e_display=weston
# shellcheck source=tests/e2e/run.sh
source "$here/run.sh"
[ "${CI:-}" = true ] && skips_fail=true
e2e_shots_prefix=wayland-

# --- the X11 cases that mean the same here -----------------------------------------------
# Under the kiosk shell at the window's own size the one window fills weston's output: weston's
# X window is the program's window, pixel for pixel, and weston gives the newest window the
# keyboard, so the Error box has it by itself. (The cases with openbox have their Wayland
# forms below: the close button, the box that comes up with the focus.)
wayland_logo() { start_weston kiosk 640 480 && case_logo; }
wayland_no_logo() { start_weston kiosk 640 480 && case_no_logo; }
wayland_empty_logo() { start_weston kiosk 640 480 && case_empty_logo; }
wayland_input_changes_nothing() { start_weston kiosk 640 480 && case_input_changes_nothing; }
wayland_alt_f4() { start_weston kiosk 640 480 && case_alt_f4; }

# --- Wayland's own -----------------------------------------------------------------------

# box_process: the pid of the process that shows the Error box, or fails.
box_process() {
  local box_pid
  box_pid=$(view_of Error | cut -d'|' -f2)
  [ -n "$box_pid" ] || { reason="no Error box on weston"; return 1; }
  echo "$box_pid"
}

# error_box_on_wayland TOOL SHOT: the box is the program's, shown by TOOL, says exactly the
# program's text under the caption "Error", comes up with the keyboard (Enter closes it, no
# focus given) and carries the error icon: red in the box, where the information icon has
# none. Then the white cube.
error_box_on_wayland() {
  start_program with_text_logo || return 1
  wait_window Error "$start_seconds" >/dev/null || { reason="no Error box within $start_seconds s"; return 1; }
  local box_pid arguments
  box_pid=$(box_process) || return 1
  [ "$(awk '{print $4}' "/proc/$box_pid/stat" 2>/dev/null)" = "$pid" ] ||
    { reason="the Error box (process $box_pid) is not the program's"; return 1; }
  [ "$(cat "/proc/$box_pid/comm" 2>/dev/null)" = "$1" ] ||
    { reason="the Error box is $(cat "/proc/$box_pid/comm" 2>/dev/null)'s, not $1's"; return 1; }
  arguments=$(tr '\0' '\n' <"/proc/$box_pid/cmdline")
  if ! grep -qxF -- "--text=Unknown DIB file format." <<<"$arguments" || ! grep -qxF -- "--title=Error" <<<"$arguments"; then
    reason="the box does not say exactly the program's text under \"Error\": $(paste -sd' ' <<<"$arguments")"
    return 1
  fi
  sleep 0.3  # drawn, for the screenshot
  local x1 y1 x2 y2
  read -r x1 y1 x2 y2 < <(view_of Error | cut -d'|' -f3)
  shoot "$weston_window" "$2-box" || return 1
  convert "$shots/$2-box.ppm" -crop "$((x2 - x1))x$((y2 - y1))+$x1+$y1" +repage "$shots/$2-box-only.ppm" &&
    shows_error_icon "$2-box-only" || return 1
  focus "$weston_window"
  xdotool key Return
  wait_gone Error || { reason="Enter did not close the Error box"; return 1; }
  main_window && wait_shows "$window" "$2" shows_white_cube || return 1
  close_with_alt_f4 "$window"
}

# zenity, the desktop's (GNOME's) own, where it is installed.
wayland_text_logo() { start_weston kiosk 640 480 && error_box_on_wayland zenity text-logo; }

# yad where zenity is not: the only tool on the program's PATH.
wayland_text_logo_with_yad() {
  start_weston kiosk 640 480 || return 1
  command -v yad >/dev/null || { reason="yad is not installed"; [ "${CI:-}" = true ] && return 1; return 77; }
  mkdir "$weston_runtime/tools" && ln -s "$(command -v yad)" "$weston_runtime/tools/yad" || return 1
  local program_env=("${program_env[@]}" PATH="$weston_runtime/tools")
  error_box_on_wayland yad text-logo-yad
}

# Without zenity or yad (none on the PATH) and without an X server to show SDL's own box on,
# the text goes to stderr, and the program goes on with the white cube.
wayland_text_logo_without_dialog_tools() {
  start_weston kiosk 640 480 || return 1
  local program_env=("${program_env[@]}" PATH=/nonexistent)
  start_program with_text_logo && main_window && wait_shows "$window" no-zenity shows_white_cube || return 1
  ! find_window Error >/dev/null || { reason="an Error box appeared without zenity or yad"; return 1; }
  grep -qxF "Error: Unknown DIB file format." "$workdir/output.log" ||
    { reason="stderr lacks the box's text: $(tail -n 3 "$workdir/output.log")"; return 1; }
  close_with_alt_f4 "$window"
}

# The window's frame (libdecor's, drawn by its plugin) and its close button, under weston's
# desktop shell, which places the window where it likes: the close button is found from the
# window's place. libdecor's title bar is 24 pixels high, its close button 16 pixels in from
# the window's right edge.
wayland_close_button() {
  start_weston desktop 1024 768 || return 1
  start_program with_logo && main_window && wait_shows "$window" close-button shows_logo || return 1
  local x1 y1 x2 y2
  read -r x1 y1 x2 y2 < <(view_of Helvane | cut -d'|' -f3)
  xdotool mousemove --window "$weston_window" "$((x2 - 16))" "$((y1 - 12))" sleep 0.3 click 1 ||
    { reason="xdotool could not click"; return 1; }
  expect_exit_zero "a click on the close button at $((x2 - 16)),$((y1 - 12))"
}

# SIGTERM while the Error box is up ends the program with 143 and takes the box with it.
wayland_sigterm_with_box() {
  start_weston kiosk 640 480 && start_program with_text_logo || return 1
  wait_window Error "$start_seconds" >/dev/null || { reason="no Error box within $start_seconds s"; return 1; }
  local box_pid
  box_pid=$(box_process) || return 1
  kill -TERM "$pid"
  wait_exit "$close_seconds" || { reason="still running $close_seconds s after SIGTERM"; return 1; }
  [ "$exit_code" -eq 143 ] || { reason="SIGTERM ended the program with $exit_code, not 143"; return 1; }
  wait_gone Error || { reason="the Error box stayed on the screen after its program ended"; return 1; }
  poll "$close_seconds" 0.1 process_gone "$box_pid" ||
    { reason="process $box_pid, which showed the box, still runs $close_seconds s after its program ended"; return 1; }
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }

# ends_saying ENV EXPECTED: the program, started with the env(1) argument ENV (or none), ends
# by itself with exit code 1, its last line EXPECTED.
ends_saying() {
  local program_env=("${program_env[@]}" ${1:+"$1"}) line
  start_program without_logo || return 1
  wait_exit "$close_seconds" || { reason="still running $close_seconds s after its start ${1:+with $1}"; return 1; }
  line=$(grep -v '^$' "$workdir/output.log" | tail -n 1)
  [ "$exit_code" -eq 1 ] || { reason="exit code $exit_code ${1:+with $1 }(1 expected): $line"; return 1; }
  [ "$line" = "$2" ] || { reason="it said: $line"; return 1; }
  stop_program
}

# A compositor without an input seat (weston's headless backend): the program says why and
# ends with 1, as without a display, whether it chose Wayland itself (with no DISPLAY, or with
# one no X server answers at, so that X11 fails first) or was told to.
wayland_no_seat() {
  start_headless_weston || return 1
  local why="the Wayland compositor at WAYLAND_DISPLAY=$weston_socket offers no keyboard or mouse" nowhere
  nowhere=$(unreachable_display)
  ends_saying "" "Error: Could not create the window. No display could be opened (DISPLAY is not set, and $why)." &&
    ends_saying "DISPLAY=$nowhere" \
      "Error: Could not create the window. No display could be opened (DISPLAY=$nowhere, and $why)." &&
    ends_saying SDL_VIDEODRIVER=wayland \
      "Error: Could not create the window. The video driver could not be started (SDL_VIDEODRIVER=wayland): $why."
}

# A display name no X server answers at: one with neither a socket nor a lock here.
unreachable_display() {
  local number=900
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  echo ":$number"
}

run_case_script wayland -- "$@"
