#!/usr/bin/env bash
# Builds the program and runs it with our logo, in a window on the current display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh run
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j"$(nproc)" --target helvane >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY is unset); start one, or see README for running under Xvfb" >&2
  exit 1
fi
# The program reads logo.bmp from the folder it is started in.
cd assets
exec "$root/build/linux-release/bin/helvane"
