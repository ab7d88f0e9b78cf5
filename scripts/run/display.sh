# shellcheck shell=bash
# The run command's display (scripts/run.sh), chosen before a build that may take minutes: the
# user's (X11, else Wayland) when it can be reached, else a virtual one that scripts/with-xvfb.sh
# makes, on which the command runs itself again (HELVANE_RUN_ON_XVFB set).
#   on_virtual_display       whether this is the command again, on the virtual display
#   display_reachable        whether the user's display can be reached; says which, or why not
#   restart_on_virtual_display [OPTIONS] [PICTURE]   the command again, with them, on a virtual
#                            display (does not return)

on_virtual_display() { [ -n "${HELVANE_RUN_ON_XVFB:-}" ]; }

wayland_reachable() {
  [ -n "${WAYLAND_DISPLAY:-}" ] || return 1
  case "$WAYLAND_DISPLAY" in
  /*) [ -S "$WAYLAND_DISPLAY" ] ;;
  *) [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] ;;
  esac
}

x11_reachable() {
  [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1
}

display_reachable() {
  if x11_reachable; then
    say "showing the window on display $DISPLAY"
  elif wayland_reachable; then
    say "showing the window on Wayland display $WAYLAND_DISPLAY"
  elif [ -n "${DISPLAY:-}" ]; then
    say "display $DISPLAY cannot be reached: the program will run on a virtual display instead"
    return 1
  else
    say "no display (DISPLAY is not set): the program will run on a virtual display instead"
    return 1
  fi
}

restart_on_virtual_display() {
  say "starting a virtual display (scripts/with-xvfb.sh)"
  HELVANE_RUN_ON_XVFB=1 exec "$root/scripts/with-xvfb.sh" "$root/scripts/run.sh" "$@"
}
