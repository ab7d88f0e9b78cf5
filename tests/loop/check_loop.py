#!/usr/bin/env python3
"""Checks a saved loop of the turning cube: an MP4, a WebM or an animated GIF.

  check_loop.py FILE --logo LOGO --loop-frames TOOL [--every N] [--size WxH] [--first F]
                [--shape WxH] [--rate R]

TOOL is a native build's bin/loop_frames: it draws the program's frames and states the loop's
facts (`loop_frames --facts json`: its first frame, its length L, its rate R, the window's size,
all from scene/logo_cube.h). The file must hold the program's frames F, F + N, F + 2N ... (L / N
of them, one loop) at R / N frames a second, WIDTH x HEIGHT (default the window's), and:
  - an MP4 is H.264 in yuv420p (what every player plays), a WebM VP8 or VP9, either tagged
    BT.709 (primaries, transfer, matrix) at video levels;
  - a GIF loops for ever and shows each frame for N / 60 s;
  - every frame matches the frame the desktop draws at that number (TOOL's frames are scaled
    to the file's size first);
  - it is seamless: its first frame matches the frame that follows its last, F + L.
--shape WxH: the frames were drawn in a window of that client area (TOOL's --size; default the
program's), then scaled to the file's size; --rate R: the file plays the loop at R frames a
second (default the loop's rate: a page's half speed is the same frames at half of it).
One line per check ("ok ..." or "FAIL ..."); exit code 0 when all pass, 1 when one fails, 2 when
the file or the tool cannot be read at all. As a module: check_loop(...) returns the failures.

Decoding is Debian's ffmpeg and ffprobe (the pixels, the stream's facts) and Pillow (the GIF's
loop count and frame times, and the pixel comparison), so nothing here shares code with what
wrote the file.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from fractions import Fraction

try:
    from PIL import Image, ImageChops, ImageStat
except ImportError:
    sys.exit(f"check_loop: no Pillow in {sys.executable} (Debian's python3-pil: scripts/install-deps.sh test)")



@dataclass(frozen=True)
class LoopFacts:
    """The program's loop as loop_frames states it: from frame `first` on, frame N + `frames`
    is frame N again; saved at `rate` frames a second, at the window's `size`."""
    first: int
    frames: int
    rate: int
    size: tuple


_facts = {}


def loop_facts(tool):
    """The LoopFacts of TOOL (`loop_frames --facts json`), asked once a tool."""
    if tool not in _facts:
        figures = json.loads(run([tool, "--facts", "json"]).stdout)
        _facts[tool] = LoopFacts(figures["first"], figures["frames"], figures["rate"],
                                 (figures["width"], figures["height"]))
    return _facts[tool]


TOLERANCES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "frame_tolerance.json")


@dataclass(frozen=True)
class Tolerance:
    """A pixel differs when one of its channels is off by more than `channel` (of 255); a
    frame matches while at most `share` of its pixels differ and each channel's mean difference
    over the blocks that show something (mean_difference) is at most `mean`. The figures are
    tests/support/frame_tolerance.json's, one set a kind of file (tolerance_of(KIND)).

    The share bounds the losses at the cube's edges and sharpest lines; the mean a colour
    shifted all over the cube by less than `channel` (a wrong matrix, range or tag: BT.601's
    matrix read as BT.709's shows pure green 255 as 215, a difference of 40). The encoders'
    losses stay well inside both once a 4:2:0 video's reference has its colour at half
    resolution too (what the format drops by design: 0.6 % to 1 % of the pixels, along the
    cube's edges). Measured at the run command's settings, the worst frame of the MP4 (H.264,
    CRF 20, tuned for fidelity) has 0.041 % of its pixels off by more than 40 and a mean of
    1.5 a channel with our logo, 0.014 % and 1.9 with a soft photograph-like picture; of the
    GIF (one palette, no dithering, half size) 0.014 % and 0.5, 0 % and 1.2. Planted in the
    MP4 of our logo, BT.601's matrix tagged BT.709 moves the mean to 7 (the soft picture: 4.2),
    full range tagged video range to 10 (7), red 10 levels up to 9. The next frame (half a
    degree further) puts 1.0 % to 2.4 % off with our logo and 0.38 % to 1.3 % with the soft
    picture; a flipped picture or another one, 18 % and more (tests/loop/check_loop_test.py
    plants those, and the colour faults)."""
    channel: int
    share: float
    mean: float
    block: int
    lit: int


