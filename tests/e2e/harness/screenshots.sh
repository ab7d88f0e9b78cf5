# shellcheck shell=bash
# What the screen shows (tests/e2e/lib.sh): the case's screenshots, judged by the one pixel
# module, tests/support/pixels.py, which says why a picture fails. SHOT is a name; the file is
# $shots/SHOT.ppm, taken by the display's `shoot WINDOW SHOT`. Needs convert and python3.
#   shows_logo SHOT          each logo colour covers a good part of the window
#   shows_white_cube SHOT    a white cube, none of the logo's colours
#   shows_error_icon SHOT    the error icon's red (a box's picture)
#   wait_shows WINDOW SHOT CHECK    screenshots until CHECK passes (`frame_seconds`)
#   wait_turning WINDOW SHOT another screenshot until it differs from SHOT (`frame_seconds`)
#   shoot_screen SHOT        the whole X screen as $shots/SHOT.png
#   keep_shots_as_png        each of the case's screenshots turned to PNG, for the record
# A check returns 1 when the picture fails it and 2 when the screenshot itself is broken
# (empty, cut, not a picture): wait_shows then fails at once.

shows_logo() { pixel_check shows-logo "$1"; }
shows_white_cube() { pixel_check shows-white-cube "$1"; }
shows_error_icon() { pixel_check shows-error-icon "$1"; }

# pixel_check CHECK SHOT...: the pixel module's CHECK on the screenshots; its line becomes
# `reason` when the picture fails (1) and when a screenshot is broken (2).
pixel_check() {
  local check=$1 files=() name output status
  shift
  for name in "$@"; do files+=("$shots/$name.ppm"); done
  output=$("$e2e_python" "$e2e_root/tests/support/pixels.py" "$check" "${files[@]}" 2>&1)
  status=$?
  case $status in
  0) return 0 ;;
  1) reason=$output ;;
  2) reason="broken screenshot: $output" ;;
  *) reason="pixels.py $check failed ($status): $output" ;;
  esac
  [ $status -eq 1 ] || return 2
  return 1
}

# The first frames may not be on the screen yet, and where a box was, the window keeps the
# box's pixels until the next frame: so several tries, but none after a broken screenshot.
wait_shows() {
  poll "$frame_seconds" 0.25 shot_shows "$@"
  case $? in
  0) return 0 ;;
  2) return 1 ;;
  esac
  reason="$reason (for $frame_seconds s)"
  return 1
}

# shot_shows WINDOW SHOT CHECK: one screenshot, CHECK's status on it; 2 when none was taken.
shot_shows() {
  shoot "$1" "$2" || return 2
  "$3" "$2"
}

wait_turning() {
  poll "$frame_seconds" 0 turned_since "$1" "$2"
  case $? in
  0) return 0 ;;
  2) return 1 ;;
  esac
  reason="the picture did not change in $frame_seconds s: the cube does not turn"
  return 1
}

# turned_since WINDOW SHOT: a moment on, SHOT-later differs from SHOT; 2 when no screenshot
# could be taken or one is broken.
turned_since() {
  sleep 0.25
  shoot "$1" "$2-later" || return 2
  pixel_check turned "$2" "$2-later"
}

shoot_screen() {
  xwd -root -silent 2>/dev/null | convert xwd:- "$shots/$1.png" 2>/dev/null
}

keep_shots_as_png() {
  local ppm
  for ppm in "$shots"/*.ppm; do
    [ -s "$ppm" ] && convert "$ppm" "${ppm%.ppm}.png" 2>/dev/null
    rm -f "$ppm"
  done
}
