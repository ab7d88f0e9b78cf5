#!/usr/bin/env python3
"""Checks a loop the page saved (an MP4, a WebM or its GIF) as tests/loop/check_loop.py checks
the run command's, with the browser encoders' own tolerance, and that each frame is the one
it should be, not a neighbour; and an animated PNG or a PNG the page saved, frame by frame.

  check_saved.py --shape FILE RATE opaque|alpha
  check_saved.py FILE --logo LOGO --loop-frames TOOL [--every N] [--size WxH] [--tolerance KIND]
                 [--bitrate BPS] [--bitrate-factor F] [--key-jump RATIO]
                 [--window WxH] [--rate R] [--alpha] [--first F] [--sample N]

--window WxH is the window the page drew the frames in (its save's shape; TOOL draws its own
there), --rate the rate the file plays the loop at. An APNG or a PNG (told by its own signature) is lossless: each frame, RGBA with --alpha (a transparent background) else RGB,
must be TOOL's frame at its number (--alpha: TOOL's RGBA) within the comparison of live frames
("frames" in frame_tolerance.json), laid on black and on white alike, so a background flattened to black, a cube not opaque or a
fringe of wrong colour along its edges shows against one or the other. The browsers' lossless
frames differ from Mesa's only where the two rasterisers take an edge pixel apart: the worst
frame of a 1080 x 1080 APNG has 0.015 % of its pixels off by more than 40 (Chromium), a 1080 x
1920 PNG up to 0.032 %. An antialiased transparent context whose premultiplied pixels are
written as straight (a dark fringe on white) put only 0.05 % to 0.1 % off, within that; but no
pixel may lie between opaque and transparent, as none of the desktop's does, and that
context's edges had 0.047 % of them; an APNG must hold every Nth frame
from F (default the loop's first), loop for ever and show each frame for exactly N / R s
(its frame controls' fractions, as written), and be seamless; a PNG is frame F alone.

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
"webkit video" for WebKitGTK's VP8 encoder, which keeps to no bitrate it is given (its worst
frame has up to 5 % off, and a mean of up to 16 a channel on the cube; its VP9 6.6 %): the neighbour check still tells each frame from the frames beside it, and a
flipped or another picture stays far beyond; a colour fault it cannot tell from that loss.
A video's stream is also held to what a player needs and what was asked of the encoder:
an H.264 stream declares a level (level_idc) its size and rate keep within (H.264's Table A-1:
macroblocks a frame, MaxFS, and a second, MaxMBPS; 640 x 480 at 60 a second needs 3.1, 1080 x
1920 at 60 4.2), and decodes without a warning from ffmpeg (Firefox's own avcC, with each
parameter set's first byte twice, made "sps_id out of range"); with --bitrate, its bitrate is within a factor F (default 1.5) of the one
asked; and no key frame jumps (key_frame_check): the step into a key frame, of the decoded
frames beyond the desktop's own motion, is at most RATIO (default 2.5) times the median step
of the frames around it. The page's MP4s step into a key frame 1.0 to 1.9 times as far as
around it; WebKitGTK's VP8 and VP9, which start each key frame afresh at a quality their frames
between build up again, 2.5 to 3.3 times (the page gives them only the first).
--shape checks only the stream of a few frames the page's encoder made at another shape:
the level its size and RATE need, the BT.709 tags, and with alpha, VP9 in WebM whose alpha
the frames keep (the left half at 128, the right opaque).
One line per check ("ok ..." or "FAIL ..."); exit code 0 when all pass, 1 when one fails, 2
when the file or the tool cannot be read at all.
"""
import os
import struct
import sys
import tempfile
import zlib
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "loop"))
import check_loop  # noqa: E402  (tests/loop/check_loop.py)
from check_loop import (DesktopFrames, Report, loop_facts, chroma_sampling, differing_share,  # noqa: E402
                        levels, mean_difference, run, tolerance_of, within, decoded_frames, probe)
from PIL import Image, ImageChops, ImageStat  # noqa: E402

SAMPLE_EVERY = 8

# The frames either side of a key frame its step is measured against.
AROUND = 4


def stream_facts(path):
    """The level the stream declares, its bitrate (bits a second, from the file's size and
    length) and the indices of its key frames."""
    out = check_loop.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=level:format=size,duration:packet=flags,pts_time", "-of", "json", path]).stdout
    facts = check_loop.json.loads(out)
    packets = sorted(facts.get("packets", []), key=lambda p: float(p.get("pts_time", 0)))
    keys = [i for i, p in enumerate(packets) if "K" in p.get("flags", "")]
    bitrate = 8 * int(facts["format"]["size"]) / float(facts["format"]["duration"])
    return int(facts["streams"][0].get("level", -99)), bitrate, keys


