# shellcheck shell=bash
# The one case runner (tests/e2e/lib.sh): a case script defines its cases as functions
# KIND_<name> (run.sh case_<name>, wayland.sh wayland_<name>, cases.sh soak_<name> and
# faults_<name>, check.sh check_<name>); a case returns 0 when it passes, 77 when it is skipped
# and anything else when it fails, with why in `reason`. Which cases there are and where each
# runs is here; their results are results.sh's.
#   list_cases KIND...       "KIND NAME" a line for each case, in the order of the script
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
