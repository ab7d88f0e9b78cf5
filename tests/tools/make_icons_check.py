#!/usr/bin/env python3
"""make_icons as the desktop, Windows and a browser read its output: every hicolor PNG decodes to its
folder's size, the installed page's app/helvane-192.png and -512.png to theirs, the .ico lists 16, 24, 32, 48 and 256, and each image is the logo standing
upright, not mirrored, red and blue in place (the four quadrants, the navy centre).

Usage: make_icons_check.py ICONS_DIR   (what `make_icons logo.bmp helvane ICONS_DIR` wrote)
"""
import pathlib
import struct
import sys
import zlib

# The logo's colours (tools/make_logo.cpp) where they are plainest, with room for the shading.
PROBES = [  # (x, y) as fractions of the side, top left first; the colour there
    ((0.1, 0.1), (220, 36, 40)),  # red
    ((0.9, 0.1), (250, 196, 20)),  # yellow
    ((0.1, 0.9), (28, 84, 224)),  # blue
    ((0.9, 0.9), (24, 168, 80)),  # green
    ((0.5, 0.62), (18, 24, 64)),  # navy, below the H's bar
]
TOLERANCE = 70  # the outer quadrants darken by up to a quarter towards the edge


def require(condition, message):
    """A check that holds under python3 -O too, which drops assert statements."""
    if not condition:
        sys.exit(f"make_icons_check: {message}")


def read_png(data):
    """(width, height, rows of RGBA bytes) of an 8-bit RGBA PNG without filters."""
    require(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]
        require(zlib.crc32(kind + body) == crc, f"bad CRC in {kind}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    require((depth, colour, interlace) == (8, 6, 0), f"not 8-bit RGBA: {header}")
    raw = zlib.decompress(idat)
    stride = width * 4 + 1
    require(len(raw) == stride * height, f"{len(raw)} bytes of rows, expected {stride * height}")
    rows = [raw[y * stride:(y + 1) * stride] for y in range(height)]
    require(all(row[0] == 0 for row in rows), "filtered rows")
    return width, height, [row[1:] for row in rows]


def check_logo(name, size, pixel):
    """pixel(x, y) -> (r, g, b) with y = 0 at the top."""
    for (fx, fy), expected in PROBES:
        x, y = int(fx * size), int(fy * size)
        found = pixel(x, y)
        if max(abs(a - b) for a, b in zip(found, expected)) > TOLERANCE:
            sys.exit(f"{name}: at ({x}, {y}) {found}, expected about {expected}")


def main():
    out = pathlib.Path(sys.argv[1])
    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        path = out / "hicolor" / f"{size}x{size}" / "apps" / "helvane.png"
        width, height, rows = read_png(path.read_bytes())
        require((width, height) == (size, size), f"{path}: {width} x {height}")
        check_logo(str(path), size, lambda x, y: tuple(rows[y][x * 4:x * 4 + 3]))

    for size in (192, 512):
        path = out / "app" / f"helvane-{size}.png"
        width, height, rows = read_png(path.read_bytes())
        require((width, height) == (size, size), f"{path}: {width} x {height}")
        check_logo(str(path), size, lambda x, y: tuple(rows[y][x * 4:x * 4 + 3]))

    ico = (out / "helvane.ico").read_bytes()
    reserved, kind, count = struct.unpack("<HHH", ico[:6])
    require((reserved, kind) == (0, 1), "not an icon file")
    sizes = []
    for i in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack("<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
        size = w or 256
        require((h or 256) == size and planes == 1 and bits == 32, f"entry {i}: {w} x {h}, {bits} bits")
        image = ico[offset:offset + length]
        require(len(image) == length, f"entry {i} runs past the end")
        if image[:4] == b"\x89PNG":
            _, _, rows = read_png(image)
            check_logo(f"helvane.ico {size}", size, lambda x, y: tuple(rows[y][x * 4:x * 4 + 3]))
        else:
            header_size, width, double_height = struct.unpack("<Iii", image[:12])
            require((header_size, width, double_height) == (40, size, 2 * size), f"entry {i}: bitmap header")
            # BGRA rows stored bottom first, then the AND mask.
            def pixel(x, y, image=image, size=size):
                at = 40 + ((size - 1 - y) * size + x) * 4
                return image[at + 2], image[at + 1], image[at]
            check_logo(f"helvane.ico {size}", size, pixel)
        sizes.append(size)
    require(sizes == [16, 24, 32, 48, 256], f"helvane.ico holds {sizes}")
    print(f"icons: 8 PNGs, the page's 192 and 512, and helvane.ico {sizes} show the logo upright")


if __name__ == "__main__":
    main()
