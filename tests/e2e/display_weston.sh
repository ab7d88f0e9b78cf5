# shellcheck shell=bash
# The Wayland display of the end-to-end harness (tests/e2e/lib.sh with e2e_display=weston, as
# tests/e2e/wayland.sh and bench/displays.sh choose): a weston of the case's own, shown as a
# window on the X display in $DISPLAY (its X11 backend), the program started as its native
# Wayland client (no DISPLAY), and the display's functions (those of display_x11.sh) looking at
# weston's windows, so that the X11 cases run here as they are. Needs weston, weston-debug and
# weston-screenshooter (Debian's weston) besides what lib.sh needs.
#
#   start_weston SHELL WIDTH HEIGHT  weston with SHELL (kiosk: the window fills the output, at
#                            the program's size the output is the window; desktop: windows
#                            with their frames, placed by weston) on an output of that size.
#                            Its X window is `weston_window`; the program starts as its client.
#                            Without weston: skips (77), fails under CI=true.
#   start_headless_weston    weston without a screen and without an input seat
#   stop_weston              (a clean-up step: e2e_cleanup runs it)
#   weston_views             "TITLE|PID|X1 Y1 X2 Y2" for each top-level window, from weston's
#                            scene graph (its debug interface, which --debug opens)
#   view_of TITLE            the first such line for TITLE
# The display's functions over weston: find_windows NAME gives weston's X window once a top-level
# window named NAME is on its output (a window's id is where it shows); window_names; shoot
# takes weston's own screenshot of its output. Keys and clicks go to weston's X window, which
# passes them to the window it gives the focus to.
#
# Found on Debian's weston 10: it stops repainting after --idle-time (300 s), and its
# screenshooter then waits for ever: --idle-time=0, and a timeout on every call to it.

weston_pid=""
weston_runtime=""
weston_window=""
weston_socket=helvane-e2e
e2e_cleanup_steps+=(stop_weston)

# weston_client COMMAND...: COMMAND as a client of the case's weston.
weston_client() {
  env -u DISPLAY XDG_RUNTIME_DIR="$weston_runtime" WAYLAND_DISPLAY="$weston_socket" "$@"
}

weston_missing() {
  local tool
  for tool in weston weston-debug weston-screenshooter; do
    command -v "$tool" >/dev/null || { reason="$tool is not installed (Debian's weston)"; return 0; }
  done
  return 1
}

# launch_weston ARGS...: weston with ARGS on its own socket in a fresh runtime folder, until its
# debug interface answers; the program's environment names it.
launch_weston() {
  if weston_missing; then
    [ "${CI:-}" = true ] && return 1
    return 77
  fi
  weston_runtime=$(mktemp -d) && chmod 700 "$weston_runtime" || { reason="no runtime folder for weston"; return 1; }
  env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET XDG_RUNTIME_DIR="$weston_runtime" \
    weston --socket="$weston_socket" --no-config --idle-time=0 --debug "$@" >"$weston_runtime/weston.log" 2>&1 &
  weston_pid=$!
  local deadline=$((SECONDS + $(scaled 20)))
  until weston_client timeout "$(scaled 5)" weston-debug -l >/dev/null 2>&1; do
    kill -0 "$weston_pid" 2>/dev/null || { reason="weston ended at its start: $(tail -n 3 "$weston_runtime/weston.log")"; return 1; }
    [ $SECONDS -lt $deadline ] || { reason="weston did not answer within $(scaled 20) s"; return 1; }
    sleep 0.2
  done
  program_env=(-u DISPLAY XDG_RUNTIME_DIR="$weston_runtime" WAYLAND_DISPLAY="$weston_socket")
}

start_weston() {
  launch_weston --backend=x11-backend.so --shell="$1-shell.so" --width="$2" --height="$3" || return
  weston_window=$(xwininfo -root -tree 2>/dev/null | awk '/"Weston Compositor - screen0"/ {print $1; exit}')
  [ -n "$weston_window" ] || { reason="weston's window is not on $DISPLAY"; return 1; }
  # The X pointer waits outside weston's window: weston sees it only once it enters from
  # outside, as a user's mouse would.
  local width height
  read -r width height < <(xdotool getdisplaygeometry)
  xdotool mousemove "$((width - 1))" "$((height - 1))"
}

start_headless_weston() { launch_weston --backend=headless-backend.so; }

stop_weston() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  [ -n "$weston_runtime" ] && rm -rf "$weston_runtime"
  weston_pid="" weston_runtime="" weston_window=""
}

weston_views() {
  weston_client timeout "$(scaled 5)" weston-debug scene-graph 2>/dev/null | awk '
    /role xdg_toplevel/ {
      match($0, /PID [0-9]+/); pid = substr($0, RSTART + 4, RLENGTH - 4)
      title = $0; sub(/.*top-level window \047/, "", title); sub(/\047 of .*/, "", title)
      pending = 1; next
    }
    pending && /position:/ { gsub(/[(),]/, " "); print title "|" pid "|" $2, $3, $5, $6; pending = 0 }'
}

view_of() { weston_views | awk -F'|' -v t="$1" '$1 == t {print; exit}'; }

find_windows() {
  [ -n "$weston_window" ] || return 0
  weston_views | awk -F'|' -v t="$1" -v w="$weston_window" '$1 == t {print w}'
}

window_names() { weston_views | cut -d'|' -f1; }

shoot() {
  local folder
  folder=$(mktemp -d)
  rm -f "$shots/$2.ppm"
  (cd "$folder" && weston_client timeout "$(scaled 10)" weston-screenshooter >/dev/null 2>&1) &&
    convert "$folder"/wayland-screenshot-*.png "$shots/$2.ppm" 2>/dev/null && [ -s "$shots/$2.ppm" ]
  local status=$?
  rm -rf "$folder"
  [ $status -eq 0 ] || reason="weston-screenshooter took no screenshot of weston's output"
  return $status
}

# The program's window is a native Wayland client's: its top-level window is the program's own.
main_window() {
  local found=$window
  window=$(wait_window Helvane "$start_seconds") || {
    window=$found
    reason="no window named Helvane on weston within $start_seconds s"
    running || reason="$reason; the program ended"
    return 1
  }
  local owner
  owner=$(view_of Helvane | cut -d'|' -f2)
  [ "$owner" = "$pid" ] || { reason="the window named Helvane belongs to process $owner, not to the program ($pid)"; return 1; }
}
