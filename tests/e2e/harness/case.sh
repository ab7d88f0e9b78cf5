# shellcheck shell=bash
# A case's set-up and tear-down (tests/e2e/lib.sh): its name, its screenshot folder, the mark
# on every process it starts, and a clean-up that leaves nothing running.
#   e2e_init PROGRAM CASE    program to run (.exe: with wine), names the case; sets `shots`,
#                            the case's fresh screenshot folder build/e2e-shots/<build>/<case>/
#                            (<case> after `e2e_shots_prefix`, when a script sets one).
#                            Exits 2 on a missing program.
#   e2e_cleanup              stops the program and openbox, runs `e2e_cleanup_steps`, turns the
#                            case's screenshots to PNG, fails the case (exit 1) when a process
#                            it started is still running (installed as an EXIT trap by e2e_init,
#                            which marks the case's processes: mark_case)
#   e2e_cleanup_steps        further clean-up a display adds, run once the program has stopped
#                            (the Wayland cases' weston)

case_name=""
e2e_init() {
  program=$(realpath "$1" 2>/dev/null) && [ -f "$program" ] || { echo "e2e: no program at $1" >&2; exit 2; }
  case_name=${2//_/-}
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

# processes_left_by_case: fails the case, naming them, when processes it started still run
# once its clean-up has had `close_seconds` to end them.
processes_left_by_case() {
  [ -n "$case_mark" ] || return 0
  local left
  left=$("$e2e_python" "$e2e_root/scripts/marked_processes.py" leftovers "$case_mark" --grace "$close_seconds") && return 0
  echo "FAIL $case_name: processes of the case still running after its clean-up (its watcher ends them):"
  sed 's/^/    /' <<<"$left"
  return 1
}

e2e_cleanup_steps=()
e2e_cleanup() {
  stop_program
  stop_openbox
  local step
  for step in "${e2e_cleanup_steps[@]}"; do "$step"; done
  keep_shots_as_png
  processes_left_by_case || exit 1
}
