#!/usr/bin/env bash
# The page benchmark: the program's page against a bare emscripten page, a three.js page and a
# plain WebGL floor, loaded side by side in headless Chromium (bench/web/page_bench.mjs says how).
# Usage: scripts/bench-web.sh [--quick] [--rounds N] [--window SECONDS] [--slowdown FACTOR]
#        scripts/bench-web.sh --save [--quick] [--rounds N]
#   Builds the web preset (the page and the bare peer), installs the npm tooling when missing,
#   then prints medians over 9 alternating loads per page (each also with the CPU 4 x slower),
#   our ratios beside the goals, where each page's first frame goes and what blocks it, and our
#   page's first frame in Firefox and WebKit beside Chromium's.
#   --slowdown: how many times slower the CPU runs in the slowed loads (1: none).
#   --quick: one round and a 2 s frame window, a smoke run.
#   --save: Save's figures instead (bench/web/save_bench.mjs), in each engine: the time to make
#   each format at 4:3 and at 1080 x 1920, the sizes, and the encoder alone at 1080 x 1920.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

case "${1:-}" in
-h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac

[ -x /usr/bin/chromium ] || { echo "bench-web: needs Debian's chromium (scripts/install-deps.sh)" >&2; exit 1; }
[ -d node_modules/puppeteer-core ] && [ -d node_modules/three ] && [ -d node_modules/esbuild ] || npm install

export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j2 >/dev/null
if [ "${1:-}" = --save ]; then shift; exec node bench/web/save_bench.mjs --site build/web/site "$@"; fi
exec node bench/web/page_bench.mjs --site build/web/site --bare build/web/bench/web "$@"
