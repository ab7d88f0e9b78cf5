#!/bin/sh
# The command bmpcheck suggests for a refused picture, run exactly as printed, makes a picture
# that bmpcheck accepts, with the same pixels. Pictures come from ImageMagick, as a user's do.
# Usage: bmpcheck_fix.sh BMPCHECK   (exits 77, skipped, without ImageMagick's convert)
set -u
bmpcheck=$1
command -v convert >/dev/null 2>&1 || { echo "skipped: ImageMagick's convert is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
fail() {
  echo "FAIL $name: $*"
  failed=$((failed + 1))
}

# make_* FILE: one picture each, 48 x 32, that the program refuses.
# (8 bits per channel, as people's pictures are: ImageMagick rounds 16-bit ones differently
# for BMP and for PPM.)
make_png() { convert -size 48x32 gradient:red-blue -fill '#20c040' -draw 'rectangle 4,4 20,12' -depth 8 "$1"; }
make_png_alpha() { convert -size 48x32 xc:none -fill red -draw 'circle 24,16 24,2' "$1"; }
make_v5() { make_png source.png && convert source.png "$1"; }
make_jpeg() { convert -size 48x32 gradient:yellow-navy "$1"; }
make_topdown() {
  # A BMP3 with its height made negative: the same rows, now read top row first.
  make_png source.png && convert source.png BMP3:bottom-up.bmp &&
    python3 -c 'import struct,sys; d=bytearray(open(sys.argv[1],"rb").read()); h=struct.unpack_from("<i",d,22)[0]; struct.pack_into("<i",d,22,-h); open(sys.argv[2],"wb").write(d)' bottom-up.bmp "$1"
}

# check NAME FILE MESSAGE: bmpcheck refuses FILE with MESSAGE; the fix it prints, run in a shell,
# writes logo.bmp, which bmpcheck accepts and which decodes to what ImageMagick sees in FILE.
check() {
  name=$1 file=$2 message=$3
  dir="$work/$name"
  mkdir -p "$dir" && cd "$dir" || return
  "make_$name" "$file" || { fail "could not make $file"; return; }
  "$bmpcheck" "$file" >out.txt 2>err.txt
  status=$?
  [ "$status" -eq 1 ] || { fail "bmpcheck exit status $status, expected 1 (refused)"; return; }
  [ "$(cat out.txt)" = "$message" ] || { fail "message '$(cat out.txt)', expected '$message'"; return; }
  fix=$(sed -n 's/.* Fix: //p' err.txt)
  [ -n "$fix" ] || { fail "no fix on standard error: $(cat err.txt)"; return; }
  echo "$name: $(cat err.txt)"
  sh -c "$fix" || { fail "the fix failed: $fix"; return; }
  "$bmpcheck" logo.bmp --ppm fixed.ppm >out.txt 2>err.txt || { fail "after the fix, bmpcheck still refuses: $(cat out.txt err.txt)"; return; }
  grep -qx 'logo\.bmp: 48 x 32' out.txt || { fail "after the fix: $(cat out.txt)"; return; }
  # The same pixels as ImageMagick reads from the original (with transparency dropped).
  convert "$file" -alpha off -depth 8 expected.ppm
  difference=$(compare -metric AE fixed.ppm expected.ppm null: 2>&1)
  [ "$difference" = 0 ] || { fail "$difference pixels differ from the original"; return; }
  echo "PASS $name"
  passed=$((passed + 1))
}

check png "picture.png" "Unknown DIB file format."
check png_alpha "with alpha.png" "Unknown DIB file format."
check v5 "picture.bmp" "Unknown DIB file format."
check jpeg "photo.jpg" "Unknown DIB file format."
check topdown "top-down.bmp" "Image file conversion error."

echo "bmpcheck_fix_command: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
