#!/usr/bin/env python3
"""The loop checker against loops made as the run command makes them, and against faulty ones.

  check_loop_test.py LOOP_FRAMES LOGO

scripts/save-loop.sh saves our logo's loop with LOOP_FRAMES; check_loop.py must pass its MP4 and
its GIF, compared with the frames LOOP_FRAMES draws one by one, and the loop's facts it states.
Then faulty loops, each made from the program's frames with ffmpeg as the run command would
make them but for the fault, must each fail the check named beside it: a skipped frame, a loop
one frame short, the picture upside down (the whole
frame, and on the cube), the frames of another picture, the loop at half speed, a GIF
that plays only twice, and the colour faults, each within 40 levels: an MP4 without its colour
tags, made by BT.601's matrix or at full range while tagged BT.709 at video levels, tagged
full range, and an MP4 and a GIF with red 10 levels up.
Exit code 0 when every case went as expected, 1 otherwise.
"""
import os
import subprocess
import sys
import tempfile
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


def sh(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def frames_env():
    return dict(os.environ, SDL_VIDEODRIVER="offscreen", DISPLAY="", ASAN_OPTIONS="detect_leaks=0")


# The MP4's colour as the run command writes it: the conversion to YUV (ffmpeg's matrix and
# range) and the stream's tags (ffmpeg's options); a colour fault changes one of them.
COLOUR = {"matrix": "bt709", "range": "tv",
          "tags": ["-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"]}


def encode(tool, logo, facts, count, out, frame_filter=None, gif=False, rate=None, **colour):
    """The program's first COUNT frames of the loop (FACTS, check_loop.LoopFacts) through
    FRAME_FILTER (an ffmpeg filter, the fault) into OUT at RATE (default the loop's): an MP4 as
    the run command writes it (COLOUR's, but for what COLOUR names), or its GIF."""
    fault = f"{frame_filter}," if frame_filter else ""
    if gif:
        chain = (f"{fault}select='not(mod(n,3))',scale=iw/2:ih/2:flags=area,split[a][b];"
                 "[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none")
        output = ["-loop", "0", "-final_delay", "5", "-f", "gif", out]
    else:
        colour = {**COLOUR, **colour}
        chain = f"{fault}scale=out_color_matrix={colour['matrix']}:out_range={colour['range']},format=yuv420p"
        output = ["-c:v", "libx264", "-tune", "psnr", "-crf", "20", *colour["tags"], "-f", "mp4", out]
    producer = subprocess.Popen([tool, logo, str(facts.first), str(count)], stdout=subprocess.PIPE, env=frames_env())
    sh(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "%dx%d" % facts.size,
        "-r", str(rate or facts.rate),
        "-i", "-", "-filter_complex", chain, *output], stdin=producer.stdout)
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


def checked(case):
    name, path, logo, tool, every, size, expected = case
    report = check_loop.check_loop(path, logo, tool, every=every, size=size)
    return name, expected, report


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

        sh([save_loop, loop_frames, logo, at("loop")], env=frames_env())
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

        video = (1, facts.size)
        gif = (3, GIF_SIZE)
        cases = [
            ("the run command's MP4", at("loop.mp4"), logo, *video, []),
            ("the run command's GIF", at("loop.gif"), logo, *gif, []),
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
        with ProcessPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(checked, [(n, p, lg, loop_frames, e, s, x) for n, p, lg, e, s, x in cases]))

    failed = 0
    for name, expected, report in results:
        missing = [check for check in expected if not any(f.startswith(check) for f in report.failures)]
        ok = not missing and (expected or not report.failures)
        failed += not ok
        wanted = "passes" if not expected else "fails " + " and ".join(f'"{check}"' for check in expected)
        print(f"{'PASS' if ok else 'FAIL'} {name}: {wanted}; worst frame {100 * report.worst_share:.3f} % off")
        for line in report.lines:
            print(f"       {line}")
    print(f"check_loop_test: {len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
