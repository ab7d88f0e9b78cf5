#!/usr/bin/env bash
# The page benchmark: the program's page against a bare emscripten page, a three.js page and a
# plain WebGL floor, loaded side by side in headless Chromium (bench/web/page_bench.mjs says how).
# Usage: scripts/bench-web.sh [--quick] [--rounds N] [--window SECONDS]
#   Builds the web preset (the page and the bare peer), installs the npm tooling when missing,
#   then prints medians over 9 alternating loads per page, our ratios beside the goals and
#   where each page's first frame goes, and our page's first frame in Firefox and WebKit beside
#   Chromium's.
#   --quick: one round and a 2 s frame window, a smoke run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

case "${1:-}" in
-h | --help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac

[ -x /usr/bin/chromium ] || { echo "bench-web: needs Debian's chromium (scripts/install-deps.sh)" >&2; exit 1; }
[ -d node_modules/puppeteer-core ] && [ -d node_modules/three ] && [ -d node_modules/esbuild ] || npm install

export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j2 >/dev/null
exec node bench/web/page_bench.mjs --site build/web/site --bare build/web/bench/web "$@"
