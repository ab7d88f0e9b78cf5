#!/usr/bin/env python3
"""Counts what a screenshot shows, for tests/e2e/run.sh.

  pixels.py colours SHOT.ppm      -> "red=N yellow=N blue=N green=N white=N"
  pixels.py changed A.ppm B.ppm   -> number of pixels that differ clearly
  pixels.py centres SHOT.ppm      -> "red=X,Y yellow=X,Y blue=X,Y green=X,Y": where each of the
                                     logo's colours lies on average (x right, y down; "-" for none)

Screenshots come as binary PPM (P6, 8 bits per channel), as ImageMagick writes them. An
empty, cut or malformed one ends the call at once with exit code 2 and one line on stderr.
"""
import colorsys
import sys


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


def colours(path):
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
    print(" ".join(f"{name}={count}" for name, count in counts.items()))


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


def changed(path_a, path_b):
    wa, ha, a = read_ppm(path_a)
    wb, hb, b = read_ppm(path_b)
    if (wa, ha) != (wb, hb):
        print(wa * ha)  # a window that changed size has changed
        return
    count = 0
    for i in range(0, len(a), 3):
        if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 24:
            count += 1
    print(count)


def main(args):
    try:
        if len(args) == 2 and args[0] == "colours":
            colours(args[1])
        elif len(args) == 2 and args[0] == "centres":
            centres(args[1])
        elif len(args) == 3 and args[0] == "changed":
            changed(args[1], args[2])
        else:
            print(__doc__, file=sys.stderr)
            return 64
    except BadScreenshot as error:
        print(f"bad screenshot: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
