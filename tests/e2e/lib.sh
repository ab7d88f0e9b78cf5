# shellcheck shell=bash
# The test harness, sourced by tests/e2e/run.sh and wayland.sh, tests/soak/cases.sh,
# tests/package/check.sh, the startup scripts, tests/loop/run_command.sh and bench/displays.sh:
# the one case runner, the one time scale, and helpers that start the program as a user would,
# in a fresh folder, on the X display in $DISPLAY, look at its windows by screenshot and close
# it. Needs bash, xwininfo, xdotool, xwd, convert, python3; openbox and wmctrl for the
# window-manager cases. Each job is a file under tests/e2e/harness/, whose head lists its
# functions:
#   runner.sh          the cases of a case script: listed, each run here or in a process
#   results.sh         a line for each case, the screen at a failure, the totals
#   case.sh            a case's set-up and tear-down, and the processes it leaves
#   program_kind.sh    a .exe under wine, else native: what each needs, the waits for it
#   program.sh         the program started in a fresh folder, its end, stopped
#   logos.sh           the logo.bmp a case gives it
#   waits.sh           the one polling loop, pauses, a window's going
#   input.sh           focus and keys, and whether the program got them
#   window_manager.sh  openbox and its close
#   screenshots.sh     the screenshots judged by tests/support/pixels.py
# and the display the cases look at, chosen once by `e2e_display` (set before sourcing this
# file): x11 (the default) the X display in $DISPLAY, weston a weston of the case's own on it.
# Each is a file, tests/e2e/display_<name>.sh, defining
#   find_windows NAME        ids of every viewable window with exactly that name, one a line
#   window_names             the names of the viewable windows, one a line
#   main_window              sets `window` to the program's window (within `start_seconds`),
#                            or fails the case
#   shoot WINDOW SHOT        screenshot of WINDOW as $shots/SHOT.ppm; fails if none was taken
# The time scale, the program's lifetime (running, wait_exit) and the finders by name
# (find_window, wait_window, focus) are scripts/x-windows.sh's, shared with scripts/run.sh.
#
# A failing helper returns non-zero and leaves why in `reason`, which the runner prints.

e2e_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
e2e_here="$e2e_root/tests/e2e"
e2e_python=/usr/bin/python3
[ -x "$e2e_python" ] || e2e_python=python3
reason=""

# shellcheck source=scripts/x-windows.sh
source "$e2e_root/scripts/x-windows.sh"
# shellcheck source=tests/e2e/harness/runner.sh
source "$e2e_here/harness/runner.sh"
# shellcheck source=tests/e2e/harness/results.sh
source "$e2e_here/harness/results.sh"
# shellcheck source=tests/e2e/harness/case.sh
source "$e2e_here/harness/case.sh"
# shellcheck source=tests/e2e/harness/program_kind.sh
source "$e2e_here/harness/program_kind.sh"
# shellcheck source=tests/e2e/harness/program.sh
source "$e2e_here/harness/program.sh"
# shellcheck source=tests/e2e/harness/logos.sh
source "$e2e_here/harness/logos.sh"
# shellcheck source=tests/e2e/harness/waits.sh
source "$e2e_here/harness/waits.sh"
# shellcheck source=tests/e2e/harness/input.sh
source "$e2e_here/harness/input.sh"
# shellcheck source=tests/e2e/harness/window_manager.sh
source "$e2e_here/harness/window_manager.sh"
# shellcheck source=tests/e2e/harness/screenshots.sh
source "$e2e_here/harness/screenshots.sh"

e2e_display=${e2e_display:-x11}
[ -f "$e2e_here/display_$e2e_display.sh" ] || { echo "e2e: no display $e2e_display (tests/e2e/display_*.sh)" >&2; exit 2; }
# shellcheck source=tests/e2e/display_x11.sh
source "$e2e_here/display_$e2e_display.sh"
