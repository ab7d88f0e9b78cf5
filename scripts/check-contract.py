#!/usr/bin/env python3
"""Checks that the emulated platform's contract and the program agree, name by name.

The contract is five headers in platform/emulation/include/: platform.h, what the program
(shell/, scene/, bmp/, tools/) calls and names, and four beside it (docs/platform-layer.md says
what each holds). Fails, listing the names, when
  - a name in platform.h is used neither by the program nor by another declaration there,
  - a name in the other four is used neither by the layer (the emulation and every backend)
    nor by the tests,
  - the layer calls a function of platform_testing.h (it belongs in platform_layer_calls.h),
    or uses a name of platform_layer_calls.h only where it defines it (platform_testing.h),
  - the program includes one of the other four,
  - a backend folder below platform/ (other than win32/ and webgl/) lacks a definition of a
    function that platform/emulation/backend.h declares,
  - shell/ or scene/ calls a gl* or glu* function that the browser's OpenGL (platform/webgl/)
    does not define,
  - the page (page/script/*.js, page/save/*.js) or the program's own JavaScript (platform/browser/, platform/webgl/)
    uses a name on a module, or the build (page/CMakeLists.txt) exports one, that the table
    "Between the page and the program" in docs/platform-layer.md lacks, or the table names
    one that neither the page nor the program's JavaScript uses.
Names the program uses but platform.h lacks cannot build, and names that are not real Win32
cannot build for Windows: the two builds check those.
Usage: check-contract.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
include = root / "platform/emulation/include"
OTHER_HEADERS = ("platform_messages.h", "platform_results.h", "platform_layer_calls.h", "platform_testing.h")

DECLARATION = re.compile(
    r"^\s*(?:constexpr\s+\w+\s+(?P<const>\w+)\s*="
    r"|using\s+(?P<alias>\w+)\s*="
    r"|#define\s+(?P<macro>\w+)"
    r"|struct\s+(?P<struct>\w+)\s*\{"
    r"|[\w:*&\s]+?\b(?P<function>\w+)\s*\()",
    re.MULTILINE)
COMMENT = re.compile(r"//[^\n]*")
IDENTIFIER = re.compile(r"\b[A-Za-z_]\w*\b")


def code_of(path):
    return COMMENT.sub("", path.read_text())


def declared(header):
    """Each declared name with the text of its declaration line."""
    names = {}
    for line in code_of(header).splitlines():
        match = DECLARATION.match(line)
        if match and not line.lstrip().startswith(("#pragma", "#include", "static_assert")):
            name = next(group for group in match.groups() if group)
            names.setdefault(name, line)
    return names


def identifiers(paths):
    found = set()
    for path in paths:
        found.update(IDENTIFIER.findall(code_of(path)))
    return found


def sources(*folders):
    return [path for folder in folders for path in sorted((root / folder).rglob("*"))
            if path.suffix in (".cpp", ".h")]


program_files = sources("shell", "scene", "bmp", "tools")
backend_folders = sorted(path for path in (root / "platform").iterdir()
                         if path.is_dir() and path.name not in ("emulation", "win32", "webgl"))
layer_files = [path for path in sources("platform/emulation", *(folder.relative_to(root) for folder in backend_folders))
               if path.parent != include]
test_files = sources("tests")

problems = []
contract = declared(include / "platform.h")
program_names = identifiers(program_files)
contract_text = code_of(include / "platform.h")
for name in sorted(contract):
    uses_in_contract = len(re.findall(r"\b%s\b" % re.escape(name), contract_text))
    if name not in program_names and uses_in_contract < 2:
        problems.append(f"platform.h declares {name}, which the program does not use")

others_users = identifiers(layer_files + test_files)
for header in OTHER_HEADERS:
    text = code_of(include / header)
    for name in sorted(declared(include / header)):
        uses_in_header = len(re.findall(r"\b%s\b" % re.escape(name), text))
        if name not in others_users and uses_in_header < 2:
            problems.append(f"{header} declares {name}, which neither the layer nor the tests use")

# What the layer calls of itself and what only the tests call stay apart: a use that is not the
# name's own definition is a call.
def layer_uses(name):
    text = "\n".join(code_of(path) for path in layer_files)
    uses = len(re.findall(r"\b%s\b" % re.escape(name), text))
    definitions = len(re.findall(r"\b%s\s*\([^;{]*\)\s*\{" % re.escape(name), text))
    return uses - definitions


for name, line in sorted(declared(include / "platform_testing.h").items()):
    if "(" in line and not line.lstrip().startswith(("#define", "constexpr", "struct")) and layer_uses(name) > 0:
        problems.append(f"platform_testing.h declares {name}, which the layer calls: it belongs in platform_layer_calls.h")
for name in sorted(declared(include / "platform_layer_calls.h")):
    if layer_uses(name) == 0:
        problems.append(f"platform_layer_calls.h declares {name}, which the layer never calls: it belongs in platform_testing.h")

for path in program_files:
    for header in OTHER_HEADERS:
        if re.search(r'#include\s+"%s"' % re.escape(header), path.read_text()):
            problems.append(f"{path.relative_to(root)} includes {header}, which is not the program's contract")

# Every backend gives every function of the backend interface.
BACKEND_FUNCTION = re.compile(r"^\s*[\w:*&<>\s]+?\b(\w+)\s*\(", re.MULTILINE)
backend_text = code_of(root / "platform/emulation/backend.h")
namespace_body = backend_text[backend_text.index("namespace backend"):]
backend_functions = sorted(set(BACKEND_FUNCTION.findall(namespace_body)) - {"namespace"})
for folder in backend_folders:
    text = "\n".join(code_of(path) for path in sources(folder.relative_to(root)))
    for name in backend_functions:
        if not re.search(r"\b%s\s*\([^;{]*\)\s*(const\s*)?\{" % re.escape(name), text):
            problems.append(f"platform/{folder.name}/ does not define backend::{name}")

# The browser's OpenGL defines every GL and GLU function the program calls.
GL_CALL = re.compile(r"\b(glu?[A-Z]\w*)\s*\(")
gl_called = set()
for path in sources("shell", "scene"):
    gl_called.update(GL_CALL.findall(code_of(path)))
webgl_text = "\n".join(code_of(path) for path in sources("platform/webgl"))
for name in sorted(gl_called):
    if not re.search(r"\b%s\s*\([^;{]*\)\s*\{" % re.escape(name), webgl_text):
        problems.append(f"the program calls {name}, which platform/webgl/ does not define")

# The page and the program share exactly the names of their table.
def object_keys(text, brace):
    """The keys of the object literal whose `{` is at `brace`: `name:`, `name(` and `name,` at its top."""
    keys, depth, i, quote = [], 0, brace, None
    expect_key = False
    while i < len(text):
        ch = text[i]
        if quote:
            if ch == "\\":
                i += 1
            elif ch == quote:
                quote = None
        elif ch in "'\"`":
            quote = ch
        elif ch in "{([":
            depth += 1
            expect_key = depth == 1
        elif ch in "})]":
            depth -= 1
            if depth == 0:
                return keys
        elif ch == "," and depth == 1:
            expect_key = True
        elif expect_key and not ch.isspace():
            key = re.match(r"(?:async\s+)?(\w+)\s*[:(,}]", text[i:])
            if key:
                keys.append(key.group(1))
            expect_key = False
        i += 1
    return keys


page_text = "\n".join(COMMENT.sub("", path.read_text())
                      for path in sorted((root / "page/script").glob("*.js")) + sorted((root / "page/save").glob("*.js")))
page_names = set(re.findall(r"\b(?:instance|module)\.(\w+)", page_text))
page_names.update(re.findall(r"\bwindow\.(create\w+)", page_text))
page_names.update("_" + name for name in re.findall(r"\bccall\('(\w+)'", page_text))
# The options the page gives a module: the literals passed to loadModule and merged in it.
for given in re.finditer(r"loadModule\([^,()]+,[^,()]+,\s*\{|Object\.assign\(\{\},\s*options,\s*\{", page_text):
    page_names.update(object_keys(page_text, given.end() - 1))
program_js = "\n".join(code_of(path) for path in sorted((root / "platform/browser").glob("*.cpp"))
                        + sorted((root / "platform/browser").glob("*.js")) + sorted((root / "platform/webgl").glob("*.js")))
program_js_names = set(re.findall(r"\bModule\[['\"](\w+)['\"]\]", program_js))
program_js_names.update(re.findall(r"\bModule\.(\w+)", program_js))
build_text = (root / "page/CMakeLists.txt").read_text()
exported = set(re.findall(r"-sEXPORT_NAME=(\w+)", build_text))
for listed in re.findall(r"EXPORTED_(?:FUNCTIONS|RUNTIME_METHODS)=\[([^\]]*)\]", build_text):
    exported.update(re.findall(r"'(\w+)'", listed))

docs_text = (root / "docs/platform-layer.md").read_text()
table_start = docs_text.find("### Between the page and the program")
table_names = set()
if table_start < 0:
    problems.append("docs/platform-layer.md has no table \"Between the page and the program\"")
else:
    section = docs_text[table_start:].split("\n#", 1)[0]
    table_names = set(re.findall(r"^\|\s*`(\w+)`\s*\|", section, re.MULTILINE))
for where, names in (("page/script/", page_names), ("the program's JavaScript", program_js_names),
                     ("page/CMakeLists.txt exports", exported)):
    for name in sorted(names - table_names):
        problems.append(f"{where} uses {name}, which the page's table in docs/platform-layer.md lacks")
for name in sorted(table_names - page_names - program_js_names):
    problems.append(f"docs/platform-layer.md's page table names {name}, which neither the page nor the program uses")

headers = ("platform.h",) + OTHER_HEADERS
total = sum(len(declared(include / h)) for h in headers)
for problem in problems:
    print(problem)
print(f"contract: {total} names in {len(headers)} headers, {len(backend_functions)} backend functions "
      f"in {len(backend_folders)} backends ({', '.join(f.name for f in backend_folders)}), "
      f"{len(gl_called)} GL functions the program calls, {len(table_names)} names between the page and the "
      f"program, {len(problems)} problems")
sys.exit(1 if problems else 0)
