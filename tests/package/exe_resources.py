#!/usr/bin/env python3
"""What a Windows program's resources say, read from the .exe itself: the sides of each image
of its icon, as the icon group lists them and as the images are, and the manifest's dpiAware
value. Prints

  icon: 16 24 32 48 256
  dpiAware: false

(the icon line in the group's order; "none" for a missing manifest or element), or exits 1
saying what is wrong with the file: the release checks compare the lines with what the
program should carry.
Usage: exe_resources.py PROGRAM.exe
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
WINDOWS_SETTINGS = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"


def fail(message):
    sys.exit(f"exe_resources: {message}")


def resources(data):
    """{type: {id: bytes}} from the PE file's resource section (first language of each)."""
    if data[:2] != b"MZ":
        fail("not a Windows program")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    for i in range(sections):
        _, size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if rva <= rsrc_rva < rva + max(size, raw_size):
            base = raw + rsrc_rva - rva
            delta = rva - raw
            break
    else:
        fail("no resource section")

    def entries(at):
        named, numbered = struct.unpack_from("<12xHH", data, base + at)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, kind_dir in entries(0):
        for ident, ident_dir in entries(kind_dir & 0x7FFFFFFF):
            _, leaf = next(entries(ident_dir & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", data, base + leaf)
            found.setdefault(kind, {})[ident] = data[rva - delta:rva - delta + size]
    return found


def image_side(image):
    """(width, height) of an icon image: a PNG, or a bitmap whose height counts its mask too."""
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack_from(">II", image, 16)
    header, width, height = struct.unpack_from("<Iii", image, 0)
    if header != 40:
        fail(f"an icon image with a {header}-byte header")
    return width, height // 2


def main():
    with open(sys.argv[1], "rb") as exe:
        found = resources(exe.read())
    groups = list(found.get(RT_GROUP_ICON, {}).values())
    if len(groups) != 1:
        fail(f"{len(groups)} icon groups, expected 1")
    group = groups[0]
    _, _, count = struct.unpack_from("<HHH", group, 0)
    sides = []
    for i in range(count):
        width, height, _, _, _, _, _, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        listed = (width or 256, height or 256)
        image = found.get(RT_ICON, {}).get(ident)
        if image is None:
            fail(f"the icon group lists image {ident}, which is missing")
        if image_side(image) != listed:
            fail(f"image {ident} is {image_side(image)}, the icon group says {listed}")
        if listed[0] != listed[1]:
            fail(f"image {ident} is not square: {listed}")
        sides.append(str(listed[0]))
    print("icon:", " ".join(sides))

    dpi_aware = "none"
    for manifest in found.get(RT_MANIFEST, {}).values():
        element = ET.fromstring(manifest).find(f".//{WINDOWS_SETTINGS}dpiAware")
        if element is not None:
            dpi_aware = (element.text or "").strip()
    print("dpiAware:", dpi_aware)


if __name__ == "__main__":
    main()
