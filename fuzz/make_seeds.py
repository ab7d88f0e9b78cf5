#!/usr/bin/env python3
"""Writes the fuzzer's own seed pictures into fuzz/corpus/: one small picture for each encoding
the decoder knows (1/4/8/16/24/32 bits, RLE4, RLE8, bit fields, the 12-byte header, a bare
bitmap without file header). Odd widths so that every row carries padding."""
import os
import struct
import sys

WIDTH, HEIGHT = 7, 5


def info_header(width, height, bits, compression=0, colours_used=0, image_size=0):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, image_size, 2835, 2835,
                       colours_used, 0)


def core_header(width, height, bits):
    return struct.pack('<IHHHH', 12, width, height, 1, bits)


def with_file_header(dib_header, table, pixels):
    offset = 14 + len(dib_header) + len(table)
    size = offset + len(pixels)
    return b'BM' + struct.pack('<IHHI', size, 0, 0, offset) + dib_header + table + pixels


def palette(count, entry_size=4):
    entries = []
    for i in range(count):
        blue, green, red = (i * 37) & 255, (i * 91 + 17) & 255, (255 - i * 13) & 255
        entries.append(bytes([blue, green, red]) + (b'\0' if entry_size == 4 else b''))
    return b''.join(entries)


def pad_row(row):
    return row + b'\0' * (-len(row) % 4)


def packed_indexes(bits, colours):
    rows = []
    for y in range(HEIGHT):
        value, filled, row = 0, 0, bytearray()
        for x in range(WIDTH):
            value = value << bits | ((x * 3 + y * 5) % colours)
            filled += bits
            if filled == 8:
                row.append(value)
                value, filled = 0, 0
        if filled:
            row.append(value << (8 - filled))
        rows.append(pad_row(bytes(row)))
    return b''.join(rows)


def direct_pixels(bytes_per_pixel, pixel_at):
    return b''.join(pad_row(b''.join(pixel_at(x, y).to_bytes(bytes_per_pixel, 'little') for x in range(WIDTH)))
                    for y in range(HEIGHT))


def rle8():
    stream = bytearray()
    stream += bytes([3, 1, 0, 4, 5, 6, 7, 8])  # a run of 3, then a literal run of 4
    stream += bytes([0, 0])  # end of line
    stream += bytes([0, 2, 2, 1, 5, 9])  # move 2 right and 1 up, then a run of 5 (clipped)
    stream += bytes([0, 0, 0, 3, 1, 2, 3, 0, 7, 4])  # literal run of 3 (padded), then a run of 7
    stream += bytes([0, 1])  # end of bitmap
    return bytes(stream)


def rle4():
    stream = bytearray()
    stream += bytes([5, 0x12, 0, 3, 0x34, 0x50])  # run of 5 alternating, literal run of 3
    stream += bytes([0, 0, 7, 0xab, 0, 2, 1, 1, 4, 0xcd])  # end of line, run, move, run
    stream += bytes([0, 0, 0, 5, 0x12, 0x34, 0x50, 0])  # literal run of 5 (padded)
    stream += bytes([0, 1])
    return bytes(stream)


def seeds():
    for bits in (1, 4, 8):
        colours = 1 << bits
        yield f'pal{bits}.bmp', with_file_header(info_header(WIDTH, HEIGHT, bits), palette(colours),
                                                 packed_indexes(bits, colours))
    yield 'pal8-used12.bmp', with_file_header(info_header(WIDTH, HEIGHT, 8, colours_used=12), palette(12),
                                              packed_indexes(8, 12))
    yield 'rgb555.bmp', with_file_header(info_header(WIDTH, HEIGHT, 16), b'',
                                         direct_pixels(2, lambda x, y: (x * 4) << 10 | (y * 6) << 5 | (x + y)))
    yield 'rgb24.bmp', with_file_header(info_header(WIDTH, HEIGHT, 24), b'',
                                        direct_pixels(3, lambda x, y: (x * 36) << 16 | (y * 50) << 8 | 200))
    yield 'rgb32.bmp', with_file_header(info_header(WIDTH, HEIGHT, 32), b'',
                                        direct_pixels(4, lambda x, y: (x * 36) << 16 | (y * 50) << 8 | 77))
    masks565 = struct.pack('<III', 0xf800, 0x07e0, 0x001f)
    yield 'rgb565-bitfields.bmp', with_file_header(info_header(WIDTH, HEIGHT, 16, compression=3), masks565,
                                                   direct_pixels(2, lambda x, y: (x * 4) << 11 | (y * 12) << 5 | x))
    masks101010 = struct.pack('<III', 0x3ff00000, 0x000ffc00, 0x000003ff)
    yield 'rgb32-bitfields.bmp', with_file_header(
        info_header(WIDTH, HEIGHT, 32, compression=3), masks101010,
        direct_pixels(4, lambda x, y: (x * 140) << 20 | (y * 200) << 10 | (x * y * 30)))
    yield 'rle8.bmp', with_file_header(info_header(WIDTH, HEIGHT, 8, compression=1, colours_used=16), palette(16),
                                       rle8())
    yield 'rle4.bmp', with_file_header(info_header(WIDTH, HEIGHT, 4, compression=2), palette(16), rle4())
    yield 'core1.bmp', with_file_header(core_header(WIDTH, HEIGHT, 1), palette(2, 3), packed_indexes(1, 2))
    yield 'core8.bmp', with_file_header(core_header(WIDTH, HEIGHT, 8), palette(256, 3), packed_indexes(8, 256))
    yield 'core24.bmp', with_file_header(core_header(WIDTH, HEIGHT, 24), b'',
                                         direct_pixels(3, lambda x, y: (x * 36) << 16 | (y * 50) << 8 | 9))
    # A bare bitmap: no "BM", pixels right after the colour table.
    yield 'bare-pal4.dib', info_header(WIDTH, HEIGHT, 4) + palette(16) + packed_indexes(4, 16)
    yield 'bare-rgb24.dib', info_header(WIDTH, HEIGHT, 24) + direct_pixels(3, lambda x, y: x * 0x102030 + y)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
