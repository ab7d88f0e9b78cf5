#!/usr/bin/env bash
# The packages as users get them. Builds the .deb (linux-release, only the two programs) and
# the .zip (windows-i686), checks what each holds and what `cmake --install` puts where, then
# unpacks the .deb into a throwaway root and starts the packaged program as its menu entry
# does, in the entry's folder, on the X display in $DISPLAY under a window manager: the
# textured cube must appear, and the window manager's close must end it with exit code 0.
# The packages are also held to their ecosystems' own tools: see release_checks.sh.
# Usage: tests/package/check.sh   (run under scripts/with-xvfb.sh)
# The last line is "package: N passed, M failed" (and ", K skipped"). Exit code 0, 1 on a
# failure (under CI=true a skipped check is one), 77 when every check skipped.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 2
[ -n "${DISPLAY:-}" ] || { echo "package: no DISPLAY (run under scripts/with-xvfb.sh)" >&2; exit 2; }
jobs=${JOBS:-$(nproc)}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d)
# Finding windows, screenshots and their colours, the window manager, and the case runner:
# the end-to-end cases' helpers (they keep the program's pid in `pid` and why a check failed in
# `reason`). Every check_<name> function below is a check, run in the order written.
source "$root/tests/e2e/lib.sh"
shots=$work
# A CI run holds the packages to every check: one that cannot run there fails.
[ "${CI:-}" = true ] && skips_fail=true
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# --- building ----------------------------------------------------------------------------