def tolerance_of(kind):
    """The Tolerance for KIND ("mp4", "gif", "browser video", ...) from frame_tolerance.json."""
    with open(TOLERANCES_FILE) as f:
        figures = json.load(f)
    return Tolerance(channel=figures["channel"], block=figures["block"], lit=figures["lit"], **figures["kinds"][kind])


# What a saved video's stream says of its colour, as ffprobe names it: the frames are BT.709 at
# video levels (16 to 235), as players take a video of this size only when told.
BT709_TAGS = {"color_space": "bt709", "color_primaries": "bt709", "color_transfer": "bt709", "color_range": "tv"}


class Unreadable(Exception):
    """The file or the reference tool could not be read or run at all."""


@dataclass
class Report:
    failures: list = field(default_factory=list)
    lines: list = field(default_factory=list)
    worst_share: float = 0.0  # the worst frame's share of differing pixels
    worst_mean: tuple = (0.0, 0.0, 0.0)  # each channel's largest mean difference in a frame

    def check(self, ok, text):
        self.lines.append(("ok " if ok else "FAIL ") + text)
        if not ok:
            self.failures.append(text)


def run(command, **kwargs):
    try:
        return subprocess.run(command, check=True, capture_output=True, **kwargs)
    except FileNotFoundError:
        raise Unreadable(f"{command[0]} is not installed") from None
    except subprocess.CalledProcessError as error:
        raise Unreadable(f"{' '.join(map(str, command[:3]))} ... failed: "
                         f"{error.stderr.decode(errors='replace').strip()[-400:]}") from None


def probe(path):
    """ffprobe's facts on the first video stream, its frames counted by decoding them."""
    out = run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
               "format=format_name,duration:stream=codec_name,pix_fmt,width,height,r_frame_rate,"
               "avg_frame_rate,nb_read_frames,duration,color_space,color_range,color_primaries,color_transfer",
               "-of", "json", path]).stdout
    facts = json.loads(out)
    if not facts.get("streams"):
        raise Unreadable(f"{path}: no video stream")
    return facts["format"], facts["streams"][0]


