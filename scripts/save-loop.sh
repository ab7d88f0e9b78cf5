#!/usr/bin/env bash
# Saves the turning cube as a seamless loop of the program's own frames: a loop's length in a row
# from its first frame, after which every angle has turned a whole circle (the loop's facts,
# its first frame, length, rate and size, as `loop_frames --facts` states them from
# scene/logo_cube.h).
# Usage: scripts/save-loop.sh [--shape 4:3|square|vertical] [--background black|transparent]
#                             [--rate 60|30] LOOP_FRAMES LOGO PREFIX
#        scripts/save-loop.sh --shapes LOOP_FRAMES   (each shape and its size, one a line)
#   LOOP_FRAMES  the build's bin/loop_frames, which draws the frames (no display needed)
#   LOGO         the picture on the cube, a BMP the program reads
#   --shape      4:3 the program's window (the default), square 1080x1080, vertical 1080x1920:
#                the program's frames at that window size (a tall window keeps 45 degrees
#                across, so the cube stays whole)
#   --rate       60 (the default): the loop at the program's speed; 30: the same frames at half
#                speed, twice as long, a smaller file
#   --background black (the default) writes
#          PREFIX.mp4   all the loop's frames: H.264 in yuv420p (what every player and browser
#                       plays), BT.709 at video levels and tagged so, at the shape's size, its
#                       level the lowest that holds the size and the rate
#          PREFIX.gif   every third frame, a third of the rate, looping for ever, at half the size
#   --background transparent: around the cube nothing (alpha 0), the cube opaque; writes
#          PREFIX.webm  all the loop's frames: VP9 with an alpha channel (yuva420p), BT.709 at
#                       video levels and tagged so: Chromium and Firefox play it transparent
#          PREFIX.apng  an animated PNG (RGBA) of every third frame at half the size, looping for
#                       ever, as the GIF; every browser shows it
#                and no GIF: a GIF pixel is either there or not, so the cube's half-covered
#                edge pixels at half the size would turn into a ragged edge.
#   The files it wrote, one a line, on stdout.
# The GIF and the APNG keep every third frame because a GIF counts its frame times in hundredths
# of a second: 5/100 s is exactly three frames at 60, 1/60 s cannot be written, and browsers show
# frames of under 2/100 s for 1/10 s; the APNG keeps to the GIF's frames (its size would grow
# sixfold with all of them at full size: 28 MB for our logo at 4:3). At half the size, each of
# their pixels the mean of four of the program's, a busy photograph-like picture's GIF at 4:3
# stays under 4 MiB (our logo's 2.1 MiB); at full size it passes 9 MiB. The APNG's half-covered
# pixels keep their colour (unpremultiplied: the program's cube colour at partial alpha).
# The MP4's quality (CRF 20, tuned for fidelity rather than for perceived detail) keeps every
# frame within the frame comparison's tolerance of the program's (tests/loop/check_loop.py);
# x264's slower preset keeps our logo's loop under 2 MiB at 4:3 (1.9 MiB; medium: 2.1) for a
# second or two more of encoding. Its level is set (x264 then keeps its reference frames within
# the level's buffer: left to itself it declares 5.0 for the vertical loop at 60) with the
# level's peak rate and buffer as its bound.
# ffmpeg's scaler turns RGB into YUV by BT.601's matrix unless told otherwise, whatever the tags
# say (pure green would play as 215 of 255), so the matrix and the range are set on it and the
# tags on the stream, each explicitly.
# The files are written beside their final names and moved there once complete, so a failed
# run leaves the previous loop as it was.
set -euo pipefail

usage() {
  echo "usage: scripts/save-loop.sh [--shape 4:3|square|vertical] [--background black|transparent]" \
    "[--rate 60|30] LOOP_FRAMES LOGO PREFIX" >&2
  echo "       scripts/save-loop.sh --shapes LOOP_FRAMES" >&2
  exit 2
}

shape=4:3 background=black rate=60 list_shapes=""
while [ $# -gt 0 ]; do
  case $1 in
  --shape | --background | --rate) [ $# -ge 2 ] || usage; declare "${1#--}=$2"; shift 2 ;;
  --shapes) list_shapes=1; shift ;;
  -*) usage ;;
  *) break ;;
  esac
