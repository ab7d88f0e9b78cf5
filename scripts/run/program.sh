# shellcheck shell=bash
# The program as the run command runs it (scripts/run.sh), in FOLDER, which holds its
# logo.bmp. Each function returns the program's exit code; `program` is its process while it
# runs in the background, for the command's clean-up.
#   show_window HELVANE FOLDER     on the user's display, until the user closes the window
#   picture_window HELVANE FOLDER OUT   on the virtual display: its output in OUT/helvane.log,
#                            a picture of its window as OUT/helvane.png, then Alt+F4, as a user
#                            closes it; fails the command when any of that cannot be done

program=""

show_window() {
  say "starting the program; close its window to end it"
  local code=0
  (cd "$2" && "$1") || code=$?
  say "the program ended with exit code $code"
  return "$code"
}

# The window found, a running program told from an ended one, focus: scripts/x-windows.sh's;
# its windows are X windows.
# shellcheck source=scripts/x-windows.sh
source "$root/scripts/x-windows.sh"
find_windows() { find_x_windows "$1"; }

picture_window() {
  local helvane=$1 folder=$2 out=$3 window code
  say "starting the program on $DISPLAY"
  (cd "$folder" && exec "$helvane") >"$out/helvane.log" 2>&1 &
  program=$!
  pid=$program  # x-windows.sh's name for the program it watches

  if ! window=$(wait_window Helvane "$(scaled 20)"); then
    sed 's/^/    /' "$out/helvane.log" >&2
    fail "the program showed no window (its output is above and in $out/helvane.log)"
  fi
  sleep 1  # the first frames
  # Held still while the picture is taken, so that it shows one whole frame.
  kill -STOP "$program" 2>/dev/null || fail "the program ended before its window was pictured (see $out/helvane.log)"
  xwd -id "$window" -silent >"$folder/window.xwd" || { kill -CONT "$program"; fail "the window went away"; }
  kill -CONT "$program"
  convert "$folder/window.xwd" "$out/helvane.png" || fail "ImageMagick could not convert the window's picture"

  say "closing the window with Alt+F4"
  focus "$window" || true
  xdotool key alt+F4 >/dev/null 2>&1 || true
  if ! wait_exit "$(scaled 10)"; then
    fail "the program did not end within $(scaled 10) s of Alt+F4"
  fi
  code=$exit_code
  program=""
  if [ -s "$out/helvane.log" ]; then
    say "the program said:"
    sed 's/^/    /' "$out/helvane.log"
  fi
  say "a picture of the window: $out/helvane.png"
  say "the program ended with exit code $code"
  return "$code"
}
