# The packages as their ecosystems' own tools judge them, sourced by tests/package/check.sh
# (which gives $deb, $zip, $work, `reason` and the check runner):
# - lintian on the .deb: no error and no warning;
# - hardening-check on every program in the .deb, and the code's control-flow instrumentation;
# - one version everywhere: CMake's, the .deb's, the .zip's name, bmpcheck --version, the .exe's;
# - helvane.exe and bmpcheck.exe read with the MinGW tools and exe_resources.py: the icon's image
#   sizes, version information, the manifest and its dpiAware value (false),
#   DYNAMIC_BASE, NX_COMPAT, no link time, the stack protector linked in.

# The version set in CMakeLists.txt's project().
project_version() {
  sed -n 's/^project(helvane VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt"
}

check_one_version() {
  local version
  version=$(project_version)
  [ -n "$version" ] || { reason="no version in CMakeLists.txt's project()"; return 1; }
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { reason="the .deb is version $(dpkg-deb -f "$deb" Version), not $version"; return 1; }
  [ "${zip##*/}" = "helvane-$version-windows-i686.zip" ] || { reason="the .zip is named ${zip##*/}"; return 1; }
  local system=$work/versioned said
  dpkg-deb -x "$deb" "$system" || { reason="dpkg-deb -x failed"; return 1; }
  said=$("$system/usr/bin/bmpcheck" --version)
  [ "$said" = "bmpcheck $version" ] || { reason="bmpcheck --version says '$said'"; return 1; }
  zcat "$system/usr/share/doc/helvane/changelog.gz" | head -n1 | grep -q "^helvane ($version) " ||
    { reason="the changelog's newest entry is not $version"; return 1; }
}

check_deb_passes_lintian() {
  local report status
  # Errors and warnings fail; the informational tags are printed for the reader.
  lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
  status=$?
  report=$(grep -v 'running with root privileges' "$work/lintian.txt")
  [ -n "$report" ] && sed 's/^/  lintian: /' <<<"$report"
  [ "$status" -eq 0 ] || { reason="lintian: $(grep -E '^(E|W):' <<<"$report" | tr '\n' ' ')"; return 1; }
}

check_linux_binaries_hardened() {
  local system=$work/hardened program report
  dpkg-deb -x "$deb" "$system" || { reason="dpkg-deb -x failed"; return 1; }
  for program in "$system"/usr/bin/*; do
    # Debian 12's own start files (crt1.o) carry no control-flow property, so no program linked
    # against them can be marked for it, whatever it was compiled with: hardening-check's
    # last line cannot pass here. The instrumentation itself is counted instead: an endbr64 at
    # each function that may be called indirectly, about 200 per program here, where a build
    # without -fcf-protection has only the 2 of the start files.
    report=$(hardening-check --nocfprotection "$program" 2>&1) ||
      { reason="hardening-check: $(grep -E 'no|unknown' <<<"$report" | grep -v 'ignored' | tr '\n' ' ')"; return 1; }
    local landings
    landings=$(objdump -d "$program" | grep -c endbr64)
    [ "$landings" -ge 20 ] ||
      { reason="${program##*/} has $landings endbr64: not built with -fcf-protection"; return 1; }
  done
  hardening-check --nocfprotection "$system"/usr/bin/* | sed 's/^/  /'
}

check_exe_resources_and_flags() {
  local name
  for name in helvane.exe bmpcheck.exe; do
    exe_has_resources_and_flags "$(find "$work/zip" -name "$name")" || return 1
  done
}

# exe_has_resources_and_flags EXE: the icon (its images' sizes), the version information, the
# manifest (its dpiAware value), DYNAMIC_BASE, NX_COMPAT, the stack protector and no build time.
exe_has_resources_and_flags() {
  local exe=$1 name=${1##*/} resources headers
  [ -f "$exe" ] || { reason="no unpacked $name (zip_contents failed)"; return 1; }
  headers=$(TZ=UTC i686-w64-mingw32-objdump -p "$exe") || { reason="objdump cannot read $name"; return 1; }
  local flag
  for flag in DYNAMIC_BASE NX_COMPAT; do
    grep -qw "$flag" <<<"$headers" || { reason="$name lacks $flag"; return 1; }
  done
  # The linker writes no time (--no-insert-timestamp); strip, packing it, writes
  # SOURCE_DATE_EPOCH, the last commit's time. Never the time of the build.
  local stamp commit_time
  stamp=$(sed -n 's/^Time\/Date[[:space:]]*//p' <<<"$headers")
  commit_time=$(TZ=UTC date -d "@$(git -C "$root" log -1 --format=%ct)" '+%a %b %e %H:%M:%S %Y')
  [ "$stamp" = "Thu Jan  1 00:00:00 1970" ] || [ "$stamp" = "$commit_time" ] ||
    { reason="$name's time is $stamp: neither none nor the last commit's ($commit_time)"; return 1; }
  grep -q 'stack smashing detected' "$exe" || { reason="$name has no stack protector linked in"; return 1; }

  resources=$(i686-w64-mingw32-windres -i "$exe" -O rc 2>&1) || { reason="windres cannot read $name's resources: $resources"; return 1; }
  local version expected
  version=$(project_version)
  for expected in '/\* RT_GROUP_ICON \*/' '/\* RT_ICON \*/' '^1 VERSIONINFO' \
    "VALUE \"ProductName\", \"Helvane\"" "VALUE \"FileDescription\", \"" "VALUE \"OriginalFilename\", \"$name\"" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    'VALUE "LegalCopyright", "Copyright' '^1 24 /\* RT_MANIFEST \*/' \
    '35138b9a-5d96-4fbd-8e2d-a2440225f93a' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' \
    'requestedExecutionLevel level=""asInvoker""'; do
    grep -q -- "$expected" <<<"$resources" || { reason="$name's resources lack $expected"; return 1; }
  done
  # The icon's images by their sides, as the group lists them and as they are, and the
  # manifest's dpiAware value: not DPI aware, on purpose (README.md, "Installing").
  local said
  said=$("$python" "$root/tests/package/exe_resources.py" "$exe" 2>&1) || { reason="$name: $said"; return 1; }
  [ "$said" = $'icon: 16 24 32 48 256\ndpiAware: false' ] ||
    { reason="$name's icon and manifest say \"$(tr '\n' ';' <<<"$said")\", expected icon: 16 24 32 48 256; dpiAware: false"; return 1; }
}
