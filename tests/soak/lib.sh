# Helpers for the soak and fault cases, on top of tests/e2e/lib.sh (sourced first).
#
#   with_logo_folder | with_unreadable_logo | with_dangling_logo | with_sparse_huge_logo |
#   with_fifo_logo            SETUPs for start_program: a logo.bmp that is no picture file
#   user_without_rights       finds a user who may not read the unreadable logo (nobody when
#                             we are root); 77 and `reason` when there is none here
#   start_another_program LOG       one more program in the same folder; pid in `other_pid`
#   process_state             how the program's process stands (for a failure's reason)
#   white_cube_after_any_box SHOT [SECONDS]   what a bad logo must give: at most one Error box,
#                             which Enter closes, then a turning white cube, the first of the
#                             two within SECONDS (20); `box_seen` tells whether a box came
#   no_leftovers              no window named Helvane or Error on the screen once the close has
#                             had its time (wine takes an ended program's windows down after it),
#                             no process of the program left (marked by E2E_CASE_FOLDER, as
#                             stop_program finds them)

# A user who may not read the unreadable logo: nobody, when we are root (natively only: wine
# runs only in a prefix its user owns, and the one here is root's). Fails with `reason` and
# 77 when that cannot be had here. Sets `run_as`, which start_program then uses.
user_without_rights() {
  run_as=()
  [ "$(id -u)" -eq 0 ] || return 0  # we are such a user already
  $on_wine && { reason="wine runs only in a prefix its user owns, and the one here is root's"; return 77; }
  command -v setpriv >/dev/null || { reason="setpriv is missing"; return 77; }
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  "${run_as[@]}" test -x "$program" ||
    { reason="user nobody cannot run $program (a folder on its path is closed)"; return 77; }
}

# start_another_program LOG: one more program in the folder of the running one, started as
# start_program starts it; its process id in `other_pid`.
other_pid=""
start_another_program() {
  launch_program "$1"
  other_pid=$!
}

with_logo_folder() { mkdir logo.bmp && cp "$logo" logo.bmp/logo.bmp; }
with_unreadable_logo() { cp "$logo" logo.bmp && chmod 000 logo.bmp && chmod 755 .; }
with_dangling_logo() { ln -s missing-picture.bmp logo.bmp; }
with_fifo_logo() { mkfifo logo.bmp; }

# 1 GiB, almost all of it holes, with headers announcing a 20000 x 20000 picture. At 24 bits
# per pixel (the short form) the pixels would need 1.2 GB, more than the file holds; at 8 bits
# (SOAK_LONG) they fit, 400 MB of indexes that make 1.2 GB once converted to 24-bit colour.
# The headers come from the tests' BMP writer (bmp_headers beside the program).
with_sparse_huge_logo() {
  local writer bits
  writer=$(dirname "$program")/bmp_headers
  bits=$([ -n "${SOAK_LONG:-}" ] && echo 8 || echo 24)
  if $on_wine; then
    wine "$writer.exe" 20000 20000 "$bits" logo.bmp >/dev/null 2>&1
  else
    "$writer" 20000 20000 "$bits" logo.bmp
  fi && [ -s logo.bmp ] && truncate -s 1G logo.bmp
}

# Where a program that does not answer is stuck: its state and kernel wait channel.
process_state() {
  [ -n "$pid" ] && [ -e "/proc/$pid" ] || { echo "not running"; return; }
  local state
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
  echo "state $state, waiting in $(cat "/proc/$pid/wchan" 2>/dev/null || echo '?')"
}

# A bad logo: either the cube is white with no box, or one Error box comes first, Enter
# closes it, and then the cube is white. Either way the cube must turn. Waits up to SECONDS
# for the first of the two (a 1 GiB logo takes its time to read), then up to 10 s more.
box_seen=""
white_cube_after_any_box() {
  box_seen=""
  main_window || return 1
  local seconds=${2:-$(scaled 20)} box
  local deadline=$((SECONDS + seconds))
  while :; do
    running || { wait "$pid"; reason="the program ended with exit code $? while loading the logo"; pid=""; return 1; }
    if box=$(find_window Error); then
      box_seen=yes
      sleep 0.3
      shoot "$box" "$1-box"
      focus "$box"
      xdotool key Return
      wait_gone Error || { reason="Enter did not close the Error box"; return 1; }
      break
    fi
    shoot "$window" "$1" || return 1
    shows_white_cube "$1" && break
    if [ $SECONDS -ge $deadline ]; then
      reason="neither a white cube nor an Error box within $seconds s; the program: $(process_state)"
      return 1
    fi
    sleep 0.25
  done
  wait_shows "$window" "$1" shows_white_cube && wait_turning "$window" "$1"
}

no_leftovers() {
  local name
  for name in Helvane Error; do
    wait_gone "$name" || { reason="a window named $name is still on the screen after $close_seconds s"; return 1; }
  done
  [ -n "$workdir" ] || return 0
  local leftover
  for leftover in $(program_processes); do
    reason="process $leftover ($(tr '\0' ' ' <"/proc/$leftover/cmdline" 2>/dev/null)) is still running"
    return 1
  done
}

