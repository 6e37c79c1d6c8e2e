#!/usr/bin/env python3
"""Checks the include graph of src/: every arrow between parts points down, and no files
include each other, directly or round a longer loop.

The parts, top to bottom. A part may include its own files and those of the parts below it.
console is the floor: it includes no other part and is the only one that talks to the system.
A header and its source file (same directory, same stem) count as one unit for the loop test.
"""
import pathlib
import re
import sys

PARTS = ["run", "extract", "scan", "report", "deep", "formats", "console"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# The headers through which a program talks to the system; only console may include them.
SYSTEM = re.compile(
    r'^\s*#\s*include\s+<((?:sys/[^>]+)|unistd\.h|fcntl\.h|termios\.h|signal\.h|dirent\.h|'
    r'poll\.h|csignal|cerrno|cstdio|iostream|fstream|filesystem)>', re.MULTILINE)


def unit_of(path):
    return str(path.with_suffix(""))


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = []
    edges = {}
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        rel = file.relative_to(src)
        part = rel.parts[0]
        if part not in PARTS:
            problems.append(f"{rel}: lies in no known part")
            continue
        text = file.read_text(encoding="utf-8")
        if part != "console":
            for header in SYSTEM.findall(text):
                problems.append(f"{rel}: includes <{header}>; only console talks to the system")
        for target in INCLUDE.findall(text):
            if "/" not in target:
                continue  # a header the build generates (version.h), part of no part
            target_part = target.split("/")[0]
            if target_part not in PARTS or not (src / target).exists():
                problems.append(f"{rel}: includes {target}, which is no file of src/")
                continue
            if PARTS.index(target_part) < PARTS.index(part):
                problems.append(f"{rel}: includes {target}, an arrow up from {part} to {target_part}")
            a, b = unit_of(rel), unit_of(pathlib.Path(target))
            if a != b:
                edges.setdefault(a, set()).add(b)

    # Loops between units: a depth-first search that meets a unit still on its path.
    state = {}
    path = []

    def visit(unit):
        state[unit] = "open"
        path.append(unit)
        for nxt in sorted(edges.get(unit, ())):
            if state.get(nxt) == "open":
                loop = path[path.index(nxt):] + [nxt]
                problems.append("include loop: " + " -> ".join(loop))
            elif nxt not in state:
                visit(nxt)
        path.pop()
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            visit(unit)

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print(f"include graph: {len(edges)} units, every arrow down ({' > '.join(PARTS)}), no loops")
    return 0


if __name__ == "__main__":
    sys.exit(main())
