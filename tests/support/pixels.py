#!/usr/bin/env python3
"""What a screenshot shows: the one pixel reader of the end-to-end harness (tests/e2e/lib.sh)
and of the browser cases.

  pixels.py colours SHOT.ppm      -> "red=N yellow=N blue=N green=N white=N"
  pixels.py changed A.ppm B.ppm   -> number of pixels that differ (a channel off by more than
                                     frame_tolerance.json's `channel`)
  pixels.py centres SHOT.ppm      -> "red=X,Y yellow=X,Y blue=X,Y green=X,Y": where each of the
                                     logo's colours lies on average (x right, y down; "-" for none)
The checks: exit code 0 when the picture passes, 1 with why on stdout when it does not
  pixels.py shows-logo SHOT.ppm         each of the logo's colours covers a good part of it
  pixels.py shows-white-cube SHOT.ppm   a white cube, none of the logo's colours
  pixels.py shows-error-icon SHOT.ppm   the error icon's red (a box's picture)
  pixels.py turned A.ppm B.ppm          B differs from A: the cube has turned

Screenshots come as binary PPM (P6, 8 bits per channel), as ImageMagick writes them. An
empty, cut or malformed one ends the call at once with exit code 2 and one line on stderr.
"""
import colorsys
import json
import os
import sys

TOLERANCE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "frame_tolerance.json")


def channel_tolerance():
    """A pixel differs when a channel is off by more than this (frame_tolerance.json's)."""
    with open(TOLERANCE_FILE) as f:
        return json.load(f)["channel"]



class BadScreenshot(Exception):
    """A screenshot that is empty, cut short or not an 8-bit P6 PPM."""


