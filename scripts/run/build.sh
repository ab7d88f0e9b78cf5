# shellcheck shell=bash
# The run command's build (scripts/run.sh): the program and the tools the command uses, in the
# user's build, linux-release, without the tests (it needs no test framework). Its log is
# run-build.log there; a failure shows its end.
#   release_build            the build's folder, from the source root; its programs in bin/
#   build_programs           configures and builds helvane, bmpcheck, frame_rate, loop_frames

release_build=build/linux-release

build_programs() {
  local log=$release_build/run-build.log built
  say "building the program, bmpcheck, frame_rate and loop_frames in $release_build (the first build takes a few minutes)"
  mkdir -p "$release_build"
  if ! cmake --preset linux-release -DHELVANE_TESTS=OFF >"$log" 2>&1; then
    cat "$log" >&2
    fail "configuring failed (above)"
  fi
  set +e
  cmake --build --preset linux-release -j"$(nproc)" --target helvane bmpcheck frame_rate loop_frames 2>&1 |
    tee -a "$log" |
    grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)' | sed -u 's/^/run:   /'
  built=${PIPESTATUS[0]}
  set -e
  if [ "$built" -ne 0 ]; then
    tail -n 40 "$log" >&2
    fail "the build failed (the end of $log is above)"
  fi
}
