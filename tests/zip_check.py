#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the Windows zip of a build and fails unless it holds just the
programs, their two texts and the pages of docs/, among them every page
that README.txt links, the texts with CR LF line ends throughout.

usage: zip_check.py CPACK BUILD_DIR PROGRAM...
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
import zipfile


def check(path, programs):
    with zipfile.ZipFile(path) as archive:
        files = {name.split("/", 1)[1]: name for name in archive.namelist()
                 if not name.endswith("/")}
        readme = archive.read(files["README.txt"]).decode("utf-8") \
            if "README.txt" in files else ""
        linked = set(re.findall(r"\]\((docs/[^)#\s]+\.md)", readme))
        pages = {name for name in files
                 if re.fullmatch(r"docs/[^/]+\.md", name)}
        expected = set(programs) | {"README.txt", "LICENSE.txt"} | pages
        if not linked or linked - pages:
            sys.exit(f"README.txt links {sorted(linked)}, and the zip holds "
                     f"{sorted(pages)} of docs/")
        if set(files) != expected:
            sys.exit(f"the zip holds {sorted(files)}, not {sorted(expected)}")
        for text in sorted(expected - set(programs)):
            data = archive.read(files[text])
            if (data.count(b"\n") != data.count(b"\r\n")
                    or not data.endswith(b"\r\n")):
                sys.exit(f"{text} has line ends other than CR LF")
    print(f"ok: the zip holds {', '.join(sorted(expected))}, texts in CR LF")


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: zip_check.py CPACK BUILD_DIR PROGRAM...")
    cpack, build = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([cpack, "--config",
                        os.path.join(build, "CPackConfig.cmake"), "-B", out],
                       check=True, stdout=subprocess.DEVNULL)
        zips = glob.glob(os.path.join(out, "*.zip"))
        if len(zips) != 1:
            sys.exit(f"cpack made {len(zips)} zips, not one")
        check(zips[0], sys.argv[3:])


main()
