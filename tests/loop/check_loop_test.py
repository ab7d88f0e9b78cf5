#!/usr/bin/env python3
"""The loop checker against loops made as the run command makes them, and against faulty ones.

  check_loop_test.py LOOP_FRAMES LOGO

scripts/save-loop.sh saves our logo's loop with LOOP_FRAMES, as the run command does by default
and in three of its other ways (vertical; square on a transparent background; at 30 frames a
second); check_loop.py must pass each of their files (MP4 and GIF, WebM and APNG), compared with
the frames LOOP_FRAMES draws one by one at that shape, and the loop's facts it states.
Then faulty loops, each made from the program's frames with ffmpeg as the run command would
make them but for the fault, must each fail the check named beside it: a skipped frame, a loop
one frame short, the picture upside down (the whole
frame, and on the cube), the frames of another picture, the loop at half speed, a GIF
that plays only twice, and the colour faults, each within 40 levels: an MP4 without its colour
tags, made by BT.601's matrix or at full range while tagged BT.709 at video levels, tagged
full range, and an MP4 and a GIF with red 10 levels up; a WebM and an APNG without their alpha,
an APNG that plays once, the vertical MP4 with its sides swapped, MP4s declaring a level other
than the lowest that holds them, and the 30-a-second loop made by dropping every other frame,
or with the 60's frame times.
Each case's seconds are printed beside it, and each save's.
Exit code 0 when every case went as expected, 1 otherwise.
"""
import os
import subprocess
import sys
import tempfile
import time
import zlib
from concurrent.futures import ProcessPoolExecutor

from PIL import Image, ImageDraw

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import check_loop  # noqa: E402

save_loop = os.path.join(here, "..", "..", "scripts", "save-loop.sh")
GIF_SIZE = (320, 240)

# The checks, as check_loop words them, that a fault must fail.
SAME_FRAMES = "the desktop's frames"
SEAMLESS = "seamless"
LOOPS = "loops for ever"
TAGS = "colour tagged"
ALPHA = "the desktop's alpha"
ALPHA_KIND = "VP9 with alpha"
APNG_KIND = "an animated PNG in RGBA"


