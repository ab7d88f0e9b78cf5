# shellcheck shell=bash
# The program under test and its processes (tests/e2e/lib.sh): how it runs (natively, or a
# .exe under wine) and how long to wait for it, started in a fresh folder as a user starts
# it, and stopped with every process of its own. `running` and `wait_exit` (its end, its code
# in `exit_code`) are scripts/x-windows.sh's.
#   e2e_waits_for_program    `on_wine` and the waits for `program`: `start_seconds` for a
#                            first window, `frame_seconds` for the next frames to show,
#                            `close_seconds` for the end after a close; all longer under wine,
#                            which runs under emulation here, and all times the time scale.
#                            They are long because a busy machine makes everything slow; a
#                            case that passes ends as soon as it sees what it waits for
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
