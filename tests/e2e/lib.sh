# shellcheck shell=bash
# The test harness, sourced by tests/e2e/run.sh, tests/soak/cases.sh, tests/package/check.sh
# and the startup scripts: the one case runner, the one time scale, and window helpers that
# start the program as a user would, in a fresh folder, on the X display in $DISPLAY, look at
# its windows by screenshot and close it. Needs bash, xwininfo, xdotool, xwd, convert,
# python3; openbox and wmctrl for the window-manager cases.
#
# Cases (a case script defines its cases as functions KIND_<name>: run.sh case_<name>,
# cases.sh soak_<name> and faults_<name>, check.sh check_<name>; a case returns 0 when it
# passes, 77 when it is skipped and anything else when it fails, with why in `reason`)
#   list_cases KIND...       "KIND NAME" a line for each case, in the order of the script
#   run_case FUNCTION        one case here: PASS (with its seconds), SKIP or FAIL with why and
#                            what was on the screen; returns 0, 77 or 1. With skips_fail=true
#                            a case that skips fails (the package check under CI=true)
#   run_cases TITLE COMMAND NAME...   COMMAND NAME for each (run_case, or a function that
#                            runs the case in a process of its own), then
#                            "TITLE: N passed, M failed" (and ", K skipped"); returns 1 on a
#                            failure, 77 when every case skipped, 0 otherwise
#   run_case_script KIND... -- ARGS  a case script's command line (the end of run.sh and
#                            cases.sh): --list (what CMake reads) | PROGRAM CASE (one case in
#                            this process: what CTest runs) | PROGRAM [CASE...] (several,
#                            default all, a process each; the title is the script's folder)
# Time (every wait below is already scaled)
#   time_scale               HELVANE_TIME_SCALE, 1 unless set: CTest sets it from the build's
#                            setting of the same name, which also multiplies every timeout
#   scaled SECONDS           whole SECONDS times the scale
#   pace SECONDS             a pause, scaled, and 8 times longer under wine (its loop is slow)
#
# Set-up and tear-down
#   e2e_init PROGRAM CASE    program to run (.exe: with wine), names the case; sets `shots`,
#                            the case's fresh screenshot folder build/e2e-shots/<build>/<case>/
#                            (<case> after `e2e_shots_prefix`, when a script sets one).
#                            Exits 2 on a missing program.
#   e2e_waits_for_program    `on_wine` and the waits below for `program` (e2e_init calls it)
#   e2e_cleanup              stops the program and openbox, runs `e2e_cleanup_steps`, turns the
#                            case's screenshots to PNG, fails the case (exit 1) when a process
#                            it started is still running (installed as an EXIT trap by e2e_init,
#                            which marks the case's processes: mark_case)
# The program
#   start_program SETUP      fresh folder, prepared by the function SETUP, the program started
#                            in it (pid in `pid`, folder in `workdir`, its output in
#                            $workdir/output.log); as the user in `run_as` when that is set,
#                            with the env(1) arguments in `program_env`
#   with_logo | without_logo | with_empty_logo | with_text_logo    SETUPs
#   running                  whether the program still runs
#   wait_exit SECONDS        waits for the end; its code in `exit_code`; fails if still running
#   expect_exit_zero WHAT    the program must end with 0 within `close_seconds` after WHAT
#   wait_input_seen LINE...  until the program's window procedure has been handed each input
#                            message LINE ("WM_KEYDOWN 27", "WM_LBUTTONDOWN 100 100"), as the
#                            test build's input observer (input_observer.cpp) logs them to
#                            $workdir/input.log, or wine's message
#                            trace shows them (`frame_seconds`); otherwise `reason` names the
#                            first one missing
#   stop_program             kills the program if still running (under wine: its own process
#                            too, found by the mark E2E_CASE_FOLDER), removes its folder
# Windows (find_windows, window_names, main_window and shoot: the display file's)
#   find_window NAME         id of the first viewable window with exactly that name
#   find_windows NAME        ids of every viewable window with exactly that name, one a line
#   window_names             the names of the viewable windows, one a line
#   wait_window NAME SECONDS id once shown; fails early if the program ends
#   wait_gone NAME           until no window has that name (`close_seconds`); fails if one stays
#   main_window              sets `window` to the program's window (within `start_seconds`),
#                            or fails the case
#   focus WINDOW             keyboard focus to WINDOW
#   has_focus WINDOW         whether WINDOW has the keyboard focus within 3 s
#   close_with_alt_f4 WINDOW focus, Alt+F4, then expect_exit_zero
#   close_by_window_manager WINDOW  the title bar's close button (WM_DELETE_WINDOW from the
#                            window manager), then expect_exit_zero
#   start_openbox | stop_openbox    a window manager for the case
# Screenshots (SHOT is a name; the file is $shots/SHOT.ppm)
#   shoot WINDOW SHOT        screenshot of WINDOW; fails if none could be taken
#   measure SHOT             fills the array `pixels` (red yellow blue green white counts)
#   changed SHOT_A SHOT_B    prints how many pixels differ clearly
#   shows_logo SHOT          each logo colour covers a good part of the window
#   shows_white_cube SHOT    a white cube, none of the logo's colours
#   wait_shows WINDOW SHOT CHECK    screenshots until CHECK passes (`frame_seconds`)
#   wait_turning WINDOW SHOT another screenshot until it differs from SHOT (`frame_seconds`)
# Waits: `start_seconds` for a first window, `frame_seconds` for the next frames to show,
# `close_seconds` for the end after a close; all longer under wine, which runs under emulation
# here, and all times the time scale. They are long because a busy machine makes everything
# slow; a case that passes ends as soon as it sees what it waits for.
# A failing helper returns non-zero and leaves why in `reason`. A check returns 2 when the
# screenshot itself is broken (empty, cut, not a picture): wait_shows then fails at once.

