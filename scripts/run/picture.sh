# shellcheck shell=bash
# The picture on the cube (scripts/run.sh): our logo, the user's picture as it is when the
# program reads it (bmpcheck says), or else the picture converted to a 24-bit BMP by
# ImageMagick, the command shown as it runs.
#   prepare_picture BMPCHECK PICTURE LOGO   LOGO (the program's logo.bmp) made from PICTURE,
#                            our logo (assets/logo.bmp) when PICTURE is empty; BMPCHECK is the
#                            build's bmpcheck

prepare_picture() {
  local bmpcheck=$1 picture=$2 logo=$3 verdict
  if [ -z "$picture" ]; then
    cp "$root/assets/logo.bmp" "$logo"
    say "the picture: our logo (assets/logo.bmp)"
  elif verdict=$("$bmpcheck" "$picture" 2>&1); then
    cp "$picture" "$logo"
    say "the picture: $picture, a BMP the program reads as it is ($verdict)"
  else
    case "$(head -c 2 "$picture")" in
    BM) say "$picture is a BMP the program refuses: ${verdict:-no reason given}" ;;
    *) say "$picture is not a BMP" ;;
    esac
    # 24 bits, no alpha, fitted into 256 x 256 (a size every OpenGL takes) on white.
    local convert=(convert "${picture}[0]" -auto-orient -background white -alpha remove -alpha off
      -resize 256x256 -gravity center -extent 256x256 -type truecolor "BMP3:$logo")
    say "converting it to a 24-bit BMP with:"
    echo "    ${convert[*]}"
    "${convert[@]}" || fail "ImageMagick could not read $picture"
    "$bmpcheck" "$logo" >/dev/null || fail "the converted picture is still refused"
  fi
}
