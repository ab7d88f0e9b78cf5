#!/usr/bin/env python3
"""Checks a saved loop of the turning cube: an MP4, a WebM, an animated GIF or an animated PNG.

  check_loop.py FILE --logo LOGO --loop-frames TOOL [--every N] [--size WxH] [--first F]
                [--window WxH] [--rate R] [--alpha] [--sample S]

TOOL is a native build's bin/loop_frames: it draws the program's frames and states the loop's
facts (`loop_frames --facts json`: its first frame, its length L, its rate R, the window's size,
all from scene/logo_cube.h). The file must hold the program's frames F, F + N, F + 2N ... (L / N
of them, one loop) at R / N frames a second (--rate: the loop played at another rate),
WIDTH x HEIGHT (default the window's; --window: the frames drawn in a window of another size,
as the saved shapes are), and:
  - an MP4 is H.264 in yuv420p (what every player plays) at the lowest level that holds its
    size and rate, with its reference frames within that level's buffer (check_loop() holds it
    to that with lowest_level, as this command does); a WebM VP8 or VP9;
    either tagged BT.709 (primaries, transfer, matrix) at video levels;
  - a GIF or an APNG loops for ever and shows each frame for N / R s;
  - with --alpha (an APNG always) it has an alpha channel: a WebM VP9 with alpha (yuva420p as
    libvpx decodes it), an APNG RGBA; its alpha matches the program's (TOOL --alpha: 0 around
    the cube, opaque on it) and its colour over black the program's (the cube's own colour
    where it is opaque);
  - every frame matches the frame the desktop draws at that number (TOOL's frames are scaled
    to the file's size first);
  - it is seamless: its first frame matches the frame that follows its last, F + L.
One line per check ("ok ..." or "FAIL ..."); exit code 0 when all pass, 1 when one fails, 2 when
the file or the tool cannot be read at all. As a module: check_loop(...) returns the failures.

Decoding is Debian's ffmpeg and ffprobe (the pixels, the stream's facts) and Pillow (the GIF's
loop count and frame times, and the pixel comparison), so nothing here shares code with what
wrote the file.
"""
import argparse
import json
import os
import re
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


# H.264's levels (its table of levels' limits, Main and High profile alike): level_idc, macroblocks
# a second, macroblocks a frame, and macroblocks the decoded picture buffer holds. Written here
# apart from the page's own table (page/save/video.js), so that one does not check itself.
H264_LEVELS = [(10, 1485, 99, 396), (11, 3000, 396, 900), (12, 6000, 396, 2376), (13, 11880, 396, 2376),
               (20, 11880, 396, 2376), (21, 19800, 792, 4752), (22, 20250, 1620, 8100),
               (30, 40500, 1620, 8100), (31, 108000, 3600, 18000), (32, 216000, 5120, 20480),
               (40, 245760, 8192, 32768), (41, 245760, 8192, 32768), (42, 522240, 8704, 34816),
               (50, 589824, 22080, 110400), (51, 983040, 36864, 184320), (52, 2073600, 36864, 184320)]


