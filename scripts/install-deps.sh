#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quick when all are present.
# Usage: scripts/install-deps.sh [run|test]   (run: what building and running the program needs)
set -euo pipefail

what=${1:-test}

run_packages=(cmake g++ make pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri)
test_packages=(
  "${run_packages[@]}"
  googletest libgtest-dev libbenchmark-dev libstb-dev valgrind
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick openbox wmctrl
  g++-mingw-w64-i686 wine wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 x11-apps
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
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
