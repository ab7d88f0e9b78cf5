# shellcheck shell=bash
# A window manager for the cases that need one, openbox, and its close (tests/e2e/lib.sh).
# Needs openbox and wmctrl.
#   start_openbox | stop_openbox    openbox for the case (e2e_cleanup stops it)
#   close_by_window_manager WINDOW  the title bar's close button (WM_DELETE_WINDOW from the
#                            window manager), then expect_exit_zero

openbox_pid=""

start_openbox() {
  openbox --sm-disable >/dev/null 2>&1 &
  openbox_pid=$!
  poll "$(scaled 10)" 0.25 window_manager_answers || { reason="openbox did not start"; return 1; }
}

window_manager_answers() { wmctrl -m >/dev/null 2>&1 || return 1; }

stop_openbox() {
  [ -n "$openbox_pid" ] || return 0
  kill "$openbox_pid" 2>/dev/null
  wait "$openbox_pid" 2>/dev/null
  openbox_pid=""
}

close_by_window_manager() {
  wmctrl -i -c "$1" || { reason="wmctrl could not close window $1"; return 1; }
  expect_exit_zero "the window manager's close"
}
