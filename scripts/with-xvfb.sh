#!/usr/bin/env bash
# Runs a command with DISPLAY set to a fresh virtual X display, which ends with the command.
# Usage: scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail

fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -f "$fdfile"' EXIT

# Xvfb writes its display number once it accepts connections.
for _ in $(seq 100); do
  [ -s "$fdfile" ] && break
  kill -0 $xvfb 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$fdfile" ] || { echo "with-xvfb: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fdfile")"
"$@"
