# shellcheck shell=bash
# What a user does with keys (xdotool) and whether the program got it (tests/e2e/lib.sh).
# `focus WINDOW` is scripts/x-windows.sh's.
#   has_focus WINDOW         whether WINDOW has the keyboard focus within 3 s
#   close_with_alt_f4 WINDOW focus, Alt+F4, then expect_exit_zero
#   wait_input_seen LINE...  until the program's window procedure has been handed each input
#                            message LINE ("WM_KEYDOWN 27", "WM_LBUTTONDOWN 100 100"), as the
#                            test build's input observer (input_observer.cpp) logs them to
#                            $workdir/input.log, or wine's message trace shows them
#                            (`frame_seconds`); otherwise `reason` names the first one missing

has_focus() { poll "$(scaled 3)" 0.25 focused "$1"; }

focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]; }

close_with_alt_f4() {
  focus "$1"
  has_focus "$1" || { reason="the window did not get the keyboard focus"; return 1; }
  xdotool key alt+F4
  expect_exit_zero "Alt+F4"
}

wait_input_seen() {
  poll "$frame_seconds" 0.25 inputs_seen "$@" && return 0
  local missing
  missing=$(input_missing "$@")
  if $on_wine; then
    reason="the window procedure never got $missing (wine's message trace in output.log)"
  elif [ ! -e "$workdir/input.log" ]; then
    reason="no input log: no message reached the tests' input observer (a build with HELVANE_TEST_HOOKS links one in)"
  else
    reason="the window procedure never got $missing; it got: $(paste -sd, "$workdir/input.log" 2>/dev/null)"
  fi
  return 1
}

# inputs_seen LINE...: every LINE has reached the window procedure; 2 when the program has
# ended without.
inputs_seen() {
  input_missing "$@" >/dev/null || return 0
  running || return 2
  return 1
}

# input_missing LINE...: prints the first LINE not yet seen; fails when every one was.
input_missing() {
  local line
  for line in "$@"; do
    input_line_seen "$line" || { echo "$line"; return 0; }
  done
  return 1
}

# input_line_seen LINE: the Linux layer's log holds LINE; under wine, its message trace
# (WINEDEBUG +message, which the input case asks for) shows DispatchMessage handing it over:
# "[0100] WM_KEYDOWN dispatched  wp=0000001b lp=...", the position in lp for the mouse.
input_line_seen() {
  if ! $on_wine; then
    grep -qxF "$1" "$workdir/input.log" 2>/dev/null
    return
  fi
  local name x y pattern
  read -r name x y <<<"$1"
  if [ -n "$y" ]; then
    pattern=$(printf '%s dispatched  wp=[0-9a-f]{8} lp=%08x' "$name" $(((y << 16) | x)))
  else
    pattern=$(printf '%s dispatched  wp=%08x ' "$name" "$x")
  fi
  grep -qE "$pattern" "$workdir/output.log" 2>/dev/null
}
