#!/usr/bin/env bash
# Builds the page and serves it on this machine only (127.0.0.1, a free port, printed).
# Usage: scripts/run.sh --web [PICTURE]
#   With a display: opens the page in Chromium; drop a picture on it, or pick one.
#   Without one: headless Chromium takes pictures of the page into out/: out/web.png, and with
#   PICTURE out/web-picture.png, the cube carrying it (converted in the page as a visitor's
#   picture is, when the program cannot read it as it is).
# Ctrl+C stops the server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

say() { echo "run: $*"; }
fail() { echo "run: $*" >&2; exit 1; }

[ $# -le 1 ] || { echo "usage: scripts/run.sh --web [PICTURE]" >&2; exit 2; }
picture=""
if [ $# -eq 1 ]; then
  [ -f "$1" ] || fail "no picture at $1"
  picture=$(realpath "$1")
fi
cd "$root"

say "checking the Debian packages and the browser tooling it needs (scripts/install-deps.sh web)"
scripts/install-deps.sh web

build=build/web
log=$build/run-build.log
say "building the page in $build with emscripten (the first build takes a minute or two)"
mkdir -p "$build"
if ! { cmake --preset web && cmake --build --preset web -j"$(nproc)"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  fail "the build failed (the end of $log is above)"
fi
site=$root/$build/site
say "the site: $site ($(du -sh "$site" | cut -f1); index.html, logo.bmp, the program's files under hashed names, and their .gz copies)"

folder=$(mktemp -d "${TMPDIR:-/tmp}/helvane-web.XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

node scripts/web/serve.mjs "$site" >"$folder/server.log" 2>&1 &
server=$!
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^serving .* at \(http:[^ ]*\)$/\1/p' "$folder/server.log")
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$folder/server.log" >&2; fail "the server did not start"; }
  sleep 0.1
done
[ -n "$url" ] || fail "the server gave no address"
say "serving the page at $url (this machine only)"

if [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1; then
  say "opening it in Chromium on display $DISPLAY"
  [ -n "$picture" ] && say "drop $picture on the page, or pick it with the button under the cube"
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # Chromium refuses to run as root with its sandbox
  chromium "${sandbox[@]}" --user-data-dir="$folder/profile" --no-first-run --disable-background-networking \
    --new-window "$url" >"$folder/chromium.log" 2>&1 &
else
  out=$root/out
  mkdir -p "$out"
  say "no display: taking pictures of the page with headless Chromium"
  node scripts/web-shots.mjs "$url" "$out" ${picture:+"$picture"} | sed 's/^/run:   /'
  say "saved: out/web.png${picture:+ and out/web-picture.png}"
  # Run from a script, nothing would ever press Ctrl+C.
  [ -t 0 ] || exit 0
fi
say "press Ctrl+C to stop the server"
wait "$server"
