#!/usr/bin/env python3
"""Checks that the Linux platform contract and the program agree, name by name.

The contract is three headers in platform/sdl/include/:
  platform.h          what the program (shell/, scene/, tools/) calls and names
  platform_input.h    messages and key codes the layer delivers beyond those
  platform_testing.h  calls only the tests make
Fails, listing the names, when
  - a name in platform.h is used neither by the program nor by another declaration there,
  - a name in the other two is used neither by the layer nor by the tests,
  - the program includes platform_input.h or platform_testing.h.
Names the program uses but platform.h lacks cannot build, and names that are not real Win32
cannot build for Windows: the two builds check those.
Usage: check-contract.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
include = root / "platform/sdl/include"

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


program_files = sources("shell", "scene", "tools")
layer_files = [path for path in sources("platform/sdl") if path.parent != include]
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
for header in ("platform_input.h", "platform_testing.h"):
    text = code_of(include / header)
    for name in sorted(declared(include / header)):
        uses_in_header = len(re.findall(r"\b%s\b" % re.escape(name), text))
        if name not in others_users and uses_in_header < 2:
            problems.append(f"{header} declares {name}, which neither the layer nor the tests use")

for path in program_files:
    for header in ("platform_input.h", "platform_testing.h"):
        if re.search(r'#include\s+"%s"' % re.escape(header), path.read_text()):
            problems.append(f"{path.relative_to(root)} includes {header}, which is not the program's contract")

total = sum(len(declared(include / h)) for h in ("platform.h", "platform_input.h", "platform_testing.h"))
for problem in problems:
    print(problem)
print(f"contract: {total} names in 3 headers, {len(problems)} problems")
sys.exit(1 if problems else 0)
