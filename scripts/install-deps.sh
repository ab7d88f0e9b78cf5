#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quick when all are present.
# Usage: scripts/install-deps.sh [run|test]   (run: what building and running the program needs)
set -euo pipefail

what=${1:-test}

# run: building and running the program, converting pictures (imagemagick) and, without a
# display, showing it on a virtual one and recording its window (xvfb, xdotool, x11-*); the
# hardening flags Debian builds with (dpkg-buildflags, in dpkg-dev).
run_packages=(cmake g++ make pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  imagemagick xvfb xauth xdotool x11-utils x11-apps
  dpkg-dev)
test_packages=(
  "${run_packages[@]}"
  python3 googletest libgtest-dev libbenchmark-dev libstb-dev valgrind
  clang libclang-rt-14-dev
  openbox wmctrl file desktop-file-utils
  lintian devscripts strip-nondeterminism
  g++-mingw-w64-i686 wine wine32:i386 libgl1:i386 libgl1-mesa-dri:i386
)
case "$what" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  # dpkg-query knows a package as installed only when its status says so.
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