def read_ppm(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        raise BadScreenshot(f"{path}: cannot be read ({error.strerror})") from None
    if not data:
        raise BadScreenshot(f"{path}: empty file")
    fields = []
    pos = 0
    # Header: magic, width, height, maxval, separated by whitespace; comments start with '#'
    # and run to the end of the line. Every step moves forward or stops at the end of the data.
    while len(fields) < 4:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if pos >= len(data):
            raise BadScreenshot(f"{path}: cut in the header ({len(data)} bytes)")
        if data[pos:pos + 1] == b"#":
            newline = data.find(b"\n", pos)
            if newline < 0:
                raise BadScreenshot(f"{path}: cut in a header comment")
            pos = newline + 1
            continue
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6":
        raise BadScreenshot(f"{path}: not a binary PPM (magic {fields[0][:8]!r})")
    try:
        width, height, maxval = (int(field) for field in fields[1:])
    except ValueError:
        raise BadScreenshot(f"{path}: size or depth is not a number") from None
    if maxval != 255:
        raise BadScreenshot(f"{path}: {maxval} levels per channel, not 8-bit")
    if width <= 0 or height <= 0:
        raise BadScreenshot(f"{path}: no pixels ({width}x{height})")
    # Exactly one whitespace byte ends the header; the pixels follow.
    if pos >= len(data):
        raise BadScreenshot(f"{path}: cut after the header, no pixels")
    pixels = data[pos + 1:]
    expected = width * height * 3
    if len(pixels) < expected:
        raise BadScreenshot(f"{path}: cut: {len(pixels)} of {expected} pixel bytes for {width}x{height}")
    return width, height, pixels[:expected]


# The logo's four quadrants by hue (degrees); they are saturated and bright, unlike the navy
# disc (hue of blue but dark) and the white ring.
HUES = {"red": (340, 20), "yellow": (35, 65), "green": (110, 170), "blue": (205, 240)}


def classify(r, g, b):
    if min(r, g, b) >= 220:
        return "white"
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    if s < 0.6 or v < 0.45:
        return None
    degrees = h * 360
    for name, (low, high) in HUES.items():
        inside = low <= degrees <= high if low < high else degrees >= low or degrees <= high
        if inside:
            return name
    return None


def colour_counts(path):
    """How many pixels of each class: the logo's four colours and white."""
    _, _, pixels = read_ppm(path)
    counts = {name: 0 for name in ("red", "yellow", "blue", "green", "white")}
    cache = {}
    for i in range(0, len(pixels), 3):
        rgb = pixels[i:i + 3]
        if rgb not in cache:
            cache[rgb] = classify(rgb[0], rgb[1], rgb[2])
        name = cache[rgb]
        if name is not None:
            counts[name] += 1
    return counts


def colours(path):
    print(" ".join(f"{name}={count}" for name, count in colour_counts(path).items()))


def centres(path):
    width, _, pixels = read_ppm(path)
    sums = {name: [0, 0, 0] for name in ("red", "yellow", "blue", "green")}
    cache = {}
    for i in range(0, len(pixels), 3):
        rgb = pixels[i:i + 3]
        if rgb not in cache:
            cache[rgb] = classify(rgb[0], rgb[1], rgb[2])
        total = sums.get(cache[rgb])
        if total is not None:
            pixel = i // 3
            total[0] += pixel % width
            total[1] += pixel // width
            total[2] += 1
    print(" ".join(f"{name}={x // n},{y // n}" if n else f"{name}=-" for name, (x, y, n) in sums.items()))


def changed_count(path_a, path_b):
    wa, ha, a = read_ppm(path_a)
    wb, hb, b = read_ppm(path_b)
    if (wa, ha) != (wb, hb):
        return wa * ha  # a window that changed size has changed
    channel = channel_tolerance()
    count = 0
    for i in range(0, len(a), 3):
        if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > channel:
            count += 1
    return count


def changed(path_a, path_b):
    print(changed_count(path_a, path_b))


# What the checks ask, far below what a 640 x 480 window shows when all is well: each of the
# logo's colours covers some 15,000 pixels at the start, a white cube some 80,000 white ones
# and none of the logo's colours, the error icon's red some 1,300 in its box, and the next frame
# (half a degree on) changes some 750 pixels of a white cube, 6,500 of the logo's.
LOGO_COLOUR_PIXELS = 300
WHITE_CUBE_PIXELS = 5000
LOGO_COLOURS_ON_WHITE_CUBE = 20
ERROR_ICON_RED_PIXELS = 200
TURNED_PIXELS = 200


def shot_name(path):
    return os.path.splitext(os.path.basename(path))[0]


def shows_logo(path):
    counts = colour_counts(path)
    for name in ("red", "yellow", "blue", "green"):
        if counts[name] < LOGO_COLOUR_PIXELS:
            return f"{shot_name(path)}: only {counts[name]} {name} pixels, the logo is not shown"
    return None


def shows_white_cube(path):
    counts = colour_counts(path)
    saturated = counts["red"] + counts["yellow"] + counts["blue"] + counts["green"]
    if counts["white"] < WHITE_CUBE_PIXELS:
        return f"{shot_name(path)}: only {counts['white']} white pixels, no white cube"
    if saturated > LOGO_COLOURS_ON_WHITE_CUBE:
        return f"{shot_name(path)}: {saturated} pixels in the logo's colours on a cube that should be white"
    return None


def shows_error_icon(path):
    red = colour_counts(path)["red"]
    return None if red >= ERROR_ICON_RED_PIXELS else f"no error icon in the box: {red} red pixels"


def turned(path_a, path_b):
    count = changed_count(path_a, path_b)
    return None if count >= TURNED_PIXELS else f"{shot_name(path_b)}: only {count} pixels changed"


COMMANDS = {"colours": colours, "centres": centres, "changed": changed}
CHECKS = {"shows-logo": shows_logo, "shows-white-cube": shows_white_cube,
          "shows-error-icon": shows_error_icon, "turned": turned}
ARGUMENTS = {"changed": 2, "turned": 2}


def main(args):
    name = args[0] if args else ""
    if name not in COMMANDS and name not in CHECKS or len(args) != 1 + ARGUMENTS.get(name, 1):
        print(__doc__, file=sys.stderr)
        return 64
    try:
        if name in COMMANDS:
            COMMANDS[name](*args[1:])
            return 0
        why = CHECKS[name](*args[1:])
    except BadScreenshot as error:
        print(f"bad screenshot: {error}", file=sys.stderr)
        return 2
    if why is None:
        return 0
    print(why)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
