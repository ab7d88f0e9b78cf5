# shellcheck shell=bash
# The one case runner (tests/e2e/lib.sh): a case script defines its cases as functions
# KIND_<name> (run.sh case_<name>, wayland.sh wayland_<name>, cases.sh soak_<name> and
# faults_<name>, check.sh check_<name>); a case returns 0 when it passes, 77 when it is skipped
# and anything else when it fails, with why in `reason`. Each result is one line, and a
# failure shows what was on the screen.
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
  [ -z "${shots_kept:-}" ] || shoot_screen screen-at-failure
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
