#!/usr/bin/env bash
# bmpcheck as a user runs it: each exit code with its output, on pictures made here.
# Usage: bmpcheck_cli.sh LOGO BMPCHECK [ARGS...]   (BMPCHECK may be "wine bmpcheck.exe")
# The last line is "bmpcheck_cli: N passed, M failed".
set -u
logo=$1
shift
bmpcheck=("$@")
# Under wine, one server kept for the whole run makes each start take a fraction of a second
# instead of many; it leaves by itself 30 s after the last program. One already running is kept.
on_wine=false
if [[ $(basename "${bmpcheck[0]}") == wine* ]]; then
  on_wine=true
  wineserver -p30 >/dev/null 2>&1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0
fail() {
  echo "FAIL $case_name: $*"
  sed 's/^/    stdout: /' out.txt | head -n 5
  sed 's/^/    stderr: /' err.txt | head -n 5
  failed=$((failed + 1))
}

# run NAME EXPECTED_STATUS ARGS...: runs bmpcheck with ARGS; stdout to out.txt, stderr to err.txt
# (line ends made plain: under wine, standard error ends lines with CR LF).
run() {
  case_name=$1
  expected=$2
  shift 2
  "${bmpcheck[@]}" "$@" >out.raw 2>err.raw </dev/null
  status=$?
  tr -d '\r' <out.raw >out.txt
  tr -d '\r' <err.raw >err.txt
  if [ "$status" -ne "$expected" ]; then
    fail "exit status $status, expected $expected"
    return 1
  fi
  return 0
}
ok() { echo "PASS $case_name"; passed=$((passed + 1)); }

# expect NAME STATUS STDOUT_PATTERN STDERR_PATTERN ARGS...: exit status, and each whole
# output matched by a grep -x pattern ("" for nothing at all).
expect() {
  name=$1 status=$2 out_pattern=$3 err_pattern=$4
  shift 4
  run "$name" "$status" "$@" || return
  if [ -z "$out_pattern" ]; then [ ! -s out.txt ] || { fail "unexpected standard output"; return; }
  elif [ "$(wc -l <out.txt)" -ne 1 ] || ! grep -qx -- "$out_pattern" out.txt; then
    fail "standard output is not one line matching: $out_pattern"; return
  fi
  if [ -z "$err_pattern" ]; then [ ! -s err.txt ] || { fail "unexpected standard error"; return; }
  elif [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -qx -- "$err_pattern" err.txt; then
    fail "standard error is not one line matching: $err_pattern"; return
  fi
  ok
}

# expect_usage_error NAME ARGS...: exit status 2; on standard error only, what is wrong, the
# usage line and where to find help.
expect_usage_error() {
  name=$1
  shift
  run "$name" 2 "$@" || return
  if [ -s out.txt ]; then fail "unexpected standard output"
  elif ! head -n1 err.txt | grep -q '^bmpcheck: ..*' || ! grep -q '^usage: bmpcheck ' err.txt ||
       ! grep -q -- '--help' err.txt; then fail "no reason, usage line and --help hint on standard error"
  else ok; fi
}

cp "$logo" logo.bmp
: >empty.bmp
printf 'This is not a picture.\nJust some text.\n' >text.bmp
# A picture with the version 5 header: "BM", file size, offset, then the header's size (124).
printf 'BM\172\000\000\000\000\000\000\000\212\000\000\000\174\000\000\000' >v5.bmp
# A 2 x 2, 24-bit picture whose height is negative: rows stored top row first.
printf 'BM\106\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\002\000\000\000\376\377\377\377\001\000\030\000' >topdown.bmp
head -c 40 /dev/zero >>topdown.bmp

expect "works" 0 'logo\.bmp: 256 x 256' "" logo.bmp
expect "works after --" 0 'logo\.bmp: 256 x 256' "" -- logo.bmp
expect "missing file" 1 'Failed to open DIB file missing\.bmp\.' 'missing\.bmp: the file cannot be read: .*' missing.bmp
mkdir folder.bmp
expect "a folder" 1 'Failed to open DIB file folder\.bmp\.' 'folder\.bmp: the file cannot be read: it is a folder\.' folder.bmp
if ! $on_wine; then
  # Never opened, by the decoder or by the explanation: an open would wait for a writer.
  mkfifo pipe.bmp
  expect "a FIFO with no writer" 1 'Failed to open DIB file pipe\.bmp\.' \
    'pipe\.bmp: the file cannot be read: it is not a regular file .*' pipe.bmp
fi
expect "empty file" 1 'Failed to open DIB file empty\.bmp\.' 'empty\.bmp: the file is empty .*' empty.bmp
expect "text file" 1 'Unknown DIB file format\.' 'text\.bmp: it is a text file, not a picture.*' text.bmp
expect "version 5 header" 1 'Unknown DIB file format\.' \
  'v5\.bmp: it is a BMP with a version 5 header (124 bytes); .* Fix: [a-z]* v5\.bmp -alpha off .*logo\.bmp.*' v5.bmp
expect "top-down rows" 1 'Image file conversion error\.' 'topdown\.bmp: its rows are stored top row first .* Fix: .*' topdown.bmp
expect_usage_error "no file"
expect_usage_error "two files" logo.bmp text.bmp
expect_usage_error "unknown option" --colour logo.bmp
expect_usage_error "--ppm without a file" logo.bmp --ppm
expect "--version" 0 'bmpcheck [0-9][0-9.]*' "" --version

for flag in --help -h; do
  if run "$flag" 0 "$flag" logo.bmp; then
    if grep -q '^usage: bmpcheck' out.txt && grep -q '^  3 ' out.txt && [ ! -s err.txt ]; then ok
    else fail "no usage with the exit codes on standard output"; fi
  fi
done

# The PPM: to a file, and to standard output (byte for byte the same, the size line moved
# to standard error).
if run "--ppm to a file" 0 logo.bmp --ppm logo.ppm; then
  size=$(wc -c <logo.ppm)
  if [ "$(head -c 15 logo.ppm)" = "$(printf 'P6\n256 256\n255\n')" ] && [ "$size" -eq $((15 + 256 * 256 * 3)) ]; then ok
  else fail "logo.ppm is not a 256 x 256 binary PPM ($size bytes)"; fi
fi
if run "--ppm -" 0 --ppm - logo.bmp; then
  if cmp -s out.raw logo.ppm && grep -qx 'logo\.bmp: 256 x 256' err.txt; then ok
  else fail "standard output is not the same PPM, or the size line is not on standard error"; fi
fi
if run "refused with --ppm" 1 text.bmp --ppm text.ppm; then
  if [ ! -e text.ppm ]; then ok; else fail "a PPM was written for a refused picture"; fi
fi
expect "--ppm into a missing folder" 3 'logo\.bmp: 256 x 256' 'bmpcheck: cannot write no/such/folder\.ppm: .*' \
  logo.bmp --ppm no/such/folder.ppm
if [ -w /dev/full ] && [[ ${bmpcheck[-1]} != *.exe ]]; then
  expect "--ppm to a full disk" 3 'logo\.bmp: 256 x 256' 'bmpcheck: cannot write /dev/full: .*' logo.bmp --ppm /dev/full
  [ -c /dev/full ] || { echo "FAIL /dev/full is gone"; failed=$((failed + 1)); }
fi

echo "bmpcheck_cli: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