# build_package PRESET GENERATOR: configures PRESET if needed, builds only what is packed, and
# prints the package's path.
build_package() {
  local preset=$1 generator=$2 dir=$root/build/$1 log=$work/build-$1.log
  { [ -f "$dir/CPackConfig.cmake" ] || cmake --preset "$preset"; } >"$log" 2>&1 &&
    cmake --build --preset "$preset" -j"$jobs" --target helvane bmpcheck >>"$log" 2>&1 &&
    rm -rf "$dir/packages" &&
    (cd "$dir" && cpack -G "$generator") >>"$log" 2>&1 || {
    echo "package: building the $generator package ($preset) failed:" >&2
    tail -n 30 "$log" >&2
    return 1
  }
  ls "$dir"/packages/*."${generator,,}"
}
echo "== building the packages"
deb=$(build_package linux-release DEB) || exit 1
zip=$(build_package windows-i686 ZIP) || exit 1
echo "$deb"
echo "$zip"

# --- checks ------------------------------------------------------------------------------

# same_lines ACTUAL EXPECTED: two lists, as sorted lines, are the same; else says the difference.
same_lines() {
  local difference
  difference=$(diff <(sort <<<"$1") <(sort <<<"$2"))
  [ -z "$difference" ] || { reason="unexpected contents (< found, > expected): $(tr '\n' ' ' <<<"$difference")"; return 1; }
}

# release_files PREFIX: what Debian asks of a package besides the programs (copyright,
# changelog, manual pages, the menu icon), as installed under PREFIX.
release_files() {
  printf "$1/%s\n" share/doc/helvane/copyright share/doc/helvane/changelog.gz \
    share/man/man1/helvane.1.gz share/man/man1/bmpcheck.1.gz
  local size
  for size in 16 22 24 32 48 64 128 256; do echo "$1/share/icons/hicolor/${size}x$size/apps/helvane.png"; done
}

# desktop_value FILE KEY: a key's value in the [Desktop Entry] group.
desktop_value() {
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1" | head -n1
}

check_install_puts_files_in_place() {
  local prefix=$work/prefix
  cmake --install "$root/build/linux-release" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { reason="cmake --install failed: $(tail -n 3 "$work/install.log")"; return 1; }
  same_lines "$(cd "$prefix" && find . -type f | sort)" \
    "$(printf '%s\n' ./bin/helvane ./bin/bmpcheck ./share/helvane/logo.bmp ./share/applications/helvane.desktop; release_files .)" ||
    return 1
  [ -x "$prefix/bin/helvane" ] && [ -x "$prefix/bin/bmpcheck" ] || { reason="the programs are not executable"; return 1; }
  cmp -s "$prefix/share/helvane/logo.bmp" "$root/assets/logo.bmp" || { reason="the installed logo is not ours"; return 1; }
  local path
  path=$(desktop_value "$prefix/share/applications/helvane.desktop" Path)
  [ "$path" = "$prefix/share/helvane" ] || { reason="desktop entry Path=$path, expected $prefix/share/helvane"; return 1; }
  "$prefix/bin/bmpcheck" "$prefix/share/helvane/logo.bmp" >/dev/null || { reason="the installed bmpcheck refuses the installed logo"; return 1; }
}

check_deb_contents() {
  same_lines "$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$')" \
    "$(printf '%s\n' ./usr/bin/helvane ./usr/bin/bmpcheck ./usr/share/helvane/logo.bmp ./usr/share/applications/helvane.desktop; release_files ./usr)" ||
    return 1
  local depends names dependency
  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
  for dependency in libc6 libgl1 libglu1-mesa libsdl2-2.0-0 libstdc++6; do
    grep -qxF "$dependency" <<<"$names" || { reason="Depends lacks $dependency: $depends"; return 1; }
  done
  # What draws on Wayland: the window's frame, the boxes.
  local recommends
  recommends=$(dpkg-deb -f "$deb" Recommends | tr ',|' '\n\n' | awk '{print $1}')
  for dependency in libgl1-mesa-dri libdecor-0-plugin-1-cairo yad zenity; do
    grep -qxF "$dependency" <<<"$recommends" || { reason="Recommends lacks $dependency: $(dpkg-deb -f "$deb" Recommends)"; return 1; }
  done
  [ "$(dpkg-deb -f "$deb" Package)" = helvane ] || { reason="the package is not named helvane"; return 1; }
  dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/share/applications/helvane.desktop >"$work/helvane.desktop" &&
    desktop-file-validate "$work/helvane.desktop" >"$work/validate.log" 2>&1 ||
    { reason="the desktop entry is not valid: $(head -n 3 "$work/validate.log")"; return 1; }
}

check_zip_contents() {
  local listing
  listing=$("$python" - "$zip" "$work/zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    z.extractall(sys.argv[2])
    for name in z.namelist():
        if not name.endswith("/"):
            print(name.split("/", 1)[1] if "/" in name else name)
PY
  ) || { reason="the .zip does not open"; return 1; }
  same_lines "$listing" "$(printf '%s\n' helvane.exe bmpcheck.exe logo.bmp README.txt LICENSE.txt)" || return 1
  local folder
  folder=$(dirname "$(find "$work/zip" -name helvane.exe)")
  cmp -s "$folder/logo.bmp" "$root/assets/logo.bmp" || { reason="logo.bmp in the .zip is not ours"; return 1; }
  # 32-bit Windows programs that need only what every Windows has.
  local exe dll
  for exe in helvane.exe bmpcheck.exe; do
    file -b "$folder/$exe" | grep -q 'PE32 executable.*Intel 80386' || { reason="$exe is not a 32-bit Windows program"; return 1; }
    for dll in $(i686-w64-mingw32-objdump -p "$folder/$exe" | sed -n 's/.*DLL Name: //p'); do
      case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | opengl32.dll | glu32.dll | msvcrt.dll | advapi32.dll | shell32.dll | api-ms-win-*) ;;
      *) reason="$exe needs $dll, which Windows does not have"; return 1 ;;
      esac
    done
  done
  # Plain text with Windows line ends, every line ending in one.
  local readme=$folder/README.txt
  file -b "$readme" | grep -q '^ASCII text, with CRLF line terminators$' || { reason="README.txt: $(file -b "$readme")"; return 1; }
  grep -q 'bmpcheck' "$readme" || { reason="README.txt does not tell of bmpcheck"; return 1; }
}

# No packaged program carries the tests' hooks: the input observer (tests/e2e/input_observer.cpp)
# goes only into a test build's program (HELVANE_TEST_HOOKS), and holds the name of the
# variable it reads.
check_no_test_hooks_in_the_programs() {
  local name folder
  for name in helvane bmpcheck; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x -O "./usr/bin/$name" >"$work/packaged-$name" &&
      [ -s "$work/packaged-$name" ] || { reason="no usr/bin/$name in the .deb"; return 1; }
    ! grep -qaF HELVANE_INPUT_LOG "$work/packaged-$name" || { reason="the .deb's $name carries the tests' input observer"; return 1; }
  done
  folder=$(dirname "$(find "$work/zip" -name helvane.exe)")
  [ -f "$folder/helvane.exe" ] || { reason="no unpacked .zip (zip_contents failed)"; return 1; }
  for name in helvane.exe bmpcheck.exe; do
    ! grep -qaF HELVANE_INPUT_LOG "$folder/$name" || { reason="the .zip's $name carries the tests' input observer"; return 1; }
  done
}

# --- the packaged program, started as its menu entry starts it ----------------------------

# shows_logo_and_closes PROGRAM FOLDER COMMAND...: starts COMMAND (which runs PROGRAM) in
# FOLDER under openbox, with the end-to-end cases' waits for PROGRAM; its window must show the
# logo, and the window manager's close must end it with exit code 0.
shows_logo_and_closes() {
  program=$1
  local folder=$2
  shift 2
  e2e_waits_for_program
  [ -n "$openbox_pid" ] || start_openbox || return 1
  (cd "$folder" && exec "$@") >"$work/program.log" 2>&1 &
  pid=$!
  main_window && wait_shows "$window" packaged shows_logo && close_by_window_manager "$window" && return 0
  reason="$reason; the program's output: $(tail -n 3 "$work/program.log" | tr '\n' ' ')"
  return 1
}

check_packaged_program_shows_the_logo_and_closes() {
  local system=$work/root
  dpkg-deb -x "$deb" "$system" || { reason="dpkg-deb -x failed"; return 1; }
  local entry=$system/usr/share/applications/helvane.desktop
  local exec path
  exec=$(desktop_value "$entry" Exec)
  path=$(desktop_value "$entry" Path)
  [ -n "$exec" ] && [ -n "$path" ] || { reason="the desktop entry has no Exec or no Path"; return 1; }
  # Exec must name a program of the package.
  local program=$system/usr/bin/${exec%% *}
  [ -x "$program" ] || { reason="Exec=$exec is not in the package's usr/bin"; return 1; }
  [ -f "$system$path/logo.bmp" ] || { reason="no logo.bmp in the entry's folder Path=$path"; return 1; }
  "$system/usr/bin/bmpcheck" "$system$path/logo.bmp" >/dev/null || { reason="the packaged bmpcheck refuses the packaged logo"; return 1; }

  # The launcher finds the program on PATH, which in the throwaway root starts with its usr/bin.
  shows_logo_and_closes "$program" "$system$path" env PATH="$system/usr/bin:$PATH" ${exec}
}

# The .zip's program, started from its folder as a double-click starts it, under wine.
check_zip_program_shows_the_logo_and_closes() {
  command -v wine >/dev/null 2>&1 || { reason="no wine here"; return 77; }
  local folder
  folder=$(dirname "$(find "$work/zip" -name helvane.exe)")
  [ -f "$folder/helvane.exe" ] || { reason="no unpacked .zip (zip_contents failed)"; return 1; }
  # Through start /wait, as the end-to-end cases do: the exit code as the program gave it.
  shows_logo_and_closes "$folder/helvane.exe" "$folder" wine start /wait /b helvane.exe
}

mapfile -t checks < <(list_cases check | cut -d' ' -f2)
# Then the packages as lintian, hardening-check and the MinGW tools see them, which read what
# the checks above unpacked.
source "$root/tests/package/release_checks.sh"
mapfile -t release_checks < <(list_cases check | cut -d' ' -f2 | grep -vxF -f <(printf '%s\n' "${checks[@]}"))
run_cases package run_case "${checks[@]/#/check_}" "${release_checks[@]/#/check_}"