def level_check(report, stream, level, size, fps):
    needed = check_loop.lowest_h264_level(size, fps) or check_loop.H264_LEVELS[-1][0]
    name = lambda idc: f"{idc // 10}.{idc % 10}"  # noqa: E731
    report.check(level >= needed, f"declares H.264 level {name(level)}, at least the {name(needed)} that "
                 f"{size[0]} x {size[1]} at {fps:g} a second needs")


def bitrate_check(report, bitrate, asked, factor):
    report.check(asked / factor <= bitrate <= asked * factor,
                 f"{bitrate / 1000:.0f} kbit/s, within {factor:g} times the {asked / 1000:.0f} kbit/s asked")


def step(a, b, ref_a, ref_b):
    """How far the decoded frames A to B move beyond the desktop's REF_A to REF_B: the mean
    absolute difference of the two changes, a channel."""
    moved = ImageChops.subtract(b, a, 1, 128)
    meant = ImageChops.subtract(ref_b, ref_a, 1, 128)
    return sum(ImageStat.Stat(ImageChops.difference(moved, meant)).mean) / 3


def key_frame_check(report, path, logo, tool, keys, size, ratio, shape=None):
    """The step into each key frame but the first, against the median of the steps into the
    AROUND frames either side of it."""
    _, stream = probe(path)
    first = loop_facts(tool).first
    inside = [k for k in keys if k > AROUND]
    wanted = sorted({i for k in inside for i in range(k - AROUND - 1, k + AROUND + 1)})
    if not inside:
        report.check(True, "no key frame but the first")
        return
    jumps = []
    with tempfile.TemporaryDirectory(prefix="check-saved-") as workdir:
        desktop = DesktopFrames(tool, logo, tuple(size), workdir, chroma_sampling(stream), shape)
        decoded = {}
        for index, image in enumerate(decoded_frames(path, tuple(size))):
            if index in wanted:
                decoded[index] = (image, desktop.frame(first + index, [first + n for n in wanted if n > index]))
        for k in inside:
            steps = {i: step(*decoded[i - 1][:1], *decoded[i][:1], decoded[i - 1][1], decoded[i][1])
                     for i in range(k - AROUND, k + AROUND + 1) if i - 1 in decoded and i in decoded}
            others = sorted(v for i, v in steps.items() if i != k)
            median = others[len(others) // 2] if others else 0
            jumps.append((k, steps.get(k, 0), median))
    worst = max(jumps, key=lambda j: j[1] / max(j[2], 1e-6))
    report.check(all(j[1] <= ratio * max(j[2], 0.05) for j in jumps),
                 f"no key frame jumps: each of the {len(jumps)} steps in at most {ratio:g} times the median of the "
                 f"{AROUND} frames either side (worst frame {worst[0]}: {worst[1]:.2f} against {worst[2]:.2f}, "
                 f"{worst[1] / max(worst[2], 1e-6):.1f} times)")


def tolerance_for(path, kind=None):
    """The tolerance of KIND (frame_tolerance.json's), else the GIF's or a browser's video's."""
    container, _ = probe(path)
    return tolerance_of(kind or ("gif" if container["format_name"] == "gif" else "browser video"))


def distance(a, b):
    """How far apart A and B are: the mean absolute difference of all their pixels' channels.
    Every pixel counts, not only those past the tolerance: in WebKit's soft VP9 the share off
    by more than 40 put 2 of the 91 sampled frames of a loop nearer their neighbour."""
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean)