def sh(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def frames_env():
    return dict(os.environ, SDL_VIDEODRIVER="offscreen", DISPLAY="", ASAN_OPTIONS="detect_leaks=0")


# The MP4's colour as the run command writes it: the conversion to YUV (ffmpeg's matrix and
# range) and the stream's tags (ffmpeg's options); a colour fault changes one of them.
COLOUR = {"matrix": "bt709", "range": "tv",
          "tags": ["-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"]}


def encode(tool, logo, facts, count, out, frame_filter=None, gif=False, rate=None, window=None, alpha=False,
           options=(), **colour):
    """The program's first COUNT frames of the loop (FACTS, check_loop.LoopFacts), drawn in a
    window of WINDOW (default the program's), with ALPHA as RGBA, through FRAME_FILTER (an
    ffmpeg filter, the fault) into OUT at RATE (default the loop's), with the encoder's OPTIONS
    added: an MP4 as the run command writes it (COLOUR's, but for what COLOUR names), or its
    GIF, or, for OUT's .webm and .apng, a transparent loop's files as it writes them (a WebM
    encoded faster: the faults in one are not in its detail)."""
    fault = f"{frame_filter}," if frame_filter else ""
    rate = rate or facts.rate
    third_at_half = f"{fault}select='not(mod(n,3))',scale=iw/2:ih/2:flags=area"
    if out.endswith(".apng"):
        chain = f"{third_at_half},format={'rgba' if alpha else 'rgb24'}" + (",unpremultiply=inplace=1" if alpha else "")
        output = ["-plays", "0", "-final_delay", f"3/{rate}", *options, "-f", "apng", out]
    elif out.endswith(".webm"):
        chain = f"{fault}scale=out_color_matrix=bt709:out_range=tv,format={'yuva420p' if alpha else 'yuv420p'}"
        output = ["-c:v", "libvpx-vp9", "-auto-alt-ref", "0", "-crf", "30", "-b:v", "0", "-deadline", "realtime",
                  "-cpu-used", "8", "-row-mt", "1", *COLOUR["tags"], *options, "-f", "webm", out]
    elif gif:
        chain = (f"{third_at_half},split[a][b];"
                 "[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none")
        output = ["-loop", "0", "-final_delay", str(300 // rate), *options, "-f", "gif", out]
    else:
        colour = {**COLOUR, **colour}
        chain = f"{fault}scale=out_color_matrix={colour['matrix']}:out_range={colour['range']},format=yuv420p"
        output = ["-c:v", "libx264", "-tune", "psnr", "-crf", "20", *colour["tags"], *options, "-f", "mp4", out]
    window = window or facts.size
    shape = ["--size", "%dx%d" % window] + (["--alpha"] if alpha else [])
    producer = subprocess.Popen([tool, *shape, logo, str(facts.first), str(count)], stdout=subprocess.PIPE,
                                env=frames_env())
    sh(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba" if alpha else "rgb24",
        "-s", "%dx%d" % window, "-r", str(rate), "-i", "-", "-filter_complex", chain, *output], stdin=producer.stdout)
    producer.stdout.close()
    if producer.wait() != 0:
        raise RuntimeError(f"{tool} failed")


def plays_twice(gif, out):
    """GIF with its loop count set to 1: shown twice, then still."""
    with open(gif, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"NETSCAPE2.0\x03\x01")
    if at < 0:
        raise RuntimeError(f"{gif} has no loop count to change")
    data[at + 13:at + 15] = (1).to_bytes(2, "little")
    with open(out, "wb") as f:
        f.write(data)


def another_picture(path):
    """A 256 x 256 picture unlike the logo: a colour ramp, a white triangle pointing up."""
    image = Image.new("RGB", (256, 256))
    image.putdata([(x, y, 255 - x) for y in range(256) for x in range(256)])
    ImageDraw.Draw(image).polygon([(128, 24), (220, 200), (36, 200)], fill=(255, 255, 255))
    image.save(path, "BMP")


def upside_down(logo, path):
    with Image.open(logo) as image:
        image.transpose(Image.FLIP_TOP_BOTTOM).save(path, "BMP")


def plays_once(apng, out):
    """APNG with its play count set to 1: shown once, then still."""
    with open(apng, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"acTL")
    if at < 0:
        raise RuntimeError(f"{apng} has no animation control chunk")
    data[at + 8:at + 12] = (1).to_bytes(4, "big")
    # The chunk's CRC covers its type and data.
    data[at + 12:at + 16] = zlib.crc32(bytes(data[at:at + 12])).to_bytes(4, "big")
    with open(out, "wb") as f:
        f.write(data)


def timed(case):
    """A case's check and the seconds it took."""
    name, path, logo, tool, every, size, expected, shape = case
    started = time.monotonic()
    report = check_loop.check_loop(path, logo, tool, every=every, size=size, lowest_level=True, **shape)
    return name, expected, report, time.monotonic() - started


def main(argv):
    if len(argv) != 2:
        print(__doc__.split("\n")[2].strip(), file=sys.stderr)
        return 2
    loop_frames, logo = map(os.path.abspath, argv)
    facts = check_loop.loop_facts(loop_frames)
    frames, rate = facts.frames, facts.rate
    with tempfile.TemporaryDirectory(prefix="check-loop-test-") as work:
        at = lambda name: os.path.join(work, name)  # noqa: E731
        other, flipped_logo = at("other.bmp"), at("upside-down.bmp")
        another_picture(other)
        upside_down(logo, flipped_logo)

        shapes = dict(line.split() for line in sh([save_loop, "--shapes", loop_frames], env=frames_env(),
                                                   capture_output=True, text=True).stdout.splitlines())
        vertical, square = map(check_loop.parse_size, (shapes["vertical"], shapes["square"]))
        half = lambda size: (size[0] // 2, size[1] // 2)  # noqa: E731
        # Whole runs of the run command's save: the default, and three of its other shapes,
        # backgrounds and rates; each one's seconds kept for the summary.
        saves = {"loop": [], "vertical": ["--shape", "vertical"],
                 "square-transparent": ["--shape", "square", "--background", "transparent"],
                 "slow": ["--rate", "30"]}
        save_seconds = {}
        for prefix, options in saves.items():
            started = time.monotonic()
            sh([save_loop, *options, loop_frames, logo, at(prefix)], env=frames_env(), stdout=subprocess.DEVNULL)
            save_seconds[prefix] = time.monotonic() - started
        # 721 frames with one left out: 720 again, the last of them frame 1122.
        encode(loop_frames, logo, facts, frames + 1, at("skipped.mp4"), f"select='not(eq(n,300))',setpts=N/{rate}/TB")
        encode(loop_frames, logo, facts, frames + 1, at("skipped.gif"), f"select='not(eq(n,301))',setpts=N/{rate}/TB", gif=True)
        encode(loop_frames, logo, facts, frames - 1, at("short.mp4"))
        encode(loop_frames, logo, facts, frames - 3, at("short.gif"), gif=True)
        encode(loop_frames, logo, facts, frames, at("flipped.mp4"), "vflip")
        encode(loop_frames, logo, facts, frames, at("half-speed.mp4"), rate=rate // 2)
        encode(loop_frames, flipped_logo, facts, frames, at("cube-upside-down.gif"), gif=True)
        encode(loop_frames, other, facts, frames, at("other.gif"), gif=True)
        plays_twice(at("loop.gif"), at("twice.gif"))
        bt709_tags = COLOUR["tags"]
        encode(loop_frames, logo, facts, frames, at("untagged.mp4"), tags=[])
        encode(loop_frames, logo, facts, frames, at("bt601.mp4"), matrix="bt601")
        encode(loop_frames, logo, facts, frames, at("full-range.mp4"), range="pc")
        encode(loop_frames, logo, facts, frames, at("tagged-full.mp4"), tags=bt709_tags[:-1] + ["pc"])
        red_up = "lutrgb=r='min(val+10,255)'"
        encode(loop_frames, logo, facts, frames, at("red-up.mp4"), red_up)
        encode(loop_frames, logo, facts, frames, at("red-up.gif"), red_up, gif=True)
        # The shapes' and the transparent loop's own faults: the alpha left out, the sides swapped,
        # a level not the lowest that holds the loop, the half-speed loop made by dropping frames.
        encode(loop_frames, logo, facts, frames, at("no-alpha.webm"))
        encode(loop_frames, logo, facts, frames, at("no-alpha.apng"))
        encode(loop_frames, logo, facts, frames, at("transparent.apng"), alpha=True)
        plays_once(at("transparent.apng"), at("once.apng"))
        fast = ["-preset", "ultrafast"]
        encode(loop_frames, logo, facts, 60, at("sides-swapped.mp4"), window=vertical[::-1], options=fast)
        encode(loop_frames, logo, facts, 60, at("level-4.0.mp4"), window=vertical, options=[*fast, "-level", "4.0"])
        encode(loop_frames, logo, facts, 60, at("level-4.2.mp4"), options=[*fast, "-level", "4.2"])
        encode(loop_frames, logo, facts, frames, at("slow-dropping.mp4"), options=["-r", str(rate // 2)])

        video = (1, facts.size)
        gif = (3, GIF_SIZE)
        slow = {"rate": rate // 2}
        at_vertical = {"window": vertical}
        transparent = {"window": square, "alpha": True}
        # The large shapes' videos: every frame decoded and counted, every fourth compared (a
        # third of the time; the comparison of every frame is the 4:3 cases' above and below).
        sampled = {"sample": 4}
        level = "H.264 level"
        whole = [
            ("the run command's MP4", at("loop.mp4"), logo, *video, [], {}),
            ("the run command's GIF", at("loop.gif"), logo, *gif, [], {}),
            ("the vertical MP4", at("vertical.mp4"), logo, 1, vertical, [], {**at_vertical, **sampled}),
            ("the vertical GIF", at("vertical.gif"), logo, 3, half(vertical), [], at_vertical),
            ("the square transparent WebM", at("square-transparent.webm"), logo, 1, square, [],
             {**transparent, **sampled}),
            ("the square transparent APNG", at("square-transparent.apng"), logo, 3, half(square), [], transparent),
            (f"the MP4 at {rate // 2} a second", at("slow.mp4"), logo, *video, [], slow),
            (f"the GIF at {rate // 2} a second", at("slow.gif"), logo, *gif, [], slow),
        ]
        cases = [

            (f"MP4, frame {facts.first + 300} skipped", at("skipped.mp4"), logo, *video, [SAME_FRAMES]),
            (f"GIF, frame {facts.first + 301} skipped", at("skipped.gif"), logo, *gif, [SAME_FRAMES]),
            (f"MP4, a loop of {frames - 1} frames", at("short.mp4"), logo, *video, [f"{frames} frames", SEAMLESS]),
            (f"GIF, a loop of {frames - 3} frames ({frames // 3 - 1} in the GIF)", at("short.gif"), logo, *gif,
             [f"{frames // 3} frames", SEAMLESS]),
            ("MP4, the frames upside down", at("flipped.mp4"), logo, *video, [SAME_FRAMES]),
            (f"MP4, at {rate // 2} frames a second", at("half-speed.mp4"), logo, *video,
             [f"{frames / rate:g} s long", f"{rate} frames a second"]),
            ("GIF, the picture upside down on the cube", at("cube-upside-down.gif"), logo, *gif, [SAME_FRAMES]),
            ("GIF, the frames of another picture", at("other.gif"), logo, *gif, [SAME_FRAMES]),
            ("GIF, played twice, not for ever", at("twice.gif"), logo, *gif, [LOOPS]),
            ("MP4 without its colour tags", at("untagged.mp4"), logo, *video, [TAGS, SAME_FRAMES]),
            ("MP4 made with BT.601's matrix, tagged BT.709", at("bt601.mp4"), logo, *video, [SAME_FRAMES]),
            ("MP4 at full range, tagged video range", at("full-range.mp4"), logo, *video, [SAME_FRAMES]),
            ("MP4 at video range, tagged full range", at("tagged-full.mp4"), logo, *video, [TAGS, SAME_FRAMES]),
            ("MP4, red 10 levels up", at("red-up.mp4"), logo, *video, [SAME_FRAMES]),
            ("GIF, red 10 levels up", at("red-up.gif"), logo, *gif, [SAME_FRAMES]),
        ]
        cases = [(*case, {}) for case in cases] + [
            ("WebM without its alpha", at("no-alpha.webm"), logo, *video, [ALPHA_KIND, ALPHA], {"alpha": True}),
            ("APNG without its alpha", at("no-alpha.apng"), logo, *gif, [APNG_KIND, ALPHA], {}),
            ("APNG played once, not for ever", at("once.apng"), logo, *gif, [LOOPS], {}),
            (f"vertical MP4 at {vertical[1]} x {vertical[0]}", at("sides-swapped.mp4"), logo, 1, vertical,
             [f"{vertical[0]} x {vertical[1]}"], at_vertical),
            (f"vertical MP4 at {rate} a second declared level 4.0", at("level-4.0.mp4"), logo, 1, vertical, [level],
             at_vertical),
            (f"{facts.size[0]} x {facts.size[1]} MP4 declared level 4.2", at("level-4.2.mp4"), logo, *video, [level],
             {}),
            (f"MP4 at {rate // 2} a second, every other frame dropped", at("slow-dropping.mp4"), logo, *video,
             [f"{frames} frames", f"{2 * frames / rate:g} s long"], slow),
            (f"GIF at {rate} a second where {rate // 2} was asked", at("loop.gif"), logo, *gif,
             [f"each frame shown {round(3000 / (rate // 2))} ms", f"{2 * frames / rate:g} s long"], slow),
        ]
        # The whole runs first, the longest of all: they start at once beside the faults.
        with ProcessPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(timed, [(n, p, lg, loop_frames, e, s, x, shape)
                                            for n, p, lg, e, s, x, shape in whole + cases]))

    failed = 0
    for prefix, seconds in save_seconds.items():
        print(f"saved {prefix} ({' '.join(saves[prefix]) or 'the defaults'}) in {seconds:.1f} s")
    for name, expected, report, seconds in results:
        missing = [check for check in expected if not any(f.startswith(check) for f in report.failures)]
        ok = not missing and (expected or not report.failures)
        failed += not ok
        wanted = "passes" if not expected else "fails " + " and ".join(f'"{check}"' for check in expected)
        print(f"{'PASS' if ok else 'FAIL'} {name}: {wanted}; worst frame {100 * report.worst_share:.3f} % off; "
              f"checked in {seconds:.1f} s")
        for line in report.lines:
            print(f"       {line}")
    print(f"check_loop_test: {len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