e2e_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
e2e_here="$e2e_root/tests/e2e"
e2e_python=/usr/bin/python3
[ -x "$e2e_python" ] || e2e_python=python3
# The time scale, the program's lifetime and the finders by name, shared with scripts/run.sh.
# shellcheck source=scripts/x-windows.sh
source "$e2e_root/scripts/x-windows.sh"

pace() {
  local factor=$time_scale
  ! ${on_wine:-false} || factor=$((factor * 8))
  sleep "$(awk -v s="$1" -v k="$factor" 'BEGIN {print s * k}')"
}

pid=""
workdir=""
reason=""
window=""
exit_code=""
case_name=""
openbox_pid=""
declare -gA pixels

e2e_init() {
  program=$(realpath "$1" 2>/dev/null) && [ -f "$program" ] || { echo "e2e: no program at $1" >&2; exit 2; }
  case_name=${2//_/-}
  logo="$e2e_root/assets/logo.bmp"
  local build
  build=$(basename "$(dirname "$(dirname "$program")")")
  shots="$e2e_root/build/e2e-shots/$build/${e2e_shots_prefix:-}$case_name"
  rm -rf "$shots" && mkdir -p "$shots" || exit 2
  shots_kept=yes
  e2e_waits_for_program
  mark_case || exit 2
  trap e2e_cleanup EXIT
}

# mark_case: every process the case starts from now on carries a mark of its own in its
# environment (scripts/marked_processes.py), daemons too; a watcher ends them once this shell
# has ended, however it ended (CTest's SIGKILL included), and e2e_cleanup fails the case over
# any still running after its clean-up.
case_mark=""
mark_case() {
  local marks="$e2e_root/scripts/marked_processes.py"
  case_mark=HELVANE_CASE_MARK=$("$e2e_python" "$marks" new-mark) &&
    env -u HELVANE_CASE_MARK "$e2e_python" "$marks" reap-after $$ "$case_mark" || return 1
  export "${case_mark?}"
}

# case_leftovers: fails the case, naming them, when processes it started still run once its
# clean-up has had `close_seconds` to end them.
case_leftovers() {
  [ -n "$case_mark" ] || return 0
  local left
  left=$("$e2e_python" "$e2e_root/scripts/marked_processes.py" leftovers "$case_mark" --grace "$close_seconds") && return 0
  echo "FAIL $case_name: processes of the case still running after its clean-up (its watcher ends them):"
  sed 's/^/    /' <<<"$left"
  return 1
}

# e2e_waits_for_program: `on_wine` and the waits for `program` (a .exe runs under wine).
e2e_waits_for_program() {
  case "$program" in
  *.exe)
    on_wine=true
    # Under emulation the loop draws some 15 frames a second, far fewer on a busy machine,
    # and takes one message per frame, so a close waits behind the messages queued before it.
    # A first window took 30 to 40 s here with the two cores shared by five builds.
    close_seconds=$(scaled 30)
    start_seconds=$(scaled 120)
    frame_seconds=$(scaled 40)
    export WINEPREFIX=${WINEPREFIX:-$e2e_root/build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
    # A server started before the suite (wineserver -p) is reused (exit code 2 here); alone,
    # a case starts one that leaves by itself 30 s after the last program, and wine's
    # services with it now, before mark_case: they are the server's, which outlives the case.
    if wineserver -p30 >/dev/null 2>&1; then
      wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    fi
    ;;
  *)
    on_wine=false
    close_seconds=$(scaled 10)
    start_seconds=$(scaled 30)
    frame_seconds=$(scaled 15)
    # D-Bus, reached through SDL, keeps allocations to the end; LeakSanitizer would make that
    # exit code 1. The program's own memory is checked by the unit tests.
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    ;;
  esac
}