def neighbours_check(report, path, logo, tool, every, size, shape=None):
    """Each sampled frame is nearer the desktop's frame at its own number than to the ones a
    frame before and after it."""
    _, stream = probe(path)
    first = loop_facts(tool).first
    frames = loop_facts(tool).frames // every
    sampled = sorted({*range(0, frames, SAMPLE_EVERY), frames - 1})
    wrong = []
    with tempfile.TemporaryDirectory(prefix="check-saved-") as workdir:
        desktop = DesktopFrames(tool, logo, tuple(size), workdir, chroma_sampling(stream), shape)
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


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunks(path):
    """The chunks of the PNG at PATH as (type, data), each CRC checked."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(PNG_SIGNATURE):
        raise check_loop.Unreadable(f"{path}: not a PNG")
    chunks, at = [], 8
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(data[at + 4:at + 8 + length]) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            raise check_loop.Unreadable(f"{path}: the CRC of a {kind.decode()} chunk is wrong")
        chunks.append((kind.decode(), body))
        at += 12 + length
    return chunks


def laid_on(image, colour):
    """IMAGE (RGBA or RGB) laid on a background of COLOUR, as RGB."""
    if image.mode != "RGBA":
        return image.convert("RGB")
    ground = Image.new("RGBA", image.size, colour + (255,))
    return Image.alpha_composite(ground, image).convert("RGB")


def check_png(path, logo, tool, every, shape, rate, alpha, first):
    """The checks on an APNG or a PNG the page saved (the module's doc says which)."""
    report = Report()
    facts = loop_facts(tool)
    tolerance = tolerance_of("frames")
    size = tuple(shape or facts.size)
    rate = rate or facts.rate
    chunks = png_chunks(path)
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[0][1][:10])
    report.check((width, height) == size, f"{size[0]} x {size[1]} ({width} x {height})")
    wanted_type = 6 if alpha else 2
    report.check((depth, colour_type) == (8, wanted_type), f"8 bits a channel, colour type {wanted_type} "
                 f"({'RGBA' if alpha else 'RGB'}): ({depth}, {colour_type})")
    controls = [body for kind, body in chunks if kind == "fcTL"]
    animation = [body for kind, body in chunks if kind == "acTL"]
    if first is None:
        first = facts.first
    if animation:
        frames = facts.frames // every
        count, plays = struct.unpack(">II", animation[0])
        report.check(count == frames and len(controls) == frames, f"{frames} frames ({count}; {len(controls)} frame controls)")
        report.check(plays == 0, f"loops for ever (plays {plays}; 0 is for ever)")
        delays = {Fraction(*struct.unpack(">HH", body[20:24])) for body in controls}
        report.check(delays == {Fraction(every, rate)}, f"each frame shown {every}/{rate} s "
                     f"({', '.join(str(d) for d in sorted(delays))})")
        whole = all(struct.unpack(">IIII", body[4:20]) == (width, height, 0, 0) and body[25] == 0 for body in controls)
        report.check(whole, "every frame whole, replacing the one before (blend: source)")
    else:
        frames = 1
        report.check(not controls, "one frame")
    wanted = [first + i * every for i in range(frames)]
    if (width, height) != size:
        return report
    off = []
    worst_share, worst_mean, seen = 0.0, (0.0, 0.0, 0.0), 0
    # The program's cube is drawn without antialiasing or blending, its texture and colours
    # opaque: each pixel is opaque or fully transparent, the desktop's too. A pixel in between
    # comes from a context that antialiased or blended, where a fringe comes from.
    worst_partial = 0.0
    opening = None
    with tempfile.TemporaryDirectory(prefix="check-saved-") as workdir:
        desktop = DesktopFrames(tool, logo, size, workdir, None, window=size, alpha=alpha)
        for index, image in enumerate(decoded_frames(path, size, alpha)):
            seen += 1
            if index == 0:
                opening = image
            if index >= len(wanted):
                continue
            reference = desktop.frame(wanted[index], wanted[index + 1:])
            if alpha:
                counts = image.getchannel("A").histogram()
                worst_partial = max(worst_partial, sum(counts[1:255]) / (size[0] * size[1]))
            for ground in ((0, 0, 0), (255, 255, 255)) if alpha else ((0, 0, 0),):
                a, b = laid_on(image, ground), laid_on(reference, ground)
                share, means = differing_share(a, b, tolerance), mean_difference(a, b, tolerance)
                worst_share, worst_mean = max(worst_share, share), tuple(map(max, worst_mean, means))
                if not within(share, means, tolerance):
                    off.append(f"frame {wanted[index]} on {'white' if ground[0] else 'black'} "
                               f"({100 * share:.2f} %, mean {levels(means)})")
        report.check(seen == frames, f"{frames} frames decoded ({seen})")
        if alpha:
            report.check(worst_partial == 0, "each pixel opaque or fully transparent, as the desktop's "
                         f"(worst frame {100 * worst_partial:.3f} % in between)")
        grounds = "on black and on white" if alpha else "opaque"
        report.check(not off, f"the desktop's frames {wanted[0]}{f' ... {wanted[-1]}' if frames > 1 else ''} {grounds}, "
                     f"each within {100 * tolerance.share:g} % and a mean of {tolerance.mean:g} (worst "
                     f"{100 * worst_share:.3f} %, mean R/G/B {levels(worst_mean)})" +
                     (f"; off: {', '.join(off[:6])}" + (" ..." if len(off) > 6 else "") if off else ""))
        if animation and opening is not None:
            following = first + seen * every
            reference = desktop.frame(following)
            a, b = laid_on(opening, (255, 255, 255)), laid_on(reference, (255, 255, 255))
            share, means = differing_share(a, b, tolerance), mean_difference(a, b, tolerance)
            report.check(within(share, means, tolerance) and following == first + facts.frames,
                         f"seamless: the frame after its last, {following}, is its first again "
                         f"({100 * share:.3f} % off; a whole turn ends at frame {first + facts.frames})")
    return report