def macroblocks(size):
    return ((size[0] + 15) // 16) * ((size[1] + 15) // 16)


def lowest_h264_level(size, fps):
    """The lowest level_idc whose macroblock rate and frame size hold SIZE at FPS, neither side
    longer than the level allows (sqrt(8 x its frame)); None: none does."""
    blocks = macroblocks(size)
    longest = max((size[0] + 15) // 16, (size[1] + 15) // 16)
    return next((level for level, per_second, per_frame, _ in H264_LEVELS
                 if blocks * fps <= per_second and blocks <= per_frame and longest ** 2 <= 8 * per_frame), None)


def h264_headers(path):
    """The first sequence parameter set's level_idc and max_num_ref_frames, as ffmpeg's
    trace_headers reads them from the stream."""
    out = run(["ffmpeg", "-hide_banner", "-nostdin", "-i", path, "-map", "0:v:0", "-c", "copy", "-frames:v", "1",
               "-bsf:v", "trace_headers", "-f", "null", "-"]).stderr.decode(errors="replace")
    found = {}
    for name in ("level_idc", "max_num_ref_frames"):
        match = re.search(rf"\b{name}\s+[01]+ = (\d+)", out)
        found[name] = int(match.group(1)) if match else None
    return found["level_idc"], found["max_num_ref_frames"]


def decoded_pixel_format(path, decoder):
    """The pixel format DECODER (an ffmpeg decoder's name) gives the file's frames in."""
    out = run(["ffmpeg", "-hide_banner", "-nostdin", "-c:v", decoder, "-i", path, "-map", "0:v:0", "-frames:v", "1",
               "-f", "null", "-"]).stderr.decode(errors="replace")
    match = re.search(r"Stream #0:0.*?: Video: [^,]*(?:\([^)]*\))?[^,]*, (\w+)", out)
    return match.group(1) if match else "unknown"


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
               "avg_frame_rate,nb_read_frames,duration,color_space,color_range,color_primaries,color_transfer:"
               "stream_tags=alpha_mode", "-of", "json", path]).stdout
    facts = json.loads(out)
    if not facts.get("streams"):
        raise Unreadable(f"{path}: no video stream")
    return facts["format"], facts["streams"][0]