done
case $shape in 4:3 | square | vertical) ;; *) echo "save-loop: no shape '$shape' (4:3, square, vertical)" >&2; usage ;; esac
case $background in black | transparent) ;; *) echo "save-loop: no background '$background' (black, transparent)" >&2; usage ;; esac
case $rate in 60 | 30) ;; *) echo "save-loop: no rate '$rate' (60, 30)" >&2; usage ;; esac
if [ -n "$list_shapes" ]; then [ $# -eq 1 ] || usage; else [ $# -eq 3 ] || usage; fi
tool=$1

facts=$("$tool" --facts)
[[ $facts =~ ^first=([0-9]+)\ frames=([0-9]+)\ rate=([0-9]+)\ width=([0-9]+)\ height=([0-9]+)$ ]] ||
  { echo "save-loop: $tool states no loop ($facts)" >&2; exit 1; }
first=${BASH_REMATCH[1]} frames=${BASH_REMATCH[2]} loop_rate=${BASH_REMATCH[3]}
declare -A sizes=([4:3]=${BASH_REMATCH[4]}x${BASH_REMATCH[5]} [square]=1080x1080 [vertical]=1080x1920)
if [ -n "$list_shapes" ]; then
  for name in 4:3 square vertical; do echo "$name ${sizes[$name]}"; done
  exit 0
fi
logo=$2 prefix=$3
size=${sizes[$shape]}
width=${size%x*} height=${size#*x}
# 30 plays the loop's frames at half speed; any other rate is the loop's own.
[ "$rate" = 30 ] || rate=$loop_rate

command -v ffmpeg >/dev/null || { echo "save-loop: no ffmpeg (scripts/install-deps.sh run)" >&2; exit 1; }

# h264_level: the lowest H.264 level whose macroblock rate and frame size hold the loop, with its
# peak bit rate and buffer for the High profile (1.25 times the table's), in kbit/s.
h264_level() {
  local blocks=$(((width + 15) / 16 * ((height + 15) / 16)))
  local level most_a_second most_a_frame rate_limit buffer
  # level, macroblocks a second, a frame, bit rate and buffer (Main profile, kbit/s)
  while read -r level most_a_second most_a_frame rate_limit buffer; do
    if [ $((blocks * rate)) -le "$most_a_second" ] && [ "$blocks" -le "$most_a_frame" ]; then
      echo "$level $((rate_limit * 5 / 4)) $((buffer * 5 / 4))"
      return
    fi
  done <<'LEVELS'
3.0 40500 1620 10000 10000
3.1 108000 3600 14000 14000
3.2 216000 5120 20000 20000
4.0 245760 8192 20000 25000
4.1 245760 8192 50000 62500
4.2 522240 8704 50000 62500
5.0 589824 22080 135000 135000
5.1 983040 36864 240000 240000
5.2 2073600 36864 240000 240000
LEVELS
  echo "save-loop: no H.264 level holds ${size} at $rate frames a second" >&2
  exit 1
}

bt709=(-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
# Every third frame, at half the size, each pixel the mean of four: the GIF's and the APNG's.
third_at_half="select='not(mod(n,3))',scale=iw/2:ih/2:flags=area"
if [ "$background" = black ]; then
  pixels=rgb24 alpha=()
  read -r level peak buffer <<<"$(h264_level)"
  # One pass over the frames, split two ways; the GIF's one palette is made from all its frames.
  filters="[0:v]split[video][animation];
      [video]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[video_out];
      [animation]$third_at_half,split[gif][palette_in];
      [palette_in]palettegen=stats_mode=full[palette];
      [gif][palette]paletteuse=dither=none[animation_out]"
  video=(-c:v libx264 -preset slower -tune psnr -crf 20 -level "$level" -maxrate "${peak}k" -bufsize "${buffer}k"
    "${bt709[@]}" -movflags +faststart -f mp4)
  # A GIF's frame time in hundredths of a second: three of the loop's frames.
  animation=(-loop 0 -final_delay $((300 / rate)) -f gif)
  kinds=(mp4 gif)
else
  pixels=rgba alpha=(--alpha)
  # The means at the cube's edge are of premultiplied pixels (the clear colour is black at alpha
  # 0): unpremultiplied, a half-covered pixel keeps the cube's colour rather than half of it.
  filters="[0:v]split[video][animation];
      [video]scale=out_color_matrix=bt709:out_range=tv,format=yuva420p[video_out];
      [animation]$third_at_half,format=rgba,unpremultiply=inplace=1[animation_out]"
  # libvpx keeps alpha only without its alternate reference frames; speed 4 and row threads: the
  # vertical loop in about a minute (quality 30 keeps its frames within the tolerance; the
  # realtime deadline takes a third of the time for a file half as large again).
  video=(-c:v libvpx-vp9 -pix_fmt yuva420p -auto-alt-ref 0 -crf 30 -b:v 0 -deadline good -cpu-used 4 -row-mt 1
    "${bt709[@]}" -f webm)
  animation=(-plays 0 -final_delay "3/$rate" -f apng)
  kinds=(webm apng)
fi

partial=$prefix.partial
trap 'rm -f "$partial.${kinds[0]}" "$partial.${kinds[1]}"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
SDL_VIDEODRIVER=offscreen DISPLAY='' "$tool" --size "$size" "${alpha[@]}" "$logo" "$first" "$frames" |
  ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt "$pixels" -s "$size" -r "$rate" -i - \
    -filter_complex "$filters" \
    -map '[video_out]' "${video[@]}" "$partial.${kinds[0]}" \
    -map '[animation_out]' "${animation[@]}" "$partial.${kinds[1]}"
for kind in "${kinds[@]}"; do
  mv "$partial.$kind" "$prefix.$kind"
  echo "$prefix.$kind"
done
