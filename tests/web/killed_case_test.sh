#!/usr/bin/env bash
# A browser case killed as CTest kills one at its timeout (SIGKILL of its node, no clean-up of
# its own) leaves nothing running: its watcher ends its browser, driver, display and server.
# Usage: killed_case_test.sh SITE ENGINE    exit code 0 passed, 1 failed, 77 skipped
set -uo pipefail
site=$1 engine=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
marks="$root/scripts/marked_processes.py"
scale=${HELVANE_TIME_SCALE:-1}

node "$root/tests/web/run.mjs" "$site" logo --engine="$engine" >/dev/null 2>&1 &
case_pid=$!
# The case's mark, from its children's environment, once its browser runs (4 processes or more).
mark="" count=0
for _ in $(seq $((300 * scale))); do
  sleep 0.1
  kill -0 "$case_pid" 2>/dev/null || break
  for child in $(ps -o pid= --ppid "$case_pid"); do
    found=$(tr '\0' '\n' <"/proc/$child/environ" 2>/dev/null | grep '^HELVANE_CASE_MARK=')
    [ -n "$found" ] && mark=$found
  done
  [ -n "$mark" ] || continue
  count=$(python3 "$marks" list "$mark" | wc -l)
  [ "$count" -ge 4 ] && break
done
if ! kill -0 "$case_pid" 2>/dev/null; then
  wait "$case_pid"
  status=$?
  [ $status -eq 77 ] && { echo "SKIP: the case skipped in $engine"; exit 77; }
  echo "FAIL: the case ended ($status) before its browser was seen running"
  exit 1
fi
[ "$count" -ge 4 ] || { kill -9 "$case_pid"; echo "FAIL: no browser of the case's seen (${mark:-no mark})"; exit 1; }
echo "the case's processes before the kill:"
python3 "$marks" list "$mark" | cut -c1-120 | sed 's/^/    /'
kill -9 "$case_pid"
wait "$case_pid" 2>/dev/null
# The watcher gives SIGTERM 5 s before SIGKILL.
if python3 "$marks" leftovers "$mark" --grace $((20 * scale)); then
  echo "PASS: nothing of the killed case's left in $engine"
else
  echo "FAIL: processes of the killed case still running (above)"
  python3 "$marks" list "$mark" | cut -d' ' -f1 | xargs -r kill -9
  exit 1
fi
