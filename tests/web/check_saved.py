#!/usr/bin/env python3
"""Checks a loop the page saved (an MP4, a WebM or its GIF) as tests/loop/check_loop.py checks
the run command's, with the browser encoders' own tolerance, and that each frame is the one
it should be, not a neighbour.

  check_saved.py FILE --logo LOGO --loop-frames TOOL [--every N] [--size WxH] [--tolerance KIND]

The browser's video encoders are given a bitrate, not a quality: at the page's 1.3 Mbit/s the
worst frame of the MP4 of our logo has 1.3 % of its pixels off by more than 40 in Chromium and
0.3 % in Firefox (the run command's CRF 20 has 0.04 %), on the cube's edges and the picture's
sharpest lines, worst in the frames before a key frame; a flipped picture or another picture
puts 14 % and more off. Their mean difference on the cube (tests/loop/check_loop.py's
mean_difference) is at most 3.9 a channel in Chromium and 2.0 in Firefox (four coloured
quadrants: 2.5 and 1.3); the page's GIF (gifenc's palette of each frame) 2.4. A colour fault
in the page's video (BT.601's matrix or full range while tagged BT.709 at video levels, no
tags, a channel 10 levels up) moves it to 7 to 14, BT.601's matrix the least.
A frame one early or late puts only 1.5 % to 3 % off, which a tolerance for the encoder
cannot tell from its losses, so each frame (every eighth, and the last) must also be closer to
the desktop's frame at its own number than to the frames before and after it (distance()). The GIF keeps
the frame comparison's share (its worst frame: 0.03 %).
--tolerance KIND holds the file to another kind of tests/support/frame_tolerance.json's:
"webkit video" for WebKitGTK's VP9 encoder, which keeps to no bitrate it is given (its worst
frame has up to 6.6 % off, and a mean of up to 14 a channel on the cube, as libvpx's own at
that bitrate): the neighbour check still tells each frame from the frames beside it, and a
flipped or another picture stays far beyond; a colour fault it cannot tell from that loss.
One line per check ("ok ..." or "FAIL ..."); exit code 0 when all pass, 1 when one fails, 2
when the file or the tool cannot be read at all.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "loop"))
import check_loop  # noqa: E402  (tests/loop/check_loop.py)
from check_loop import (DesktopFrames, loop_facts, chroma_sampling,  # noqa: E402
                        decoded_frames, probe, tolerance_of)
from PIL import ImageChops, ImageStat  # noqa: E402

SAMPLE_EVERY = 8


def tolerance_for(path, kind=None):
    """The tolerance of KIND (frame_tolerance.json's), else the GIF's or a browser's video's."""
    container, _ = probe(path)
    return tolerance_of(kind or ("gif" if container["format_name"] == "gif" else "browser video"))


def distance(a, b):
    """How far apart A and B are: the mean absolute difference of all their pixels' channels.
    Every pixel counts, not only those past the tolerance: in WebKit's soft VP9 the share off
    by more than 40 put 2 of the 91 sampled frames of a loop nearer their neighbour."""
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean)


def neighbours_check(report, path, logo, tool, every, size):
    """Each sampled frame is nearer the desktop's frame at its own number than to the ones a
    frame before and after it."""
    _, stream = probe(path)
    first = loop_facts(tool).first
    frames = loop_facts(tool).frames // every
    sampled = sorted({*range(0, frames, SAMPLE_EVERY), frames - 1})
    wrong = []
    with tempfile.TemporaryDirectory(prefix="check-saved-") as workdir:
        desktop = DesktopFrames(tool, logo, tuple(size), workdir, chroma_sampling(stream))
        numbers = sorted({first + i * every + d for i in sampled for d in (-1, 0, 1)})
        for index, image in enumerate(decoded_frames(path, tuple(size))):
            if index not in sampled:
                continue
            number = first + index * every
            ahead = [n for n in numbers if n > number + 1]
            apart = {d: distance(image, desktop.frame(number + d, ahead)) for d in (-1, 0, 1)}
            if not (apart[0] < apart[-1] and apart[0] < apart[1]):
                wrong.append(f"frame {index} looks like {number + min(apart, key=apart.get)}, not {number}")
    report.check(not wrong, f"every {SAMPLE_EVERY}th frame and the last is the program's own frame, not a neighbour"
                 + (f": {'; '.join(wrong[:4])}" if wrong else ""))


def check_saved(path, logo, tool, every=1, size=None, kind=None):
    size = size or loop_facts(tool).size
    tolerance = tolerance_for(path, kind)
    report = check_loop.check_loop(path, logo, tool, every, size, tolerance=tolerance)
    _, stream = probe(path)
    if (int(stream["width"]), int(stream["height"])) == tuple(size):
        neighbours_check(report, path, logo, tool, every, size)
    return report


def main(argv):
    parser = check_loop.arguments(__doc__)
    parser.add_argument("--tolerance", default=None,
                        help='a kind of frame_tolerance.json\'s (default "gif" for a GIF, else "browser video")')
    args = parser.parse_args(argv)
    return check_loop.report_of("check_saved", args.file, lambda: check_saved(
        args.file, args.logo, args.loop_frames, args.every, args.size, args.tolerance))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
