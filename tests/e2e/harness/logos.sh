# shellcheck shell=bash
# The logo.bmp a case gives the program (tests/e2e/lib.sh): SETUPs for start_program, each
# run in the program's fresh folder.
#   with_logo | without_logo | with_empty_logo | with_text_logo
#   logo                     our logo, assets/logo.bmp

logo="$e2e_root/assets/logo.bmp"

with_logo() { cp "$logo" logo.bmp; }
without_logo() { :; }
with_empty_logo() { : >logo.bmp; }
with_text_logo() { printf 'This is not a picture.\nJust some text.\n' >logo.bmp; }
