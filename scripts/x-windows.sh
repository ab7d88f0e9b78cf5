# shellcheck shell=bash
# The program's window found by name, focus on an X display, and the program's lifetime:
# sourced by the run command (scripts/run/program.sh) and by the test harness (tests/e2e/lib.sh).
# The names come from the display's find_windows: the test harness's display file chooses it
# (tests/e2e/display_*.sh); on X it is find_x_windows, below, which the run command uses as it is.
# Needs xdotool. The program's process id is in `pid`.
#   time_scale, scaled SECONDS   HELVANE_TIME_SCALE (1 unless set) and SECONDS times it
#   running                  whether the program still runs
#   wait_exit SECONDS        waits for the end; its code in `exit_code`; fails if still running
#   find_window NAME | wait_window NAME SECONDS | focus WINDOW

time_scale=${HELVANE_TIME_SCALE:-1}
[[ $time_scale =~ ^[1-9][0-9]*$ ]] || { echo "HELVANE_TIME_SCALE must be a whole number from 1 up" >&2; exit 2; }

scaled() { echo $(($1 * time_scale)); }

# An ended child stays a zombie until waited for, and kill -0 still finds a zombie. Bash may
# reap it at any moment, so its state is read once: a file gone between two looks would make
# an ended program seem to run again.
running() {
  local stat
  [ -n "$pid" ] && stat=$(cat "/proc/$pid/stat" 2>/dev/null) && [ -n "$stat" ] && [[ $stat != *") Z "* ]]
}

wait_exit() {
  local tries=$(($1 * 10))
  while running && [ $tries -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  running && return 1
  wait "$pid"
  # shellcheck disable=SC2034  # read by the scripts that source this one
  exit_code=$?
  pid=""
  return 0
}

# The viewable X windows named NAME. xdotool does not match the name of the SDL message box,
# so names come from xwininfo.
find_x_windows() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk -v n="\"$1\":" '$2 == n {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && echo "$id"
  done
  return 0
}

find_window() {
  local id
  id=$(find_windows "$1" | head -n1)
  [ -n "$id" ] && echo "$id"
}

# Waits count seconds, not tries: on a busy machine each look takes a while itself.
wait_window() {
  local deadline=$((SECONDS + $2))
  while :; do
    find_window "$1" && return 0
    running || return 1
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.25
  done
}

focus() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  xdotool windowfocus --sync "$1" >/dev/null 2>&1
}
