# shellcheck shell=bash
# The loop the run command saves beside the program (scripts/run.sh, which starts
# scripts/save-loop.sh in a process group of its own, its pid in `loop`): which frames go
# where, and the end of it.
#   announce_loop LOOP_FRAMES DIR OPTIONS   says which of the program's frames (loop_frames'
#                            facts) are saved in DIR, and with which of save-loop.sh's OPTIONS
#   finish_loop LOG FILES    waits for the loop; says where it is (FILES, the saved files
#                            save-loop.sh names, one a line), or why it is not there, with
#                            LOG, the saving's output (then returns 1)

loop=""

announce_loop() {
  [[ $("$1" --facts) =~ ^first=([0-9]+)\ frames=([0-9]+) ]] || fail "loop_frames states no loop"
  say "saving the loop (the program's frames ${BASH_REMATCH[1]} to $((BASH_REMATCH[1] + BASH_REMATCH[2] - 1))," \
    "drawn without a display${3:+, $3}) in $2, while the program runs"
}

finish_loop() {
  if kill -0 "$loop" 2>/dev/null; then say "waiting for the loop to be saved"; fi
  local saved=0
  wait "$loop" || saved=$?
  loop=""
  if [ "$saved" -ne 0 ]; then
    sed 's/^/    /' "$1" >&2
    echo "run: saving the loop failed (above)" >&2
    return 1
  fi
  local file
  while read -r file; do say "the loop: $file ($(du -h "$file" | cut -f1))"; done <"$2"
}
