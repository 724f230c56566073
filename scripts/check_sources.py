#!/usr/bin/env python3
"""Checks that each source file of the tree is compiled into one target only:
shared code is a library that the targets using it link. A library's
ThreadSanitizer build (NAME_tsan beside NAME) is the same library, and
targets built from one source alone, each with its own definitions or export
table (a matrix of broken drivers), are variants of one target. Reads the
compile commands of Ninja build trees, together: a portable core is one
library in the native tree and the Windows trees alike. Exit code 77, a
skipped test, for a tree of another generator. AURX_NINJA names the ninja
program when it is not on the PATH.
    check_sources.py BUILD_TREE..."""
import json
import os
import re
import subprocess
import sys

TARGET = re.compile(r"CMakeFiles/([^/]+)\.dir/")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    source = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    entries = []
    for tree in map(os.path.abspath, sys.argv[1:]):
        if not os.path.isfile(os.path.join(tree, "build.ninja")):
            print(f"{tree} is no Ninja build tree: nothing checked")
            return 77
        try:
            command = [os.environ.get("AURX_NINJA", "ninja"), "-C", tree, "-t", "compdb"]
            out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            print(f"ninja -t compdb failed in {tree}: {e}")
            return 77
        entries += [(tree, entry) for entry in json.loads(out)]
    targets = {}  # source file -> targets compiling it
    sources = {}  # target -> its source files
    for tree, entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if os.path.commonpath([path, source]) != source or path.startswith(tree + os.sep):
            continue  # outside libraries (GoogleTest) and generated files
        m = TARGET.search(entry.get("output", "") or entry.get("command", ""))
        if not m:
            continue
        name = m.group(1)
        if name.endswith("_tsan"):
            name = name[: -len("_tsan")]
        file = os.path.relpath(path, source)
        targets.setdefault(file, set()).add(name)
        sources.setdefault(name, set()).add(file)
    shared = {}
    for file, names in targets.items():
        alone = {n for n in names if sources[n] == {file}}
        if len(names - alone) + (1 if alone else 0) > 1:
            shared[file] = names
    for file in sorted(shared):
        print(f"{file}: compiled into {', '.join(sorted(shared[file]))}")
    if shared:
        print(f"{len(shared)} source files compiled into more than one target: make each a library's own")
        return 1
    print(f"each of {len(targets)} source files is compiled into one target")
    return 0


if __name__ == "__main__":
    sys.exit(main())
