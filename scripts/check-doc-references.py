#!/usr/bin/env python3
"""Checks that every reference to a section of the project's documents names a heading there.

A reference is a document's path followed by the quoted names of its sections, as comments
and documents write them: docs/platform-layer.md, "Files" and "The browser" (the path may be
in backquotes, the names may run on over the comment's next lines). A name matches a heading
of that document (a line starting with #) when it is the heading's text, or its text before
" (" (headings name their files in brackets after the title). Paths are from the source root;
every file git tracks is read.
Fails, listing each reference and the headings its document has, when a name matches none,
or when the document is not there; passes with the count of references read.
Usage: check-doc-references.py [SOURCE_ROOT]
"""
import pathlib
import re
import subprocess
import sys

TEXT_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp", ".js", ".mjs", ".py", ".sh", ".cmake", ".txt", ".md", ".in",
                 ".html", ".css", ".json"}
# A line's comment leader, taken off so that a reference can run on over the next line.
LEADER = re.compile(r"^\s*(?://+|#+(?=\s)|/?\*+|--|;+)?\s?")
REFERENCE = re.compile(r"(?P<document>[\w./-]+\.md)`?,\s*(?P<names>\"[^\"]+\"(?:\s*(?:,|and)\s*\"[^\"]+\")*)")
NAME = re.compile(r"\"([^\"]+)\"")
HEADING = re.compile(r"^#+\s+(.*?)\s*$")


def tracked_files(root):
    listing = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True, text=True, check=True)
    return [root / name for name in listing.stdout.split("\0") if name]


def headings(document):
    """Every name a reference may use for a heading of `document`."""
    names = set()
    in_code = False
    for line in document.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            in_code = not in_code
        match = HEADING.match(line) if not in_code else None
        if match:
            title = match.group(1)
            names.add(title)
            names.add(title.split(" (", 1)[0])
    return names


def references(path):
    """(line number, document, names) for each reference in the file at `path`."""
    try:
        lines = path.read_text(encoding="utf-8").splitlines()
    except (UnicodeDecodeError, OSError):
        return
    # One text of the whole file without comment leaders, with where each line starts in it.
    starts, parts, at = [], [], 0
    for line in lines:
        bare = line if path.suffix == ".md" else LEADER.sub("", line, count=1)
        starts.append(at)
        parts.append(bare)
        at += len(bare) + 1
    text = " ".join(parts)
    for match in REFERENCE.finditer(text):
        line_number = sum(1 for start in starts if start <= match.start())
        names = [re.sub(r"\s+", " ", name) for name in NAME.findall(match.group("names"))]
        yield line_number, match.group("document"), names


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    known = {}
    problems = []
    count = 0
    for path in tracked_files(root):
        if path.suffix not in TEXT_SUFFIXES or not path.is_file():
            continue
        for line_number, document, names in references(path):
            target = root / document
            where = f"{path.relative_to(root)}:{line_number}"
            if not target.is_file():
                problems.append(f"{where}: {document} is not there")
                continue
            if target not in known:
                known[target] = headings(target)
            for name in names:
                count += 1
                if name not in known[target]:
                    problems.append(f'{where}: {document} has no heading "{name}"; its headings: ' +
                                    "; ".join(sorted(name for name in known[target] if " (" not in name)))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{count} references to sections of the documents, each naming a heading there")
    return 0


if __name__ == "__main__":
    sys.exit(main())
