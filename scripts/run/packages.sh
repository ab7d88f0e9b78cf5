# shellcheck shell=bash
# The run command's Debian packages (scripts/run.sh): scripts/install-deps.sh's "run" set,
# checked once, not again when the command runs itself on a virtual display (display.sh).
#   check_packages           installs what is missing (as root), else says what to install

check_packages() {
  [ -z "${HELVANE_RUN_ON_XVFB:-}" ] || return 0
  say "checking the Debian packages it needs (scripts/install-deps.sh run)"
  "$root/scripts/install-deps.sh" run
}