def decoded_frames(path, size, alpha=False, decoder=None):
    """The file's frames as ffmpeg decodes them (with DECODER, an ffmpeg decoder's name, when
    given: VP9's alpha needs libvpx's), RGB or with ALPHA RGBA, one Image at a time, none
    dropped or repeated for timing."""
    width, height = size
    mode, pix_fmt = ("RGBA", "rgba") if alpha else ("RGB", "rgb24")
    frame_bytes = width * height * len(mode)
    chosen = ["-c:v", decoder] if decoder else []
    process = subprocess.Popen(["ffmpeg", "-v", "error", *chosen, "-i", path, "-fps_mode", "passthrough",
                                "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    try:
        while True:
            data = process.stdout.read(frame_bytes)
            if len(data) < frame_bytes:
                break
            yield Image.frombytes(mode, size, data)
    finally:
        process.stdout.close()
        error = process.stderr.read().decode(errors="replace").strip()
        if process.wait() != 0:
            raise Unreadable(f"ffmpeg could not decode {path}: {error[-400:]}")


def read_pam(path):
    """A PAM (P7) of loop_frames --alpha --ppm: RGB_ALPHA, 8 bits, as an RGBA Image."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    header = dict(line.split(" ", 1) for line in data[:end].decode().split("\n")[1:-2])
    size = int(header["WIDTH"]), int(header["HEIGHT"])
    if header.get("TUPLTYPE") != "RGB_ALPHA" or header.get("DEPTH") != "4" or header.get("MAXVAL") != "255":
        raise Unreadable(f"{path}: not an 8-bit RGB_ALPHA PAM ({header})")
    return Image.frombytes("RGBA", size, data[end:end + size[0] * size[1] * 4])


def over_black(image):
    """IMAGE's colour as shown over black: RGB as it is, RGBA weighted by its alpha."""
    if image.mode != "RGBA":
        return image
    return Image.alpha_composite(Image.new("RGBA", image.size, (0, 0, 0, 255)), image).convert("RGB")


def alpha_of(image):
    """IMAGE's alpha as an RGB image, each channel the alpha, for the frame comparisons."""
    alpha = image.getchannel("A")
    return Image.merge("RGB", (alpha, alpha, alpha))


class DesktopFrames:
    """The desktop's frames of the cube carrying LOGO, drawn by TOOL in batches (a loop's
    worth as PPMs is 660 MB) in a window of `window` (default the program's), with `alpha`
    as RGBA, scaled to `size` (RGBA by its premultiplied colour, as Pillow scales it) and, for
    a video that keeps its colour at half the resolution (4:2:0), taken through the same
    sampling, `chroma` = (matrix, range): what the format cannot hold by design is then not
    counted as the encoder's loss."""

    BATCH = 90

    def __init__(self, tool, logo, size, workdir, chroma=None, window=None, alpha=False):
        self.tool, self.logo, self.size, self.workdir, self.chroma = tool, logo, size, workdir, chroma
        self.window, self.alpha = window, alpha
        self.cache = {}

    def frame(self, number, ahead=()):
        if number not in self.cache:
            wanted = sorted({number, *ahead} - set(self.cache))[:self.BATCH]
            self._draw(wanted)
        return self.cache.pop(number)

    def _draw(self, numbers):
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", DISPLAY="", ASAN_OPTIONS="detect_leaks=0")
        shape = (["--size", "%dx%d" % self.window] if self.window else []) + (["--alpha"] if self.alpha else [])
        run([self.tool, *shape, "--ppm", self.logo, self.workdir, *map(str, numbers)], env=env)
        images = []
        for number in numbers:
            ppm = os.path.join(self.workdir, f"frame-{number}.{'pam' if self.alpha else 'ppm'}")
            if self.alpha:
                image = read_pam(ppm)
            else:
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
        if not self.alpha:
            return self._sampled_colour(images)
        # The colour through the sampling, the alpha (a plane of its own, full size) as drawn.
        colours = self._sampled_colour([image.convert("RGB") for image in images])
        return [Image.merge("RGBA", (*colour.split(), image.getchannel("A"))) for colour, image in zip(colours, images)]

    def _sampled_colour(self, images):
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


def animation_facts(path):
    """Pillow's reading of a GIF or an APNG: its loop count (None without one; 0 for ever),
    frame count and the time each frame shows, in milliseconds."""
    with Image.open(path) as gif:
        durations = []
        for index in range(gif.n_frames):
            gif.seek(index)
            durations.append(gif.info.get("duration"))
        return gif.info.get("loop"), gif.n_frames, durations


def check_loop(path, logo, tool, every=1, size=None, first=None, tolerance=None, window=None, rate=None,
               alpha=None, sample=1, lowest_level=False):
    """Every check on the saved loop at PATH; a Report (failures empty when all pass). WINDOW
    (the window the frames are drawn in), RATE and FIRST default to the loop's facts', SIZE to
    WINDOW, TOLERANCE to the file's kind's ("mp4", "webm", "gif" or "apng"), ALPHA to whether
    the file is an APNG. SAMPLE > 1 compares the pixels of every SAMPLEth frame and the last
    only (all are decoded and counted): a cheaper look at a large loop. LOWEST_LEVEL holds an
    MP4 to the run command's level: the lowest that holds it, its reference frames within that
    level's buffer (a browser's encoder chooses its own: tests/web/check_saved.py)."""
    report = Report()
    facts = loop_facts(tool)
    window = tuple(window or facts.size)
    size = tuple(size or window)
    first = facts.first if first is None else first
    rate = rate or facts.rate
    if facts.frames % every != 0:
        raise ValueError(f"every {every}th frame does not divide a loop of {facts.frames}")
    frames = facts.frames // every
    fps = rate / every
    seconds = facts.frames / rate
    container, stream = probe(path)
    kind = container["format_name"]
    kind = "mp4" if "mp4" in kind else "webm" if "webm" in kind else kind
    if alpha is None:
        alpha = kind == "apng"
    if tolerance is None:
        tolerance = tolerance_of(kind if kind in ("mp4", "webm", "gif", "apng") else "mp4")
    decoder = None

    # What the file is.
    if kind == "mp4":
        report.check(stream["codec_name"] == "h264" and stream["pix_fmt"] == "yuv420p",
                     f"H.264 in yuv420p ({stream['codec_name']}, {stream['pix_fmt']})")
    elif kind == "webm" and alpha:
        decoder = "libvpx-vp9"
        alpha_mode = stream.get("tags", {}).get("alpha_mode", "none")
        decoded = decoded_pixel_format(path, decoder) if stream["codec_name"] == "vp9" else "not VP9"
        report.check(stream["codec_name"] == "vp9" and alpha_mode == "1" and decoded == "yuva420p",
                     f"VP9 with alpha: yuva420p as libvpx decodes it ({stream['codec_name']}, alpha_mode "
                     f"{alpha_mode}, {decoded})")
    elif kind == "webm":
        report.check(stream["codec_name"] in ("vp8", "vp9"), f"VP8 or VP9 ({stream['codec_name']})")
    elif kind == "gif":
        report.check(not alpha, "an animated GIF" + (", which holds no alpha to check" if alpha else ""))
    elif kind == "apng":
        report.check(stream["codec_name"] == "apng" and stream["pix_fmt"] == "rgba",
                     f"an animated PNG in RGBA ({stream['codec_name']}, {stream['pix_fmt']})")
    else:
        report.check(False, f"an MP4, WebM, GIF or APNG (ffprobe says {kind})")
    actual_size = (int(stream["width"]), int(stream["height"]))
    report.check(actual_size == size, f"{size[0]} x {size[1]} ({actual_size[0]} x {actual_size[1]})")
    count = int(stream.get("nb_read_frames", 0))
    report.check(count == frames, f"{frames} frames ({count})")

    if kind in ("gif", "apng"):
        loop, animation_count, durations = animation_facts(path)
        report.check(loop == 0, f"loops for ever (loop count {loop}; 0 is for ever)")
        report.check(animation_count == frames, f"{frames} frames as Pillow reads it ({animation_count})")
        shown = round(1000 / fps)
        report.check(all(d == shown for d in durations),
                     f"each frame shown {shown} ms (times seen: {sorted(set(durations))})")
        # An APNG states no duration of its own: its frames' times are its length.
        duration = float(container.get("duration") or stream.get("duration") or sum(durations) / 1000)
    else:
        duration = float(container.get("duration") or stream.get("duration") or 0)
        # A browser's encoder times frames in microseconds: 60 a second within rounding.
        measured_rate = stream.get("avg_frame_rate", "0/1")
        measured = float(Fraction(measured_rate)) if measured_rate != "0/0" else 0.0
        report.check(abs(measured - fps) <= 0.005 * fps, f"{fps:g} frames a second ({measured_rate})")
        found = {name: stream.get(name, "none") for name in BT709_TAGS}
        report.check(found == BT709_TAGS, "colour tagged " + ", ".join(f"{n} {v}" for n, v in BT709_TAGS.items()) +
                     f" ({', '.join(f'{n} {v}' for n, v in found.items() if v != BT709_TAGS[n]) or 'all there'})")
    # Within half a frame: containers round their times to their own time base.
    report.check(abs(duration - seconds) <= 0.5 / fps, f"{seconds:g} s long ({duration:.3f} s)")
    if lowest_level and kind == "mp4" and stream["codec_name"] == "h264":
        declared, references = h264_headers(path)
        lowest = lowest_h264_level(actual_size, fps)
        report.check(declared == lowest, f"H.264 level {lowest / 10 if lowest else 'none'} for {actual_size[0]} x "
                                         f"{actual_size[1]} at {fps:g} a second (declared "
                                         f"{declared / 10 if declared else 'none'})")
        buffer = next((dpb for level, _, _, dpb in H264_LEVELS if level == declared), 0)
        report.check(references is not None and references * macroblocks(actual_size) <= buffer,
                     f"reference frames within the declared level's buffer ({references} frames of "
                     f"{macroblocks(actual_size)} macroblocks, {buffer} held)")
    if actual_size != size:
        return report

    # The pixels: frame i is the program's frame first + i * every; after the last comes
    # first + frames * every, which is a whole loop on: the first frame again. With alpha, the
    # colour is compared over black and the alpha on its own.
    with tempfile.TemporaryDirectory(prefix="check-loop-") as workdir:
        desktop = DesktopFrames(tool, logo, size, workdir, chroma_sampling(stream),
                                window=window if window != facts.size else None, alpha=alpha)
        wanted = [first + i * every for i in range(frames)]
        compared_frames = [number for i, number in enumerate(wanted) if i % sample == 0 or i == frames - 1]
        off, alpha_off = [], []
        worst_alpha = (0.0, (0.0, 0.0, 0.0))
        opening = None
        seen = 0
        for index, image in enumerate(decoded_frames(path, actual_size, alpha, decoder)):
            seen += 1
            if index == 0:
                opening = image
            if index >= len(wanted) or (index % sample != 0 and index != frames - 1):
                continue
            reference = desktop.frame(wanted[index], [n for n in compared_frames if n > wanted[index]])
            share, means = compared(over_black(image), over_black(reference), tolerance, report)
            if not within(share, means, tolerance):
                off.append(f"frame {wanted[index]} ({100 * share:.2f} %, mean {levels(means)})")
            if alpha:
                share, means = compared(alpha_of(image), alpha_of(reference), tolerance)
                worst_alpha = (max(worst_alpha[0], share), tuple(map(max, worst_alpha[1], means)))
                if not within(share, means, tolerance):
                    alpha_off.append(f"frame {wanted[index]} ({100 * share:.2f} %, mean {levels(means)})")
        limit = (f"{100 * tolerance.share:g} % of the pixels off by more than {tolerance.channel} and a mean of "
                 f"{tolerance.mean:g} a channel")
        which = f", every {sample}th and the last" if sample > 1 else ""
        report.check(not off, f"the desktop's frames {first}, {first + every} ... {wanted[-1]}{which}, each within {limit}"
                              f"{' (colour over black)' if alpha else ''}"
                              f" (worst {100 * report.worst_share:.3f} %, mean R/G/B {levels(report.worst_mean)})" +
                     listed(off))
        if alpha:
            report.check(not alpha_off, f"the desktop's alpha in each frame{which}, within {limit} (worst "
                                        f"{100 * worst_alpha[0]:.3f} %, mean {worst_alpha[1][0]:.2f})" +
                         listed(alpha_off))
        if opening is not None:
            # The frame that follows the last in the program's motion must be the first again,
            # and that only a whole turn after it.
            following = first + seen * every
            reference = desktop.frame(following)
            share, means = compared(over_black(opening), over_black(reference), tolerance)
            report.check(within(share, means, tolerance) and following == first + facts.frames,
                         f"seamless: the frame after its last, {following}, is its first again "
                         f"({100 * share:.3f} % off, mean {levels(means)}; a whole turn ends at frame "
                         f"{first + facts.frames})")
    return report


def compared(image, reference, tolerance, report=None):
    """The share of IMAGE's pixels off REFERENCE and each channel's mean difference; the worst
    kept in REPORT when given."""
    share = differing_share(image, reference, tolerance)
    means = mean_difference(image, reference, tolerance)
    if report is not None:
        report.worst_share = max(report.worst_share, share)
        report.worst_mean = tuple(map(max, report.worst_mean, means))
    return share, means


def listed(off):
    """The first frames OFF names, for a failing check's line."""
    return f"; off: {', '.join(off[:6])}" + (" ..." if len(off) > 6 else "") if off else ""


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
    parser.add_argument("--window", type=parse_size, default=None,
                        help="WIDTHxHEIGHT of the window the frames are drawn in (default the program's)")
    parser.add_argument("--rate", type=int, default=None, help="the loop's frames a second (default the loop's)")
    parser.add_argument("--alpha", action="store_true", default=None,
                        help="the file has an alpha channel to check (an APNG always)")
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
    parser.add_argument("--sample", type=int, default=1,
                        help="compare every Nth frame's pixels and the last only (default every frame)")
    args = parser.parse_args(argv)
    return report_of("check_loop", args.file,
                     lambda: check_loop(args.file, args.logo, args.loop_frames, args.every, args.size, args.first,
                                        window=args.window, rate=args.rate, alpha=args.alpha,
                                        sample=args.sample, lowest_level=True))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
