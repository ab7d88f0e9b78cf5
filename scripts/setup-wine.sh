#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable under wine here and prepares a wine prefix.
# Run as root after scripts/install-deps.sh test. Quick when all is already set up.
# Usage: scripts/setup-wine.sh [PREFIX]   (default: $WINEPREFIX, else ~/.wine)
set -euo pipefail

prefix=${1:-${WINEPREFIX:-$HOME/.wine}}
t0=$(date +%s%N)
binfmt=/proc/sys/fs/binfmt_misc
qemu=/usr/bin/qemu-i386

# Some kernels of this machine kind have IA32 emulation built in but cannot
# exec i386 ELF (Exec format error), and wine's 32-bit loader is i386. An
# existing qemu-i386 entry means we are on such a kernel; nobody registers it
# where i386 runs natively.
if [ -e $binfmt/qemu-i386 ] || ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  # qemu-user 7.2 (bookworm) ignores MAP_FIXED_NOREPLACE and scans guest pages
  # one by one on every mmap, so wine's address-space reservation loop costs
  # 60-90 s per process; qemu 10 (bookworm-backports) starts wine in ~0.3 s.
  version=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  if [ -z "$version" ] || dpkg --compare-versions "$version" lt 1:9; then
    list=/etc/apt/sources.list.d/bookworm-backports.list
    [ -e $list ] || echo 'deb http://deb.debian.org/debian bookworm-backports main' > $list
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # qemu-user 10 is static itself; it Breaks the old qemu-user-static, which apt upgrades too.
    apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user >/dev/null
  fi
  mountpoint -q $binfmt || mount -t binfmt_misc binfmt_misc $binfmt
  # Replace an entry that points at another (e.g. the slow 7.2) interpreter.
  if [ -e $binfmt/qemu-i386 ] && ! grep -qx "interpreter $qemu" $binfmt/qemu-i386; then
    echo -1 > $binfmt/qemu-i386
  fi
  if [ ! -e $binfmt/qemu-i386 ]; then
    # F: the kernel opens the interpreter now, so it also works inside chroots/namespaces.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' \
      > $binfmt/register
  fi
  /usr/lib/wine/wine --version >/dev/null
fi

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  # No display and no mono/gecko: keeps wineboot silent and off the network.
  # -w waits until wineboot's processes have written the registry out.
  env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' \
    sh -c 'wineboot --init >/dev/null 2>&1 && wineserver -w'
fi

echo "setup-wine: prefix $prefix ready in $(( ($(date +%s%N) - t0) / 1000000 )) ms"
