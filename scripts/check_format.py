#!/usr/bin/env python3
"""Checks that every C and C++ file of the tree is formatted as .clang-format
says. Lines from a "clang-format off" comment to its "clang-format on" keep
their own layout, the two fence lines included (clang-format itself would
re-indent the closing one). Exit code 77, a skipped test, without the tool.
    check_format.py [CLANG_FORMAT]"""
import difflib
import os
import re
import shutil
import subprocess
import sys

FENCE = re.compile(r"//\s*clang-format\s+(off|on)\b|/\*\s*clang-format\s+(off|on)\s*\*/")


def files(root):
    try:
        out = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", "*.c", "*.cpp",
                              "*.h"], cwd=root, check=True, capture_output=True, text=True).stdout
        names = out.split()
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, dirs, found in os.walk(root):
            dirs[:] = [d for d in dirs if d not in ("build", "dist", ".git")]
            names += [os.path.relpath(os.path.join(folder, f), root) for f in found if f.endswith((".c", ".cpp", ".h"))]
    return sorted(n for n in names if os.path.isfile(os.path.join(root, n)))


def fenced_lines(lines):
    """The 0-based numbers of the lines from each off fence to its on fence."""
    fenced, start = set(), None
    for number, line in enumerate(lines):
        m = FENCE.search(line)
        if not m:
            continue
        if (m.group(1) or m.group(2)) == "off" and start is None:
            start = number
        elif (m.group(1) or m.group(2)) == "on" and start is not None:
            fenced.update(range(start, number + 1))
            start = None
    if start is not None:
        fenced.update(range(start, len(lines)))
    return fenced


def unformatted(tool, path):
    """The first line (1-based) that clang-format would change outside the fences, or 0."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        original = f.read().split("\n")
    formatted = subprocess.run([tool, "--style=file", path], check=True, capture_output=True,
                               text=True, errors="surrogateescape").stdout.split("\n")
    fenced = fenced_lines(original)
    for op, a, b, _, _ in difflib.SequenceMatcher(None, original, formatted, autojunk=False).get_opcodes():
        if op == "equal":
            continue
        touched = range(a, b) if b > a else range(max(a - 1, 0), a + 1)
        outside = [n for n in touched if n not in fenced]
        if outside:
            return outside[0] + 1
    return 0


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else "clang-format-14"
    if not shutil.which(tool):
        print(f"check_format.py: {tool} is not installed (apt-get install clang-format-14)", file=sys.stderr)
        return 77
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    failed = []
    for name in files(root):
        line = unformatted(tool, os.path.join(root, name))
        if line:
            print(f"{name}:{line}: not formatted as .clang-format says", file=sys.stderr)
            failed.append(name)
    if failed:
        print(f"Not formatted as .clang-format says: {len(failed)} file(s); run {tool} -i on them, "
              "or fence a hand-laid table with // clang-format off and on.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
