#!/usr/bin/env bash
# Runs a program as a user would and checks how it ends: the exit code, a line of its
# output, and that it ended by itself within a few seconds.
# Usage: expect_exit.sh CODE PATTERN SECONDS -- [VAR=VALUE | -u VAR]... PROGRAM [ARGS...]
#   CODE     the exit code it must end with
#   PATTERN  an extended regular expression one line of its stdout or stderr must match
#   SECONDS  how long it may take (times HELVANE_TIME_SCALE, the tests' one time scale)
# The program runs in a fresh empty folder; the environment changes go through env(1).
set -uo pipefail
if [ $# -lt 5 ] || [ "$4" != "--" ]; then
  echo "usage: $0 CODE PATTERN SECONDS -- [env args] PROGRAM [ARGS...]" >&2
  exit 2
fi
code=$1 pattern=$2 seconds=$(($3 * ${HELVANE_TIME_SCALE:-1}))
shift 4

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 2
start=$(date +%s%N)
# -k: a program that ignores the polite end is killed 2 s later.
timeout -k 2 "$seconds" env "$@" >output.log 2>&1
actual=$?
took="$((($(date +%s%N) - start) / 1000000)) ms"
sed 's/^/  | /' output.log

if [ $actual -eq 124 ] || [ $actual -eq 137 ]; then
  echo "FAIL: still running after $seconds s (ended by timeout, exit $actual)"
  exit 1
fi
if [ $actual -ne "$code" ]; then
  echo "FAIL: exit code $actual, expected $code (after $took)"
  exit 1
fi
if ! grep -Eq -- "$pattern" output.log; then
  echo "FAIL: no line matches: $pattern"
  exit 1
fi
echo "ok: exit code $actual after $took, and a line matches: $pattern"
