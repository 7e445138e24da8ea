#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails unless docs/layout.md names every file of the source tree, and
every entry there names a file that exists.

usage: layout_check.py SOURCE_DIR

An entry is a path, or a pattern with '*', in backticks at the start of a
list item; a '*' stands for part of one file or folder name, never for a
'/', so that a subfolder's files are named by entries of their own. The
files are git's, where the tree is a checkout, else every file but the
build folder's.
"""
import os
import re
import shutil
import subprocess
import sys

ENTRY = re.compile(r"^- `([^`]+)`")


def matches(path, entry):
    pattern = "".join("[^/]*" if part == "*" else re.escape(part)
                      for part in re.split(r"(\*)", entry))
    return re.fullmatch(pattern, path) is not None


def files_of(source):
    if os.path.exists(os.path.join(source, ".git")) and shutil.which("git"):
        listed = subprocess.run(["git", "-C", source, "ls-files"], check=True,
                                capture_output=True, text=True).stdout
        return set(listed.split("\n")) - {""}
    found = set()
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = [name for name in subfolders
                         if name not in ("build", ".git", "__pycache__")]
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), source))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: layout_check.py SOURCE_DIR")
    source = sys.argv[1]
    with open(os.path.join(source, "docs", "layout.md"),
              encoding="utf-8") as page:
        entries = [match.group(1) for match in map(ENTRY.match, page)
                   if match]
    files = files_of(source)
    unnamed = sorted(path for path in files
                     if not any(matches(path, entry)
                                for entry in entries))
    missing = sorted(entry for entry in entries
                     if not any(matches(path, entry)
                                for path in files))
    for path in unnamed:
        print(f"docs/layout.md does not name {path}")
    for entry in missing:
        print(f"docs/layout.md names {entry}, which is not there")
    if unnamed or missing:
        sys.exit(1)
    print(f"ok: docs/layout.md names each of the {len(files)} files")


main()
