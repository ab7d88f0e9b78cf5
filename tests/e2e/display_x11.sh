# shellcheck shell=bash
# The X11 display of the end-to-end harness (tests/e2e/lib.sh, e2e_display=x11, the default):
# the program's windows on the X display in $DISPLAY, as xwininfo sees them, and screenshots
# by xwd; the X window finder is scripts/x-windows.sh's. Every display file defines the
# same functions, which lib.sh documents: find_windows, window_names, main_window, shoot.

find_windows() {
  find_x_windows "$1"
}

# The names of the viewable windows, one a line.
window_names() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk '$1 ~ /^0x/ && $2 ~ /^"/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable &&
      xwininfo -root -tree 2>/dev/null | awk -v id="$id" '$1 == id {sub(/^[^"]*"/, ""); sub(/".*/, ""); print}'
  done
}

main_window() {
  window=$(wait_window Helvane "$start_seconds") && return 0
  if running; then
    reason="no window named Helvane within $start_seconds s"
    ! find_window Error >/dev/null || reason="$reason, an Error box instead: the program could not start"
  else
    wait "$pid"
    reason="the program ended with exit code $? and no window"
    pid=""
  fi
  return 1
}

shoot() {
  rm -f "$shots/$2.ppm"
  xwd -id "$1" -silent 2>/dev/null | convert xwd:- "$shots/$2.ppm" 2>/dev/null && [ -s "$shots/$2.ppm" ] ||
    { reason="no screenshot of window $1 (gone?)"; return 1; }
}
