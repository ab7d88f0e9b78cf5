#!/usr/bin/env python3
"""Counts what a screenshot shows, for tests/e2e/run.sh.

  pixels.py colours SHOT.ppm      -> "red=N yellow=N blue=N green=N white=N"
  pixels.py changed A.ppm B.ppm   -> number of pixels that differ clearly

Screenshots come as binary PPM (P6, 8 bits per channel), as ImageMagick writes them.
"""
import colorsys
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    # Header: magic, width, height, maxval, separated by whitespace; comments start with '#'.
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        sys.exit(f"{path}: not an 8-bit P6 PPM")
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    return width, height, pixels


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


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "colours":
        colours(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "changed":
        changed(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
