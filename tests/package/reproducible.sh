#!/usr/bin/env bash
# Two builds of one commit give the same bytes: copies the source twice, into two folders of
# different names and depths, builds the .deb (linux-release) and the .zip (windows-i686) in
# each, with SOURCE_DATE_EPOCH set to the last commit's time as a release build sets it, and
# compares the packages byte for byte. On a difference it names the files inside that differ.
# Usage: tests/package/reproducible.sh [--reuse]
#   --reuse: the first of each pair is the package already in build/PRESET/packages (the test
#   run's package check has just built it there); only the second is built, in a temporary
#   folder: half the time.
# The last line is "reproducible: passed" or "reproducible: failed".
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 2
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || exit 2
export SOURCE_DATE_EPOCH
started=$SECONDS
reuse=false
[ "${1:-}" = --reuse ] && reuse=true

# copy_source DEST: the files git knows (committed or not) and none it ignores.
copy_source() {
  mkdir -p "$1" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} sh -c '[ -e "$1" ] && printf "%s\0" "$1"' _ {} |
    tar --null -T - -cf - | tar -xf - -C "$1"
}

# build SOURCE PRESET GENERATOR: the package's path.
build() {
  local source=$1 preset=$2 generator=$3 log=$work/build-$2-$(basename "$1").log
  (cd "$source" && cmake --preset "$preset" -DHELVANE_TESTS=OFF && cmake --build --preset "$preset" -j"$jobs" &&
    cd "build/$preset" && cpack -G "$generator") >"$log" 2>&1 ||
    { echo "reproducible: building $preset in $source failed:" >&2; tail -n 20 "$log" >&2; return 1; }
  ls "$source/build/$preset/packages/"*."${generator,,}"
}

# unpack PACKAGE DEST: the package's files, to compare one by one.
unpack() {
  mkdir -p "$2"
  case $1 in
  *.deb) dpkg-deb -x "$1" "$2" && dpkg-deb -e "$1" "$2/DEBIAN" ;;
  *.zip) (cd "$2" && unzip -q "$1") ;;
  esac
}

first=$work/one/helvane
second=$work/second/folder/deeper/src
if $reuse; then
  first=$root
else
  copy_source "$first" || { echo "reproducible: copying the source failed" >&2; exit 2; }
fi
copy_source "$second" || { echo "reproducible: copying the source failed" >&2; exit 2; }

failed=0
for target in "linux-release DEB" "windows-i686 ZIP"; do
  set -- $target
  if $reuse; then
    a=$(ls "$root/build/$1/packages/"*."${2,,}" 2>/dev/null) ||
      { echo "reproducible: no package in build/$1/packages to reuse (run tests/package/check.sh first)" >&2; failed=1; continue; }
  else
    a=$(build "$first" "$1" "$2") || { failed=1; continue; }
  fi
  b=$(build "$second" "$1" "$2") || { failed=1; continue; }
  if cmp -s "$a" "$b"; then
    echo "same bytes: ${a##*/} ($(stat -c %s "$a") bytes), built in $first and $second"
  else
    echo "DIFFERENT: ${a##*/} built in $first and in $second"
    cmp "$a" "$b" | head -n 1
    unpack "$a" "$work/a-$1" && unpack "$b" "$work/b-$1"
    diff -rq "$work/a-$1" "$work/b-$1" | sed 's/^/  /'
    failed=1
  fi
done
echo "time: $((SECONDS - started)) s"
if [ "$failed" -eq 0 ]; then echo "reproducible: passed"; else echo "reproducible: failed"; fi
exit "$failed"