def decoded_frames(path, size):
    """The file's frames as ffmpeg decodes them, RGB, one Image at a time, none dropped or
    repeated for timing."""
    width, height = size
    frame_bytes = width * height * 3
    process = subprocess.Popen(["ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo",
                                "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        while True:
            data = process.stdout.read(frame_bytes)
            if len(data) < frame_bytes:
                break
            yield Image.frombytes("RGB", size, data)
    finally:
        process.stdout.close()
        error = process.stderr.read().decode(errors="replace").strip()
        if process.wait() != 0:
            raise Unreadable(f"ffmpeg could not decode {path}: {error[-400:]}")


class DesktopFrames:
    """The desktop's frames of the cube carrying LOGO, drawn by TOOL in batches (a loop's
    worth as PPMs is 660 MB), scaled to `size` and, for a video that keeps its colour at half
    the resolution (4:2:0), taken through the same sampling, `chroma` = (matrix, range): what
    the format cannot hold by design is then not counted as the encoder's loss."""

    BATCH = 90

    def __init__(self, tool, logo, size, workdir, chroma=None, shape=None):
        self.tool, self.logo, self.size, self.workdir, self.chroma = tool, logo, size, workdir, chroma
        # TOOL's window when it is not the program's own: drawn there, then scaled to `size`.
        self.window = ["--size", "%dx%d" % tuple(shape)] if shape else []
        self.cache = {}

    def frame(self, number, ahead=()):
        if number not in self.cache:
            wanted = sorted({number, *ahead} - set(self.cache))[:self.BATCH]
            self._draw(wanted)
        return self.cache.pop(number)

    def _draw(self, numbers):
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", DISPLAY="", ASAN_OPTIONS="detect_leaks=0")
        run([self.tool, *self.window, "--ppm", self.logo, self.workdir, *map(str, numbers)], env=env)
        images = []
        for number in numbers:
            ppm = os.path.join(self.workdir, f"frame-{number}.ppm")
            with Image.open(ppm) as image:
                image = image.convert("RGB")
            os.remove(ppm)
            if image.size != self.size:
                image = image.resize(self.size, Image.BOX)
            images.append(image)
        if self.chroma is not None:
            images = self._sampled(images)
        self.cache.update(zip(numbers, images))

    def _sampled(self, images):
        matrix, levels = self.chroma
        there_and_back = (f"scale=out_color_matrix={matrix}:out_range={levels},format=yuv420p,"
                          f"scale=in_color_matrix={matrix}:in_range={levels},format=rgb24")
        # Through files: a pipe both ways moves 100 MB in small pieces, several times slower.
        source, sampled = os.path.join(self.workdir, "desktop.rgb"), os.path.join(self.workdir, "sampled.rgb")
        with open(source, "wb") as out:
            for image in images:
                out.write(image.tobytes())
        run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "%dx%d" % self.size,
             "-i", source, "-vf", there_and_back, "-f", "rawvideo", sampled])
        with open(sampled, "rb") as result:
            data = result.read()
        os.remove(source)
        os.remove(sampled)
        frame_bytes = self.size[0] * self.size[1] * 3
        if len(data) != frame_bytes * len(images):
            raise Unreadable(f"ffmpeg gave {len(data)} bytes for {len(images)} frames")
        return [Image.frombytes("RGB", self.size, data[i * frame_bytes:(i + 1) * frame_bytes])
                for i in range(len(images))]


def chroma_sampling(stream):
    """(matrix, range) for ffmpeg's scaler when the stream keeps colour at 4:2:0, else None.
    Untagged streams decode as BT.601 at video levels, as ffmpeg (and players) take them."""
    if stream.get("pix_fmt") not in ("yuv420p", "yuvj420p"):
        return None
    matrix = "bt709" if stream.get("color_space") == "bt709" else "bt601"
    full = stream.get("color_range") == "pc" or stream.get("pix_fmt") == "yuvj420p"
    return matrix, "pc" if full else "tv"


def differing_share(a, b, tolerance):
    """The share of pixels of A and B (same size, RGB) off by more than tolerance.channel."""
    r, g, b_ = ImageChops.difference(a, b).split()
    worst = ImageChops.lighter(ImageChops.lighter(r, g), b_)
    counts = worst.histogram()
    return sum(counts[tolerance.channel + 1:]) / (a.size[0] * a.size[1])


