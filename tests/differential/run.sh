#!/usr/bin/env bash
# Runs input_log (input_log.cpp) built for Windows under wine and built over the emulation,
# each on the X display in $DISPLAY with the same xdotool input, and requires the two logs to
# be equal: Windows' queue is the reference, and wine follows it. Prints the diff when not.
# Usage: run.sh NATIVE_PROGRAM WINDOWS_PROGRAM    (exit 0 equal, 1 different or failed)
# With KEEP_OUT naming a folder, the two runs' folders (their logs) are left there.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 NATIVE_PROGRAM WINDOWS_PROGRAM" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -n "${DISPLAY:-}" ] || { echo "input_log: no X display" >&2; exit 1; }
out=${KEEP_OUT:-$(mktemp -d)}
pid=""
restore_keymap() { [ ! -s "$out/keymap.xkb" ] || xkbcomp -w0 "$out/keymap.xkb" "$DISPLAY" 2>/dev/null; }
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; restore_keymap; [ -n "${KEEP_OUT:-}" ] || rm -rf "$out"' EXIT
# X's default keymap makes Ctrl+Alt+F4 the server's "switch to console 4", which neither
# program then sees as F4; for these runs the function keys stay function keys.
if ! { xkbcomp -w0 "$DISPLAY" "$out/keymap.xkb" 2>/dev/null && setxkbmap -option srvrkeys:none; }; then
  echo "input_log: could not set the keymap" >&2
  exit 1
fi
title="helvane input log"
# Long enough for wine under emulation on a busy machine; a run that passes ends sooner.
seconds=$((300 * ${HELVANE_TIME_SCALE:-1}))

# drive NAME PROGRAM: the program in $out/NAME, fed each scenario's input as it asks for it;
# its log left in $out/NAME/input.log.
drive() {
  local dir=$out/$1 program=$2 deadline=$((SECONDS + seconds)) window="" done=0 line
  mkdir -p "$dir" && cd "$dir" || return 1
  case $program in
  *.exe)
    export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
    wineserver -p30 >/dev/null 2>&1
    wine "$program" >output.txt 2>&1 &
    ;;
  *) env SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 "$program" >output.txt 2>&1 & ;;
  esac
  pid=$!
  until window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1) && [ -n "$window" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "$1: no window" >&2
      return 1
    fi
    sleep 0.2
  done
  xdotool mousemove --window "$window" 60 60
  xdotool windowfocus --sync "$window"
  # Each "scenario" line asks for its input, then the middle click that ends it.
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    mapfile -t lines < <(grep '^scenario ' input.log 2>/dev/null)
    while [ "$done" -lt "${#lines[@]}" ]; do
      line=${lines[$done]}
      echo "$1: ${line%%:*}"
      # shellcheck disable=SC2086 # the scenario's arguments, word by word
      xdotool ${line#*: } click 2
      done=$((done + 1))
    done
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "$1: still running after $seconds s, at: $(tail -n1 input.log)" >&2
    return 1
  fi
  wait "$pid"
  local code=$?
  pid=""
  if ! grep -qx end input.log 2>/dev/null; then
    echo "$1: ended ($code) before its last scenario" >&2
    cat output.txt >&2
    return 1
  fi
}

if ! { native=$(realpath "$1") && windows=$(realpath "$2"); }; then
  echo "input_log: both programs are needed (the Windows one from the windows-i686 preset)" >&2
  exit 1
fi
drive native "$native" && drive windows "$windows" || exit 1
if ! diff -u "$out/windows/input.log" "$out/native/input.log" >"$out/diff"; then
  echo "input_log: the emulation's messages (+) differ from wine's (-):"
  cat "$out/diff"
  exit 1
fi
log=$out/native/input.log
echo "input_log: $(grep -c '^scenario ' "$log") scenarios, $(wc -l <"$log") lines, equal"