def check_saved(path, logo, tool, every=1, size=None, kind=None, bitrate=None, factor=1.5, ratio=2.5, shape=None,
                rate=None, alpha=False, first=None, sample=1):
    with open(path, "rb") as f:
        if f.read(8) == PNG_SIGNATURE:
            return check_png(path, logo, tool, every, shape, rate, alpha, first)
    size = size or shape or loop_facts(tool).size
    tolerance = tolerance_for(path, kind)
    report = check_loop.check_loop(path, logo, tool, every, size, tolerance=tolerance, window=shape, rate=rate,
                                    sample=sample)
    container, stream = probe(path)
    if (int(stream["width"]), int(stream["height"])) != tuple(size):
        return report
    neighbours_check(report, path, logo, tool, every, size, shape)
    if container["format_name"] != "gif":
        decoder = check_loop.run(["ffmpeg", "-v", "warning", "-i", path, "-f", "null", "-"]).stderr.decode(errors="replace")
        said = sorted({line.split("] ", 1)[-1] for line in decoder.strip().splitlines()})
        report.check(not said, "decodes without a warning" + (f": {'; '.join(said[:3])}" if said else ""))
        level, made, keys = stream_facts(path)
        if stream["codec_name"] == "h264":
            level_check(report, stream, level, size, (rate or loop_facts(tool).rate) / every)
        if bitrate:
            bitrate_check(report, made, bitrate, factor)
        key_frame_check(report, path, logo, tool, keys, size, ratio, shape)
    return report


def shape_check(path, rate, alpha):
    report = check_loop.Report()
    container, stream = probe(path)
    size = (int(stream["width"]), int(stream["height"]))
    found = {name: stream.get(name, "none") for name in check_loop.BT709_TAGS}
    report.check(found == check_loop.BT709_TAGS, f"colour tagged BT.709 at video levels ({found})")
    if stream["codec_name"] == "h264":
        level_check(report, stream, stream_facts(path)[0], size, rate)
    if alpha:
        report.check(stream["codec_name"] == "vp9" and "webm" in container["format_name"],
                     f"VP9 in WebM ({stream['codec_name']} in {container['format_name']})")
        # The alpha is in each block's side data, which only libvpx's own decoder reads.
        raw = check_loop.run(["ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i", path, "-frames:v", "1",
                              "-f", "rawvideo", "-pix_fmt", "rgba", "-"]).stdout
        width, height = size
        left = [raw[(y * width + x) * 4 + 3] for y in range(0, height, 37) for x in range(8, width // 2 - 8, 37)]
        right = [raw[(y * width + x) * 4 + 3] for y in range(0, height, 37) for x in range(width // 2 + 8, width, 37)]
        mean = lambda values: sum(values) / max(len(values), 1)  # noqa: E731
        report.check(abs(mean(left) - 128) < 8 and mean(right) > 247,
                     f"keeps its alpha (left half {mean(left):.0f}, right {mean(right):.0f})")
    return report


def main(argv):
    if argv and argv[0] == "--shape":
        path, rate, alpha = argv[1], float(argv[2]), argv[3] == "alpha"
        return check_loop.report_of("check_saved", path, lambda: shape_check(path, rate, alpha))
    parser = check_loop.arguments(__doc__)
    parser.add_argument("--tolerance", default=None,
                        help='a kind of frame_tolerance.json\'s (default "gif" for a GIF, else "browser video")')
    parser.add_argument("--bitrate", type=float, default=None, help="the bitrate the encoder was asked for, bits a second")
    parser.add_argument("--bitrate-factor", type=float, default=1.5, help="how far from it the file may be (default 1.5)")
    parser.add_argument("--key-jump", type=float, default=2.5, help="the largest step into a key frame against "
                        "the steps around it (default 2.5)")
    parser.add_argument("--first", type=int, default=None, help="the first frame (a PNG's one; default the loop's)")
    parser.add_argument("--sample", type=int, default=1, help="a video's pixels compared every Nth frame and the "
                        "last (all decoded and counted; the neighbour and key-frame checks as they are): a large loop's "
                        "cheaper look (default 1)")
    args = parser.parse_args(argv)
    return check_loop.report_of("check_saved", args.file, lambda: check_saved(
        args.file, args.logo, args.loop_frames, args.every, args.size, args.tolerance, args.bitrate,
        args.bitrate_factor, args.key_jump, args.window, args.rate, args.alpha, args.first, args.sample))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
