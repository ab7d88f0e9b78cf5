#!/usr/bin/env bash
# Saves the turning cube as a seamless loop of the program's own frames: a loop's length in a row
# from its first frame, after which every angle has turned a whole circle (the loop's facts,
# its first frame, length, rate and size, as `loop_frames --facts` states them from
# scene/logo_cube.h).
# Usage: scripts/save-loop.sh LOOP_FRAMES LOGO PREFIX
#   LOOP_FRAMES  the build's bin/loop_frames, which draws the frames (no display needed)
#   LOGO         the picture on the cube, a BMP the program reads
#   writes PREFIX.mp4  all the loop's frames at its rate: H.264 in yuv420p (what
#                      every player and browser plays), BT.709 at video levels and tagged so,
#                      at the window's size
#          PREFIX.gif  every third frame, a third of the rate, looping for ever, at half the size
# The GIF keeps every third frame because a GIF counts its frame times in hundredths of a
# second: 5/100 s is exactly three frames at 60, 1/60 s cannot be written, and browsers show
# frames of under 2/100 s for 1/10 s. At half the size, each of its pixels the mean of four of
# the program's, a busy photograph-like picture's loop stays under 4 MiB (our logo's 2.1 MiB);
# at full size it passes 9 MiB. The MP4's quality (CRF 20, tuned for fidelity rather than for
# perceived detail) keeps every frame within the frame comparison's tolerance of the program's
# (tests/loop/check_loop.py); x264's slower preset keeps our logo's loop under 2 MiB (1.9 MiB;
# medium: 2.1) for a second or two more of encoding.
# ffmpeg's scaler turns RGB into YUV by BT.601's matrix unless told otherwise, whatever the tags
# say (pure green would play as 215 of 255), so the matrix and the range are set on it and the
# tags on the stream, each explicitly.
# Both files are written beside their final names and moved there once complete, so a failed
# run leaves the previous loop as it was.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: scripts/save-loop.sh LOOP_FRAMES LOGO PREFIX" >&2; exit 2; }
tool=$1 logo=$2 prefix=$3

command -v ffmpeg >/dev/null || { echo "save-loop: no ffmpeg (scripts/install-deps.sh run)" >&2; exit 1; }
facts=$("$tool" --facts)
[[ $facts =~ ^first=([0-9]+)\ frames=([0-9]+)\ rate=([0-9]+)\ width=([0-9]+)\ height=([0-9]+)$ ]] ||
  { echo "save-loop: $tool states no loop ($facts)" >&2; exit 1; }
first=${BASH_REMATCH[1]} frames=${BASH_REMATCH[2]} rate=${BASH_REMATCH[3]}
size=${BASH_REMATCH[4]}x${BASH_REMATCH[5]}
partial=$prefix.partial
trap 'rm -f "$partial.mp4" "$partial.gif"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# One pass over the frames, split two ways; the GIF's one palette is made from all its frames.
SDL_VIDEODRIVER=offscreen DISPLAY='' "$tool" "$logo" "$first" "$frames" |
  ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt rgb24 -s "$size" -r "$rate" -i - \
    -filter_complex "[0:v]split[video][animation];
      [video]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[mp4];
      [animation]select='not(mod(n,3))',scale=iw/2:ih/2:flags=area,split[gif][palette_in];
      [palette_in]palettegen=stats_mode=full[palette];
      [gif][palette]paletteuse=dither=none[gif_out]" \
    -map '[mp4]' -c:v libx264 -preset slower -tune psnr -crf 20 \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv \
    -movflags +faststart -f mp4 "$partial.mp4" \
    -map '[gif_out]' -loop 0 -final_delay 5 -f gif "$partial.gif"
mv "$partial.mp4" "$prefix.mp4"
mv "$partial.gif" "$prefix.gif"
