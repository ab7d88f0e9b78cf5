#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable under wine here and prepares a wine prefix.
# Run as root after scripts/install-deps.sh test. Quick when all is already set up.
# Usage: scripts/setup-wine.sh [PREFIX]   (default: $WINEPREFIX, else ~/.wine)
set -euo pipefail

prefix=${1:-${WINEPREFIX:-$HOME/.wine}}
t0=$(date +%s%N)

# The address of the Debian archive this machine already installs bookworm from, read from
# its apt sources (one-line or deb822 form), so backports come from the same place.
debian_archive() {
  local files=() file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && files+=("$file")
  done
  [ ${#files[@]} -gt 0 ] || return 1
  awk '
    function flush() { if (uris != "" && suite) print uris; uris = ""; suite = 0 }
    FNR == 1 { flush() }
    /^deb[ \t]/ {
      i = 2; if ($2 ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == "bookworm") print $i
    }
    /^URIs:/ { uris = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") suite = 1 }
    /^[ \t]*$/ { flush() }
    END { flush() }
  ' "${files[@]}" 2>/dev/null | grep -m1 .
}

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
    if [ ! -e $list ]; then
      archive=$(debian_archive) || {
        echo "setup-wine: no Debian archive for bookworm in the apt sources; add bookworm-backports by hand" >&2
        exit 1
      }
      echo "deb $archive bookworm-backports main" > $list
    fi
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
