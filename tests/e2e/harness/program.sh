# shellcheck shell=bash
# The program under test and its processes (tests/e2e/lib.sh): started in a fresh folder as
# a user starts it (a .exe through wine's start, program_kind.sh's `on_wine`), and stopped
# with every process of its own. `running` and `wait_exit` (its end, its code in
# `exit_code`) are scripts/x-windows.sh's.
#   start_program SETUP      fresh folder, prepared by the function SETUP (logos.sh), the
#                            program started in it (pid in `pid`, folder in `workdir`, its
#                            output in $workdir/output.log); as the user in `run_as` when that
#                            is set, with the env(1) arguments in `program_env`
#   launch_program LOG       the program started in `workdir` as start_program starts it, its
#                            output in LOG there; its pid is $!
#   expect_exit_zero WHAT    the program must end with 0 within `close_seconds` after WHAT
#   stop_program             kills the program if still running (under wine: its own process
#                            too, found by the mark E2E_CASE_FOLDER), removes its folder
#   program_processes        the ids of the processes marked with the case's folder that run
#                            the program, one a line

pid=""
workdir=""
window=""
exit_code=""

start_program() {
  workdir=$(mktemp -d)
  (cd "$workdir" && "$1") || { reason="setting up the folder with $1 failed"; return 1; }
  launch_program output.log
  pid=$!
}

# `run_as` is a command prefix (natively only); `program_env` the Wayland cases' display.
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
  # build's input observer logs the input messages the window procedure is handed (input.sh).
  (cd "$workdir" && exec env E2E_CASE_FOLDER="$workdir" HELVANE_INPUT_LOG="$workdir/input.log" \
    "${command[@]}" >"$workdir/$1" 2>&1) &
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

program_processes() {
  local proc name
  name=$(basename "$program")
  for proc in /proc/[0-9]*; do
    grep -qzxF "E2E_CASE_FOLDER=$workdir" "$proc/environ" 2>/dev/null || continue
    tr '\0' ' ' <"$proc/cmdline" 2>/dev/null | grep -qF "$name" || continue
    echo "${proc#/proc/}"
  done
}
