# shellcheck shell=bash
# The cases' results (tests/e2e/lib.sh): a line for each case, what was on the screen when one
# failed, and the totals.
#   run_case FUNCTION        one case here: PASS (with its seconds), SKIP or FAIL with why and
#                            what was on the screen; returns 0, 77 or 1. With skips_fail=true
#                            a case that skips fails (the package check under CI=true)
#   run_cases TITLE COMMAND NAME...   COMMAND NAME for each (run_case, or a function that
#                            runs the case in a process of its own), then
#                            "TITLE: N passed, M failed" (and ", K skipped"); returns 1 on a
#                            failure, 77 when every case skipped, 0 otherwise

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