def mean_difference(a, b, tolerance):
    """Each channel's mean absolute difference, of 255, between A and B (same size, RGB) taken
    as blocks of tolerance.block pixels a side (each the mean of its pixels), over the blocks
    that show something in either (a channel above tolerance.lit): the colour of the cube's
    areas, with the encoders' noise along its edges averaged out and the black around it left
    out, so a shift of a few levels on the cube stands out whatever its size in the frame."""
    size = (a.size[0] // tolerance.block, a.size[1] // tolerance.block)
    small_a, small_b = a.resize(size, Image.BOX), b.resize(size, Image.BOX)
    brightest = ImageChops.lighter(small_a, small_b).split()
    shown = ImageChops.lighter(ImageChops.lighter(brightest[0], brightest[1]), brightest[2])
    shown = shown.point(lambda level: 255 if level > tolerance.lit else 0)
    if shown.getbbox() is None:
        return (0.0, 0.0, 0.0)
    return tuple(ImageStat.Stat(ImageChops.difference(small_a, small_b), mask=shown).mean)


def within(share, means, tolerance):
    return share <= tolerance.share and max(means) <= tolerance.mean


def levels(means):
    return "/".join(f"{m:.2f}" for m in means)


def gif_facts(path):
    """Pillow's reading of a GIF: its loop count (None without one), frame count and the
    time each frame shows, in milliseconds."""
    with Image.open(path) as gif:
        durations = []
        for index in range(gif.n_frames):
            gif.seek(index)
            durations.append(gif.info.get("duration"))
        return gif.info.get("loop"), gif.n_frames, durations


def check_loop(path, logo, tool, every=1, size=None, first=None, tolerance=None, shape=None, rate=None):
    """Every check on the saved loop at PATH; a Report (failures empty when all pass). SIZE,
    FIRST and RATE default to the loop's facts', TOLERANCE to the file's kind's ("mp4" or "gif");
    SHAPE is the window the frames were drawn in (default the program's)."""
    report = Report()
    facts = loop_facts(tool)
    shape = tuple(shape) if shape and tuple(shape) != facts.size else None
    size = size or shape or facts.size
    first = facts.first if first is None else first
    rate = rate or facts.rate
    if facts.frames % every != 0:
        raise ValueError(f"every {every}th frame does not divide a loop of {facts.frames}")
    frames = facts.frames // every
    fps = rate / every
    seconds = facts.frames / rate
    container, stream = probe(path)
    kind = container["format_name"]
    if tolerance is None:
        tolerance = tolerance_of("gif" if kind == "gif" else "mp4")

    # What the file is.
    if "mp4" in kind:
        report.check(stream["codec_name"] == "h264" and stream["pix_fmt"] == "yuv420p",
                     f"H.264 in yuv420p ({stream['codec_name']}, {stream['pix_fmt']})")
    elif "webm" in kind:
        report.check(stream["codec_name"] in ("vp8", "vp9"), f"VP8 or VP9 ({stream['codec_name']})")
    elif kind == "gif":
        report.check(True, "an animated GIF")
    else:
        report.check(False, f"an MP4, WebM or GIF (ffprobe says {kind})")
    actual_size = (int(stream["width"]), int(stream["height"]))
    report.check(actual_size == tuple(size), f"{size[0]} x {size[1]} ({actual_size[0]} x {actual_size[1]})")
    count = int(stream.get("nb_read_frames", 0))
    report.check(count == frames, f"{frames} frames ({count})")
    duration = float(container.get("duration") or stream.get("duration") or 0)
    # Within half a frame: containers round their times to their own time base.
    report.check(abs(duration - seconds) <= 0.5 / fps, f"{seconds:g} s long ({duration:.3f} s)")

    if kind == "gif":
        loop, gif_count, durations = gif_facts(path)
        report.check(loop == 0, f"loops for ever (loop count {loop}; 0 is for ever)")
        report.check(gif_count == frames, f"{frames} frames as Pillow reads it ({gif_count})")
        shown = round(1000 / fps)
        report.check(all(d == shown for d in durations),
                     f"each frame shown {shown} ms (times seen: {sorted(set(durations))})")
    else:
        # A browser's encoder times frames in microseconds: 60 a second within rounding.
        rate = stream.get("avg_frame_rate", "0/1")
        measured = float(Fraction(rate)) if rate != "0/0" else 0.0
        report.check(abs(measured - fps) <= 0.005 * fps, f"{fps:g} frames a second ({rate})")
        found = {name: stream.get(name, "none") for name in BT709_TAGS}
        report.check(found == BT709_TAGS, "colour tagged " + ", ".join(f"{n} {v}" for n, v in BT709_TAGS.items()) +
                     f" ({', '.join(f'{n} {v}' for n, v in found.items() if v != BT709_TAGS[n]) or 'all there'})")
    if actual_size != tuple(size):
        return report

    # The pixels: frame i is the program's frame first + i * every; after the last comes
    # first + frames * every, which is a whole loop on: the first frame again.
    with tempfile.TemporaryDirectory(prefix="check-loop-") as workdir:
        desktop = DesktopFrames(tool, logo, tuple(size), workdir, chroma_sampling(stream), shape)
        wanted = [first + i * every for i in range(frames)]
        off = []
        opening = None
        seen = 0
        for index, image in enumerate(decoded_frames(path, actual_size)):
            seen += 1
            if index == 0:
                opening = image
            if index >= len(wanted):
                continue
            reference = desktop.frame(wanted[index], wanted[index + 1:])
            share = differing_share(image, reference, tolerance)
            means = mean_difference(image, reference, tolerance)
            report.worst_share = max(report.worst_share, share)
            report.worst_mean = tuple(map(max, report.worst_mean, means))
            if not within(share, means, tolerance):
                off.append(f"frame {wanted[index]} ({100 * share:.2f} %, mean {levels(means)})")
        limit = (f"{100 * tolerance.share:g} % of the pixels off by more than {tolerance.channel} and a mean of "
                 f"{tolerance.mean:g} a channel")
        report.check(not off, f"the desktop's frames {first}, {first + every} ... {wanted[-1]}, each within {limit}"
                              f" (worst {100 * report.worst_share:.3f} %, mean R/G/B {levels(report.worst_mean)})" +
                     (f"; off: {', '.join(off[:6])}" + (" ..." if len(off) > 6 else "") if off else ""))
        if opening is not None:
            # The frame that follows the last in the program's motion must be the first again,
            # and that only a whole turn after it.
            following = first + seen * every
            reference = desktop.frame(following)
            share = differing_share(opening, reference, tolerance)
            means = mean_difference(opening, reference, tolerance)
            report.check(within(share, means, tolerance) and following == first + facts.frames,
                         f"seamless: the frame after its last, {following}, is its first again "
                         f"({100 * share:.3f} % off, mean {levels(means)}; a whole turn ends at frame "
                         f"{first + facts.frames})")
    return report


def parse_size(text):
    width, _, height = text.partition("x")
    return int(width), int(height)


def arguments(doc):
    """The command line every loop checker takes: FILE, the picture, the desktop's frame tool,
    which frames and at what size."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("file")
    parser.add_argument("--logo", required=True, help="the picture on the cube, a BMP the program reads")
    parser.add_argument("--loop-frames", required=True, help="bin/loop_frames of a native build")
    parser.add_argument("--every", type=int, default=1, help="the file holds every Nth frame (default 1)")
    parser.add_argument("--size", type=parse_size, default=None, help="WIDTHxHEIGHT (default the window's)")
    parser.add_argument("--shape", type=parse_size, default=None,
                        help="the window WIDTHxHEIGHT the frames were drawn in (default the program's)")
    parser.add_argument("--rate", type=int, default=None, help="frames a second of the loop (default the loop's)")
    return parser


def report_of(name, path, check):
    """Runs CHECK() and prints its lines under PATH; the exit code: 0 all passed, 1 one failed,
    2 the file or the tool could not be read."""
    if shutil.which("ffprobe") is None:
        print(f"{name}: ffprobe is not installed (scripts/install-deps.sh test)", file=sys.stderr)
        return 2
    try:
        report = check()
    except Unreadable as error:
        print(f"{name}: {error}", file=sys.stderr)
        return 2
    print(f"{path}:")
    for line in report.lines:
        print(f"  {line}")
    return 1 if report.failures else 0


def main(argv):
    parser = arguments(__doc__)
    parser.add_argument("--first", type=int, default=None, help="its first frame (default the loop's)")
    args = parser.parse_args(argv)
    return report_of("check_loop", args.file,
                     lambda: check_loop(args.file, args.logo, args.loop_frames, args.every, args.size, args.first,
                                        shape=args.shape, rate=args.rate))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
