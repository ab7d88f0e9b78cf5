#!/usr/bin/env bash
# A short fuzz run of the picture decoder: builds the linux-fuzz preset if needed, then runs the
# libFuzzer target for FUZZ_SECONDS (default 60) over a scratch copy of fuzz/corpus, the saved
# crashers and the public test pictures. Exits non-zero if the fuzzer finds a crash, a hang or a
# leak; the input that did it is kept and its path printed. Prints executions and coverage.
#   FUZZ_BUILD_DIR  build folder to use instead of build/linux-fuzz (configured like the preset)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build_dir=${FUZZ_BUILD_DIR:-$root/build/linux-fuzz}
suite_dir=$root/../shared/testdata/bmpsuite

if [ -n "${FUZZ_BUILD_DIR:-}" ]; then
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DHELVANE_FUZZ=ON -DHELVANE_TESTS=OFF >/dev/null || exit 1
else
  (cd "$root" && cmake --preset linux-fuzz >/dev/null) || exit 1
fi
cmake --build "$build_dir" -j"$(nproc)" --target bmp_fuzzer >/dev/null || {
  echo "building bmp_fuzzer failed"; cmake --build "$build_dir" --target bmp_fuzzer 2>&1 | tail -30; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp "$root"/fuzz/corpus/* "$work/corpus/"
seed_dirs=()
[ -d "$root/fuzz/crashers" ] && seed_dirs+=("$root/fuzz/crashers")
if [ -d "$suite_dir" ]; then
  seed_dirs+=("$suite_dir")
else
  echo "note: $suite_dir not found; fuzzing from our own seeds only"
fi

log=$work/fuzz.log
# New inputs go to the scratch corpus (the first folder); the others are only read.
"$build_dir/fuzz/bmp_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "${seed_dirs[@]}" >"$log" 2>&1
status=$?

grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"
if [ "$status" -ne 0 ]; then
  echo "fuzzer exit status $status; last lines of its log:"
  tail -40 "$log"
  kept=$root/build/fuzz-findings
  mkdir -p "$kept"
  for artifact in "$work"/artifacts/*; do
    [ -e "$artifact" ] || continue
    cp "$artifact" "$kept/" && echo "input kept as $kept/$(basename "$artifact")"
  done
  exit 1
fi
echo "fuzz smoke passed: no crash in ${seconds} s"
