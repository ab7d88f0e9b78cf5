#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and for the page's tests the npm
# packages pinned in package.json; quick when all are present.
# Usage: scripts/install-deps.sh [run|web|test]   (run: what building and running the program
# needs; web: building the page and its browser cases; test: everything)
set -euo pipefail

what=${1:-test}

# run: building and running the program, converting pictures (imagemagick), saving the loop
# (ffmpeg) and, without a display, showing it on a virtual one and picturing its window (xvfb,
# xdotool, x11-*); the hardening flags Debian builds with (dpkg-buildflags, in dpkg-dev). On
# Wayland: the look at the compositor before SDL starts (libwayland-dev), the window's frame
# (libdecor's drawing plugin, only a recommendation of SDL's) and the program's boxes (yad;
# zenity, which a GNOME desktop has, does too, but brings WebKit: the tests install it).
run_packages=(cmake g++ make pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  imagemagick ffmpeg xvfb xauth xdotool x11-utils x11-apps
  dpkg-dev
  libwayland-dev libdecor-0-plugin-1-cairo yad)
# web: the page built with emscripten (cmake, make), its cases in three engines: Debian's
# headless Chromium and Firefox ESR driven by the npm packages in package.json (node, npm), and
# WebKitGTK's MiniBrowser through its WebDriver (webkit2gtk-driver) on a virtual display of its
# own (xvfb; xdotool gives its window the keyboard's focus); their pictures made and read by
# imagemagick and tests/support/pixels.py (python3). Some node packages bring their own npm and
# conflict with Debian's: that one only when no npm is there. gzip and brotli make the site's
# compressed copies.
web_packages=(cmake make emscripten chromium firefox-esr webkit2gtk-driver xvfb xdotool nodejs imagemagick python3 gzip brotli)
command -v npm >/dev/null || web_packages+=(npm)
# The cases of the page's Save decode what it saved: ffmpeg and ffprobe, and Pillow.
web_packages+=(ffmpeg python3-pil)
# WebKitGTK's WebCodecs encode with GStreamer's: VP8 and VP9 from the good plugins (which
# WebKitGTK already depends on; named for what Save's WebKit cases need).
web_packages+=(gstreamer1.0-plugins-good)
test_packages=(
  "${run_packages[@]}"
  "${web_packages[@]}"
  python3 python3-pil googletest libgtest-dev libbenchmark-dev libstb-dev valgrind
  clang libclang-rt-14-dev
  openbox wmctrl file desktop-file-utils
  weston zenity
  lintian devscripts strip-nondeterminism
  g++-mingw-w64-i686 wine wine32:i386 libgl1:i386 libgl1-mesa-dri:i386
)
case "$what" in
  run) packages=("${run_packages[@]}") ;;
  web) packages=("${web_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) echo "usage: $0 [run|web|test]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)

# npm_install: node_modules/ with exactly the versions package.json pins, from the registry
# npm is configured with; nothing done when they are there already.
npm_install() {
  [ "$what" = run ] && return 0
  (cd "$root" && node -e '
    const fs = require("fs");
    const pinned = require("./package.json").devDependencies;
    for (const [name, version] of Object.entries(pinned)) {
      let found = null;
      try { found = JSON.parse(fs.readFileSync(`node_modules/${name}/package.json`, "utf8")).version; } catch {}
      if (found !== version) process.exit(1);
    }') 2>/dev/null && return 0
  echo "install-deps: npm install in $root (package.json's pinned versions)"
  (cd "$root" && npm install --no-audit --no-fund)
}

missing=()
for p in "${packages[@]}"; do
  # dpkg-query knows a package as installed only when its status says so.
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_install
  exit
fi

needs_i386=false
for p in "${missing[@]}"; do [[ $p == *:i386 ]] && needs_i386=true; done

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  $needs_i386 && echo "Run as root: dpkg --add-architecture i386" >&2
  echo "Run as root: apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

if $needs_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${#missing[@]} Debian packages: ${missing[*]}"
apt-get update -qq
# -q, not -qq: a line per package unpacked and set up, so a long install shows its progress.
apt-get install -y -q --no-install-recommends "${missing[@]}"
npm_install
