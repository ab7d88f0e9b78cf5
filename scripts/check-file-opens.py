#!/usr/bin/env python3
"""Checks, in the built libraries, that the program opens its files through the platform
layer's file calls only.

The logo is read by one open, CreateFileA's, in bmp/picture_file.cpp. Fails, listing the
symbols, when
  - a reader library (scene, shell, the picture file reader, the decoder) refers to one of the
    C library's opens (fopen, open, openat, ...), so that a file would be opened beside the
    layer, or
  - any library of the program defines one of them, or the browser's system call behind them:
    a library that replaces the C library's open bends the platform under every other user.
Reads the symbol tables with NM (the build's nm: GNU's, MinGW's or emscripten's). Leading
underscores and MinGW's __imp_ prefix are taken off before comparing.
Usage: check-file-opens.py NM --readers LIBRARY... --all LIBRARY...
"""
import subprocess
import sys

LIBC_OPENS = {
    "fopen", "fopen64", "fopen_s", "freopen", "freopen64", "fdopen", "open", "open64", "openat", "openat64",
    "creat", "creat64", "sopen", "sopen_s", "wfopen", "wopen", "syscall_open", "syscall_openat",
}


def bare(name):
    """The symbol as the C source names it."""
    if name.startswith("__imp_"):
        name = name[len("__imp_"):]
    return name.lstrip("_")


def symbols(nm, library):
    """(kind, name) of every symbol of `library`: kind U for a reference, else a definition."""
    listing = subprocess.run([nm, library], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 2 and len(fields[-2]) == 1:
            yield fields[-2], fields[-1]


def main(arguments):
    if len(arguments) < 4 or "--readers" not in arguments or "--all" not in arguments:
        sys.exit(__doc__.strip().splitlines()[-1])
    nm = arguments[0]
    readers = arguments[arguments.index("--readers") + 1:arguments.index("--all")]
    everything = arguments[arguments.index("--all") + 1:]
    problems = []
    for library in readers:
        for kind, name in symbols(nm, library):
            if kind == "U" and bare(name) in LIBC_OPENS:
                problems.append(f"{library}: refers to {name}: open the file with CreateFileA")
    for library in everything:
        for kind, name in symbols(nm, library):
            if kind.upper() in "TDW" and bare(name) in LIBC_OPENS:
                problems.append(f"{library}: defines {name}, the C library's own")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(readers)} reader libraries open no file beside the layer; "
          f"none of {len(everything)} libraries replaces the C library's open")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
