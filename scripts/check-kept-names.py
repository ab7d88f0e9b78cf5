#!/usr/bin/env python3
"""Checks that closure compiler kept every property name of the browser's objects that the
program's own JavaScript uses.

The program's JavaScript (the EM_JS blocks in platform/browser/*.cpp, the --js-library files
platform/browser/*.js and platform/webgl/*.js) is
shrunk by closure compiler, which renames every property its externs do not know: a browser
object's property renamed is one the program no longer reads (entry.devicePixelContentBoxSize
read as entry.ua is undefined, and the page silently falls back). Names of the JavaScript's
own objects (keys of its object literals that it also reads) may be renamed, as may Module's,
which the page's contract table covers (scripts/check-contract.py); every other name read or
written with a dot, and every other key of a literal (an option object the browser reads),
must appear in the built script as it is. Quoting it (entry['name']) keeps it.
Fails, listing the names and where they are used, when the built script lacks one.
Usage: check-kept-names.py BUILT_SCRIPT [SOURCE_ROOT]
"""
import pathlib
import re
import sys

if len(sys.argv) not in (2, 3):
    sys.exit(__doc__.strip().splitlines()[-1])
built = pathlib.Path(sys.argv[1]).read_text()
root = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else pathlib.Path(__file__).resolve().parent.parent)

TOKEN = re.compile(r"//[^\n]*|/\*.*?\*/|'(?:\\.|[^'\\])*'|\"(?:\\.|[^\"\\])*\"", re.DOTALL)


def without_comments_and_strings(code):
    """The code with comments gone and every string literal emptied."""
    return TOKEN.sub(lambda m: "" if m.group(0).startswith("/") else m.group(0)[0] * 2, code)


def em_js_bodies(text):
    """The JavaScript bodies of the EM_JS and EM_ASYNC_JS blocks in C++ source TEXT."""
    for start in re.finditer(r"\bEM_(?:ASYNC_)?JS\s*\(", text):
        # The body is the first top-level { after the return type, name and (arguments).
        depth, i = 0, start.end()
        while not (text[i] == "{" and depth == 0):
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        body_start, depth = i, 0
        while True:
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
            if depth == 0:
                break
        yield text[body_start:i]


sources = []
for path in sorted((root / "platform/browser").glob("*.cpp")):
    code = "\n".join(em_js_bodies(path.read_text()))
    if code:
        sources.append((path, without_comments_and_strings(code)))
for path in sorted((root / "platform/browser").glob("*.js")) + sorted((root / "platform/webgl").glob("*.js")):
    sources.append((path, without_comments_and_strings(path.read_text())))

NAME = r"[A-Za-z_$][\w$]*"
PROPERTY = re.compile(r"(?<=[\w$)\]])\s*\.\s*(%s)" % NAME)
LITERAL_KEY = re.compile(r"[{,]\s*(%s)\s*:" % NAME)
# Module's members, and the library object --js-library files are merged into at build time.
MODULE_MEMBER = re.compile(r"\b(?:Module|LibraryManager)\s*\.\s*(%s)" % NAME)
# A --js-library's entries: the keys of the object it merges into the library (functions, their
# __deps, and $-named helpers and objects of its own).
LIBRARY_FUNCTION = re.compile(r"^\s*(%s)\s*:\s*(?:function\b|\[|\{)" % NAME, re.MULTILINE)

dotted, keys, own = {}, {}, set()
for path, code in sources:
    where = str(path.relative_to(root))
    for name in PROPERTY.findall(code):
        dotted.setdefault(name, set()).add(where)
    for name in LITERAL_KEY.findall(code):
        keys.setdefault(name, set()).add(where)
    own.update(MODULE_MEMBER.findall(code))
    if path.suffix == ".js":
        own.update(LIBRARY_FUNCTION.findall(code))
# The JavaScript's own objects: a key of its literals that it also reads with a dot. A key it
# never reads is one the browser reads (an option such as { passive: false }) and is checked.
own.update(set(keys) & set(dotted))
used = {name: dotted.get(name, set()) | keys.get(name, set()) for name in set(dotted) | set(keys)}

# A name closure kept shows in the built script after a dot, as a literal's key or as a string.
kept = (set(re.findall(r"\.\s*(%s)" % NAME, built)) | set(LITERAL_KEY.findall(built))
        | set(re.findall(r"[\"'](%s)[\"']" % NAME, built)))
checked = sorted(set(used) - own)
lost = [name for name in checked if name not in kept]
for name in lost:
    print(f"{name} (used in {', '.join(sorted(used[name]))}) is renamed in {sys.argv[1]}: quote it, "
          f"e.g. object['{name}'], or give closure an extern for it")
print(f"kept names: {len(checked)} property names of the browser's objects checked, "
      f"{len(own)} of the JavaScript's own left to closure, {len(lost)} renamed")
sys.exit(1 if lost else 0)
