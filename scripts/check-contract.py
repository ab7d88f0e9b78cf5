#!/usr/bin/env python3
"""Checks that the emulated platform's contract and the program agree, name by name.

The contract is four headers in platform/emulation/include/:
  platform.h           what the program (shell/, scene/, bmp/, tools/) calls and names
  platform_messages.h  messages, their parameters and key codes the layer delivers beyond those
  platform_results.h   what the layer's calls return beyond the values the program checks
  platform_testing.h   calls only the tests make
Fails, listing the names, when
  - a name in platform.h is used neither by the program nor by another declaration there,
  - a name in the other three is used neither by the layer (the emulation and every backend)
    nor by the tests,
  - the program includes one of the other three,
  - a backend folder below platform/ (other than win32/ and webgl/) lacks a definition of a
    function that platform/emulation/backend.h declares,
  - shell/ or scene/ calls a gl* or glu* function that the browser's OpenGL (platform/webgl/)
    does not define.
Names the program uses but platform.h lacks cannot build, and names that are not real Win32
cannot build for Windows: the two builds check those.
Usage: check-contract.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
include = root / "platform/emulation/include"
OTHER_HEADERS = ("platform_messages.h", "platform_results.h", "platform_testing.h")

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

headers = ("platform.h",) + OTHER_HEADERS
total = sum(len(declared(include / h)) for h in headers)
for problem in problems:
    print(problem)
print(f"contract: {total} names in {len(headers)} headers, {len(backend_functions)} backend functions "
      f"in {len(backend_folders)} backends ({', '.join(f.name for f in backend_folders)}), "
      f"{len(gl_called)} GL functions the program calls, {len(problems)} problems")
sys.exit(1 if problems else 0)
