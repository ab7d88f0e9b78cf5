# shellcheck shell=bash
# The harness's waits (tests/e2e/lib.sh): one polling loop that counts seconds, not tries (on
# a busy machine each look takes a while itself), the pause between steps, and the wait for a
# window to go. The seconds given are already scaled (time_scale and scaled are
# scripts/x-windows.sh's); the waits for the program, start_seconds and the others, are
# program_kind.sh's.
#   poll SECONDS PAUSE COMMAND...   COMMAND again, PAUSE seconds apart, until it succeeds or
#                            SECONDS have passed; returns COMMAND's last status: 0 once it
#                            succeeded, 2 at once when COMMAND returns 2 (nothing to wait for
#                            any more), else its status when the time is up
#   pace SECONDS             a pause, scaled, and 8 times longer under wine (its loop is slow)
#   wait_gone NAME           until no window has that name (`close_seconds`); fails if one stays

poll() {
  local deadline=$((${EPOCHREALTIME/[.,]/} + $1 * 1000000)) pause=$2 status
  shift 2
  while :; do
    "$@" && return 0
    status=$?
    [ $status -ne 2 ] && [ "${EPOCHREALTIME/[.,]/}" -lt $deadline ] || return $status
    sleep "$pause"
  done
}

pace() {
  local factor=$time_scale
  ! ${on_wine:-false} || factor=$((factor * 8))
  sleep "$(awk -v s="$1" -v k="$factor" 'BEGIN {print s * k}')"
}

wait_gone() { poll "$close_seconds" 0.1 window_gone "$1"; }

window_gone() { ! find_window "$1" >/dev/null; }