# Further clean-up a display adds, run once the program has stopped (the Wayland cases' weston).
e2e_cleanup_steps=()
e2e_cleanup() {
  stop_program
  stop_openbox
  local step
  for step in "${e2e_cleanup_steps[@]}"; do "$step"; done
  local ppm
  for ppm in "$shots"/*.ppm; do
    [ -s "$ppm" ] && convert "$ppm" "${ppm%.ppm}.png" 2>/dev/null
    rm -f "$ppm"
  done
  case_leftovers || exit 1
}

# The display the cases look at, chosen once by `e2e_display` (set before sourcing this file):
# x11 (the default) the X display in $DISPLAY, weston a weston of the case's own on it. Each is
# a file, tests/e2e/display_<name>.sh, defining find_windows, window_names, main_window, shoot.
e2e_display=${e2e_display:-x11}
[ -f "$e2e_here/display_$e2e_display.sh" ] || { echo "e2e: no display $e2e_display (tests/e2e/display_*.sh)" >&2; exit 2; }
# shellcheck source=tests/e2e/display_x11.sh
source "$e2e_here/display_$e2e_display.sh"

# --- the program -------------------------------------------------------------------------

start_program() {
  workdir=$(mktemp -d)
  (cd "$workdir" && "$1") || { reason="setting up the folder with $1 failed"; return 1; }
  launch_program output.log
  pid=$!
}

# launch_program LOG: the program started in the background in `workdir`, its output in LOG
# there, as the user in `run_as` when set (a command prefix; natively only), with the env(1)
# arguments in `program_env` (the Wayland cases' display); the caller takes $! as its pid.
run_as=()
program_env=()
launch_program() {
  local command=("${run_as[@]}" "$program")
  [ ${#program_env[@]} -eq 0 ] || command=("${run_as[@]}" env "${program_env[@]}" "$program")
  if $on_wine; then
    # The exit code as the program gave it, through start /wait: wine's server kills a program
    # with SIGKILL when it takes over a second to end after its exit (here, under emulation on
    # a busy machine, it can), which the shell alone would see as 137. /d: the folder is the
    # program's working directory, as when started from it. Wine's own errors go to the log,
    # which a failed case shows.
    command=(env WINEDEBUG="${E2E_WINEDEBUG:--all,err+all}"
      wine start /wait /b /d "Z:${workdir//\//\\}" /unix "$program")
  fi
  # The mark in the environment finds the program's own processes for stop_program. The test
  # build's input observer logs the input messages the window procedure is handed (wait_input_seen).
  (cd "$workdir" && exec env E2E_CASE_FOLDER="$workdir" HELVANE_INPUT_LOG="$workdir/input.log" \
    "${command[@]}" >"$workdir/$1" 2>&1) &
}

with_logo() { cp "$logo" logo.bmp; }
without_logo() { :; }
with_empty_logo() { : >logo.bmp; }
with_text_logo() { printf 'This is not a picture.\nJust some text.\n' >logo.bmp; }

wait_input_seen() {
  local deadline=$((SECONDS + frame_seconds)) line missing
  while :; do
    missing=""
    for line in "$@"; do
      input_line_seen "$line" || { missing=$line; break; }
    done
    [ -z "$missing" ] && return 0
    [ $SECONDS -lt $deadline ] && running || break
    sleep 0.25
  done
  if $on_wine; then
    reason="the window procedure never got $missing (wine's message trace in output.log)"
  elif [ ! -e "$workdir/input.log" ]; then
    reason="no input log: no message reached the tests' input observer (a build with HELVANE_TEST_HOOKS links one in)"
  else
    reason="the window procedure never got $missing; it got: $(paste -sd, "$workdir/input.log" 2>/dev/null)"
  fi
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

stop_program() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait_exit "$(scaled 3)" || { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
    pid=""
  fi
  [ -n "$workdir" ] && kill_leftovers
  [ -n "$workdir" ] && rm -rf "$workdir"
  workdir=""
}

# Under wine the program is a process of its own, not a child of the one started: any process
# still marked with this case's folder and running the program is ended. (Wine's own services,
# started by a first program, carry the mark too but not the program's name: they stay.)
kill_leftovers() {
  local leftover
  for leftover in $(program_processes); do
    kill -9 "$leftover" 2>/dev/null
  done
}

# The ids of the processes marked with this case's folder that run the program.
program_processes() {
  local proc name
  name=$(basename "$program")
  for proc in /proc/[0-9]*; do
    grep -qzxF "E2E_CASE_FOLDER=$workdir" "$proc/environ" 2>/dev/null || continue
    tr '\0' ' ' <"$proc/cmdline" 2>/dev/null | grep -qF "$name" || continue
    echo "${proc#/proc/}"
  done
}

expect_exit_zero() {
  if ! wait_exit "$close_seconds"; then
    [ -n "${window:-}" ] && shoot "$window" not-closed
    # Late or never: tells a slow loop from a close that was lost.
    local later
    later=$(scaled 10)
    if wait_exit "$later"; then
      reason="ended only $close_seconds to $((close_seconds + later)) s after $1"
    else
      reason="still running $((close_seconds + later)) s after $1"
    fi
    return 1
  fi
  [ "$exit_code" -eq 0 ] || { reason="exit code $exit_code after $1"; return 1; }
}

# --- windows -----------------------------------------------------------------------------

# wait_gone NAME: until no viewable window is named NAME, for up to `close_seconds`.
wait_gone() {
  local deadline=$((SECONDS + close_seconds))
  while find_window "$1" >/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}


has_focus() {
  local tries=$((12 * time_scale))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]; do
    sleep 0.25
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
  done
}

close_by_window_manager() {
  wmctrl -i -c "$1" || { reason="wmctrl could not close window $1"; return 1; }
  expect_exit_zero "the window manager's close"
}

close_with_alt_f4() {
  focus "$1"
  has_focus "$1" || { reason="the window did not get the keyboard focus"; return 1; }
  xdotool key alt+F4
  expect_exit_zero "Alt+F4"
}

start_openbox() {
  openbox --sm-disable >/dev/null 2>&1 &
  openbox_pid=$!
  local tries=$((40 * time_scale))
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

# --- screenshots -------------------------------------------------------------------------

# pixels.py exits 2 with one line on a broken screenshot; that line becomes the reason.
measure() {
  local output field
  pixels=()
  output=$("$e2e_python" "$e2e_here/pixels.py" colours "$shots/$1.ppm" 2>&1) ||
    { reason="broken screenshot: $output"; return 2; }
  for field in $output; do
    pixels[${field%%=*}]=${field#*=}
  done
}

changed() { "$e2e_python" "$e2e_here/pixels.py" changed "$shots/$1.ppm" "$shots/$2.ppm"; }

shows_logo() {
  local name
  measure "$1" || return 2
  for name in red yellow blue green; do
    [ "${pixels[$name]:-0}" -ge 300 ] || { reason="$1: only ${pixels[$name]:-0} $name pixels, the logo is not shown"; return 1; }
  done
}

shows_white_cube() {
  measure "$1" || return 2
  local saturated=$((pixels[red] + pixels[yellow] + pixels[blue] + pixels[green]))
  [ "${pixels[white]}" -ge 5000 ] || { reason="$1: only ${pixels[white]} white pixels, no white cube"; return 1; }
  [ "$saturated" -le 20 ] || { reason="$1: $saturated pixels in the logo's colours on a cube that should be white"; return 1; }
}

# The first frames may not be on the screen yet, and where a box was, the window keeps the
# box's pixels until the next frame: so several tries, but none after a broken screenshot.
wait_shows() {
  local deadline=$((SECONDS + frame_seconds)) status
  while :; do
    shoot "$1" "$2" || return 1
    "$3" "$2"
    status=$?
    [ $status -eq 0 ] && return 0
    [ $status -eq 2 ] && return 1
    [ $SECONDS -lt $deadline ] || break
    sleep 0.25
  done
  reason="$reason (for $frame_seconds s)"
  return 1
}

wait_turning() {
  local deadline=$((SECONDS + frame_seconds)) count
  while :; do
    sleep 0.25
    shoot "$1" "$2-later" || return 1
    count=$(changed "$2" "$2-later" 2>&1) || { reason="broken screenshot: $count"; return 1; }
    [ "$count" -ge 200 ] && return 0
    [ $SECONDS -lt $deadline ] || break
  done
  reason="the picture did not change in $frame_seconds s: the cube does not turn"
  return 1
}

# --- cases -------------------------------------------------------------------------------

list_cases() {
  local kind name
  # extdebug: declare -F NAME tells the line a function starts on, so the cases keep the
  # order the script gives them.
  shopt -s extdebug
  for kind in "$@"; do
    for name in $(declare -F | awk -v p="${kind}_" '$3 ~ "^" p {print $3}'); do
      declare -F "$name" | awk -v k="$kind" '{sub("^" k "_", "", $1); print $2, k, $1}'
    done
  done | sort -n | cut -d' ' -f2-
  shopt -u extdebug
}

# What was on the screen, the program's last words and whether it still runs, for the one
# who reads a failure of a case that ran the program.
report_failure() {
  [ -n "$workdir$window$pid" ] || return 0
  if [ -n "${shots_kept:-}" ]; then
    xwd -root -silent 2>/dev/null | convert xwd:- "$shots/screen-at-failure.png" 2>/dev/null
  fi
  echo "    windows: $(window_names | tr '\n' ' ')"
  local log
  for log in "${workdir:-/nonexistent}"/output*.log; do
    [ -s "$log" ] && tail -n 5 "$log" | sed 's/^/    program: /'
  done
  echo "    program running: $(running && echo yes || echo no)"
}

run_case() {
  local name=$1 started=$SECONDS status where=""
  [ -n "${shots_kept:-}" ] && where="; screenshots in $shots/"
  reason=""
  "$name"
  status=$?
  name=${name#*_}
  if [ $status -eq 0 ]; then
    echo "PASS $name ($((SECONDS - started)) s$where)"
    return 0
  elif [ $status -eq 77 ] && ! ${skips_fail:-false}; then
    echo "SKIP $name: $reason"
    return 77
  elif [ $status -eq 77 ]; then
    reason="skipped where every case must run: $reason"
  fi
  echo "FAIL $name: ${reason:-see above}${where:+ (${where#; })}"
  report_failure
  return 1
}

run_cases() {
  local title=$1 runner=$2 name passed=0 failed=0 skipped=0
  shift 2
  for name in "$@"; do
    "$runner" "$name"
    case $? in
    0) passed=$((passed + 1)) ;;
    77) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
    esac
  done
  echo "$title: $passed passed, $failed failed$([ $skipped -eq 0 ] || echo ", $skipped skipped")"
  [ "$failed" -eq 0 ] || return 1
  # Nothing ran: not a pass (scripts/junit_totals.py counts a skipped step as failed).
  [ "$passed" -gt 0 ] || [ "$skipped" -eq 0 ] || return 77
}

# One case of the running script in a process of its own, for run_cases.
case_script=""
case_program=""
run_case_process() { bash "$case_script" "$case_program" "$1"; }

run_case_script() {
  local kinds=() script=$0 kind
  while [ "$1" != "--" ]; do
    kinds+=("$1")
    shift
  done
  shift
  if [ "${1:-}" = "--list" ]; then
    list_cases "${kinds[@]}"
    exit 0
  fi
  [ $# -ge 1 ] || { echo "usage: $script --list | PROGRAM [CASE...]" >&2; exit 2; }
  if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null && exec "$e2e_root/scripts/with-xvfb.sh" "$script" "$@"
    echo "SKIP ${*:2}: no DISPLAY and no Xvfb to make one"
    exit 77
  fi
  local names
  mapfile -t names < <(list_cases "${kinds[@]}" | cut -d' ' -f2)
  if [ $# -eq 2 ]; then
    # One case, in this process (what CTest runs).
    for kind in "${kinds[@]}"; do
      declare -F "${kind}_$2" >/dev/null || continue
      e2e_init "$1" "$2"
      run_case "${kind}_$2"
      exit
    done
    echo "$(basename "$script"): no case $2; cases: ${names[*]}" >&2
    exit 2
  fi
  # Several, a process each, so that every case starts from a clean state.
  case_script=$script
  case_program=$1
  shift
  [ $# -gt 0 ] || set -- "${names[@]}"
  local title
  title=$(basename "$(cd "$(dirname "$script")" && pwd)")
  echo "$title: $case_program on $DISPLAY"
  run_cases "$title" run_case_process "$@"
}
