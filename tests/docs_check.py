#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails, naming file and line, where the docs say something about the
source tree that the tree does not bear out.

usage: docs_check.py SOURCE_DIR CHECK

The docs are README.md, docs/*.md and the manual pages (docs/*.1.in).
CHECK is one of:

Links     A relative link, [text](target) or [label]: target, leads to a
          file or folder of the tree, and its #anchor to a heading of the
          markdown page it names (GitHub's anchors: lower case, punctuation
          dropped, spaces made hyphens, -1, -2... for repeats).
          Links with a scheme (https:, mailto:) are not followed.
Paths     A repository path exists. A repository path is a word of a code
          span or code block (or of a manual page's text) whose first part
          is a top-level file or folder that git tracks (src/..., docs/...,
          cmake/..., README.md, ...); a `*` in it must match a tracked
          file. Everything else is not taken for a repository path: the
          build folder (build/release/tolvane), absolute paths
          (/usr/share/doc/...), paths outside the tree (../shared/...), a
          bare file name (core.cpp, said where its folder is clear), a
          path with a placeholder in capitals (cmake/toolchains/TRIPLE.cmake)
          and anything made at run time ($PWD, ${...}, {a,b}).
TestNames A test name in a code span, Suite.Name (or Suite.* for a whole
          suite), is defined: by TEST, TEST_F or TEST_P in the GoogleTest
          sources of a tests/ folder, or by add_test(NAME ...) in the
          project's CMake files, with foreach(... IN ITEMS ...) expanded
          and any other variable standing for the cases of a test script
          beside the CMake file (its functions whose names are in
          CamelCase, as a test's Name is).
Presets   Every `--preset NAME` is a preset of CMakePresets.json, of the
          kind that its command takes (cmake --preset: configure,
          cmake --build: build, ctest: test, cmake --workflow: workflow,
          cpack: package).
LayoutEntries
          Each entry of docs/layout.md describes only the files it matches.
          A `*` stands for part of one file name, never for a folder, so a
          subfolder's files need entries of their own (layout_check.py,
          which matches the same way, fails on a file that no entry
          names); and no file is matched by two entries, so a file of
          another kind beside a pattern's files gets its own entry, and the
          pattern is narrowed to leave it out.
StderrLines
          The lines that the program writes on standard error, found in
          src/ as the string literals that begin "tolvane: " (adjacent
          literals joined; one that ends in ": " is the beginning of a
          line that a text of src/ ends) with the clock faults' texts that
          they take,
          are the lines that README.md and docs/tolvane.1.in list: each
          line of either doc that begins "tolvane: " (in a code span or a
          code block of the README; on a line of its own in the manual) is
          one of the program's, with capitals (N, M, CALL, ERROR) or an
          example number standing for what the program fills in; each of
          the program's lines and each fault text is listed in both; and
          the manual lists each error under its heading of exit status 1
          and each warning under its heading of the warnings. A line whose
          word takes its plural ending from a %s right after it (signal%s)
          is listed in both its number forms: with 1 and the word as it
          is, and with the plural. A write to
          standard error in src/ whose text does not begin so in one
          literal (fprintf, fputs, perror, std::cerr) fails too, as this
          check could not see it.
"""
import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys


class Doc:
    """A page of the docs, its lines, and which of them are code."""

    def __init__(self, source, path):
        self.path = path
        with open(os.path.join(source, path), encoding="utf-8") as page:
            self.lines = page.read().split("\n")
        self.manual = path.endswith(".1.in")
        self.in_block = []
        fenced = False
        for line in self.lines:
            if not self.manual and re.match(r"\s*(```|~~~)", line):
                self.in_block.append(True)
                fenced = not fenced
                continue
            indented = (not self.manual and line.startswith("    ")
                        and not re.match(r"\s*([-*]|[0-9]+\.)\s", line))
            self.in_block.append(fenced or indented)

    def spans(self):
        """(line number, text) of each code span (which may go on across
        line breaks within its paragraph), each code block line, and, in a
        manual page, each line."""
        if self.manual:
            for number, line in enumerate(self.lines, 1):
                yield number, roff_text(line)
            return
        for number, line in enumerate(self.lines, 1):
            if self.in_block[number - 1]:
                yield number, line
        for first, text in self.paragraphs():
            for match in re.finditer(r"(`+)(.+?)\1", text, re.DOTALL):
                yield (first + text.count("\n", 0, match.start()),
                       re.sub(r"\s+", " ", match.group(2)).strip())

    def paragraphs(self):
        """(first line number, text) of each run of lines outside code
        blocks, so that a span or a link may go on across a line break."""
        paragraph = []
        for number, line in enumerate(self.lines + [""], 1):
            if (number <= len(self.lines) and line.strip()
                    and not self.in_block[number - 1]):
                paragraph.append((number, line))
            elif paragraph:
                yield paragraph[0][0], "\n".join(text for _, text in paragraph)
                paragraph = []


def roff_text(line):
    if line.startswith((".\\\"", "'\\\"")):
        return ""
    line = re.sub(r"^\.[A-Z]{1,2}\s*", "", line)
    line = re.sub(r"\\f[BIRP]", "", line)
    for escape, text in (("\\-", "-"), ("\\(aq", "'"), ("\\(mu", "x"),
                         ("\\&", ""), ("\\e", "\\"), ('"', "")):
        line = line.replace(escape, text)
    return line


def tracked_files(source):
    if os.path.exists(os.path.join(source, ".git")) and shutil.which("git"):
        listed = subprocess.run(["git", "-C", source, "ls-files"], check=True,
                                capture_output=True, text=True).stdout
        return sorted(set(listed.split("\n")) - {""})
    found = []
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = [name for name in subfolders
                         if name not in ("build", ".git", "__pycache__")]
        found += [os.path.relpath(os.path.join(folder, name), source)
                  for name in names]
    return sorted(found)


def docs_of(source, files):
    paths = ["README.md"] + [path for path in files
                             if re.fullmatch(r"docs/[^/]+\.md", path)
                             or re.fullmatch(r"docs/[^/]+\.1\.in", path)]
    return [Doc(source, path) for path in paths]


# Links ------------------------------------------------------------------

def anchors(doc):
    found, counts = set(), {}
    fenced = False
    for line in doc.lines:
        if re.match(r"\s*(```|~~~)", line):
            fenced = not fenced
        heading = None if fenced else re.match(r"#{1,6}\s+(.*?)\s*#*\s*$",
                                               line)
        if heading:
            slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower())
            slug = slug.replace(" ", "-")
            seen = counts.get(slug, 0)
            counts[slug] = seen + 1
            found.add(slug if seen == 0 else f"{slug}-{seen}")
    return found


LINK = re.compile(r"\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)"
                  r"|^\s*\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)", re.MULTILINE)


def check_links(source, docs, files):
    pages = {doc.path: doc for doc in docs}
    folders = {os.path.dirname(path) for path in files}
    folders |= {folder for path in folders for folder in parents(path)}
    faults = []
    for doc in docs:
        if doc.manual:
            continue
        for first, paragraph in doc.paragraphs():
            text = re.sub(r"`[^`]*`", lambda span: "\n" * span.group(0)
                          .count("\n"), paragraph)
            for match in LINK.finditer(text):
                number = first + text.count("\n", 0, match.start())
                target = match.group(1) or match.group(2)
                if re.match(r"[a-z][a-z0-9+.-]*:", target):
                    continue
                path, _, anchor = target.partition("#")
                resolved = (os.path.normpath(os.path.join(
                    os.path.dirname(doc.path), path)) if path else doc.path)
                where = f"{doc.path}:{number}: link {target}"
                if resolved.startswith(".."):
                    faults.append(f"{where} leads out of the tree")
                elif resolved not in files and resolved not in folders:
                    faults.append(f"{where}: there is no {resolved}")
                elif anchor:
                    page = pages.get(resolved)
                    if page is None:
                        faults.append(f"{where}: {resolved} is not a page "
                                      "whose headings are anchors")
                    elif anchor not in anchors(page):
                        faults.append(f"{where}: {resolved} has no heading "
                                      f"#{anchor}")
    return faults


def parents(path):
    while path:
        path = os.path.dirname(path)
        if path:
            yield path


# Paths ------------------------------------------------------------------

PLACEHOLDER = re.compile(r"[A-Z][A-Z0-9_]+(\.[a-z0-9.]+)?")


def check_paths(docs, files):
    tops = {path.split("/")[0] for path in files}
    folders = {folder for path in files for folder in parents(path)}
    faults = []
    for doc in docs:
        for number, text in doc.spans():
            for word in text.split():
                path = word.lstrip("([\"'`<").rstrip(")],;:.'\"`>")
                if path.endswith("/"):
                    path = path.rstrip("/")
                first = path.split("/")[0]
                placeholder = any(PLACEHOLDER.fullmatch(part)
                                  for part in path.split("/")[1:])
                if (first not in tops or placeholder
                        or re.search(r"[${}<>]", path)
                        or (path == first and first in folders
                            and "/" not in word)):
                    continue
                if "*" in path:
                    if not any(fnmatch.fnmatchcase(name, path)
                               for name in files):
                        faults.append(f"{doc.path}:{number}: {path} "
                                      "matches no file of the tree")
                elif path not in files and path not in folders:
                    faults.append(f"{doc.path}:{number}: there is no "
                                  f"{path}")
    return faults


# Tests ------------------------------------------------------------------

def script_cases(source, files, folder):
    cases = set()
    for path in files:
        if os.path.dirname(path) == folder and path.endswith(".py"):
            with open(os.path.join(source, path), encoding="utf-8") as code:
                cases |= set(re.findall(r"^def ([A-Z][A-Za-z0-9]*)\(",
                                        code.read(), re.M))
    return cases


def defined_tests(source, files):
    names = set()
    for path in files:
        if not (path.startswith("tests/") or "/tests/" in path):
            continue
        with open(os.path.join(source, path), encoding="utf-8",
                  errors="replace") as code:
            text = code.read()
        if path.endswith((".cpp", ".h")):
            for match in re.finditer(
                    r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)", text):
                names.add(f"{match.group(1)}.{match.group(2)}")
    for path in files:
        if not (path.endswith("CMakeLists.txt") or path.endswith(".cmake")):
            continue
        with open(os.path.join(source, path), encoding="utf-8") as code:
            text = code.read()
        items = {}
        for match in re.finditer(r"foreach\(\s*(\w+)\s+IN\s+ITEMS\s+([^)]*)\)",
                                 text):
            items[match.group(1)] = match.group(2).split()
        for match in re.finditer(r"add_test\(\s*NAME\s+(\S+)", text):
            name = match.group(1)
            variable = re.search(r"\$\{(\w+)\}", name)
            if variable and variable.group(1) in items:
                names |= {name.replace(variable.group(0), item)
                          for item in items[variable.group(1)]}
            elif variable:
                # The cases of a test script beside it, which lists them:
                # its functions named as tests are.
                names |= {name.replace(variable.group(0), case)
                          for case in script_cases(source, files,
                                                   os.path.dirname(path))}
            else:
                names.add(name)
    return names


TEST_NAME = re.compile(r"([A-Z][A-Za-z0-9]*)\.([A-Z][A-Za-z0-9]*|\*)")


def check_tests(source, docs, files):
    names = defined_tests(source, files)
    suites = {name.split(".")[0] for name in names}
    faults = []
    for doc in docs:
        for number, text in doc.spans():
            for word in text.split():
                word = word.strip("(),;:'\"")
                match = TEST_NAME.fullmatch(word)
                if not match:
                    continue
                if match.group(2) == "*":
                    if match.group(1) not in suites:
                        faults.append(f"{doc.path}:{number}: no test of a "
                                      f"suite {match.group(1)}")
                elif word not in names:
                    faults.append(f"{doc.path}:{number}: no test defines "
                                  f"{word}")
    return faults


# Presets ----------------------------------------------------------------

KINDS = {"configurePresets": "configure", "buildPresets": "build",
         "testPresets": "test", "workflowPresets": "workflow",
         "packagePresets": "package"}


def check_presets(source, docs):
    with open(os.path.join(source, "CMakePresets.json"),
              encoding="utf-8") as presets:
        document = json.load(presets)
    known = {(kind, preset["name"]) for key, kind in KINDS.items()
             for preset in document.get(key, [])}
    names = {name for _, name in known}
    faults = []
    for doc in docs:
        for number, line in enumerate(doc.lines, 1):
            text = roff_text(line) if doc.manual else line
            for match in re.finditer(r"--preset[= ]+([A-Za-z0-9_.-]+)", text):
                name = match.group(1).rstrip(".")
                command = text[:match.start()]
                command = re.split(r"&&|;|\||`|\(", command)[-1]
                if "--workflow" in command:
                    kind = "workflow"
                elif "--build" in command:
                    kind = "build"
                elif re.search(r"\bctest\b", command):
                    kind = "test"
                elif re.search(r"\bcpack\b", command):
                    kind = "package"
                elif re.search(r"\bcmake\b", command):
                    kind = "configure"
                else:
                    kind = None
                if kind and (kind, name) not in known:
                    faults.append(f"{doc.path}:{number}: CMakePresets.json "
                                  f"has no {kind} preset {name}")
                elif not kind and name not in names:
                    faults.append(f"{doc.path}:{number}: CMakePresets.json "
                                  f"has no preset {name}")
    return faults


# Layout -----------------------------------------------------------------

def within_folder(path, entry):
    """fnmatch's *, but never standing for a '/', as layout_check.py
    matches."""
    pattern = "".join("[^/]*" if part == "*" else re.escape(part)
                      for part in re.split(r"(\*)", entry))
    return re.fullmatch(pattern, path) is not None


def check_layout(source, files):
    entries = []
    with open(os.path.join(source, "docs", "layout.md"),
              encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            match = re.match(r"^- `([^`]+)`", line)
            if match:
                entries.append((number, match.group(1)))
    faults = []
    matched = {}
    for number, entry in entries:
        for path in files:
            if within_folder(path, entry):
                matched.setdefault(path, []).append((number, entry))
    for path, by in sorted(matched.items()):
        if len(by) > 1:
            where = ", ".join(f"`{entry}` (line {number})"
                              for number, entry in by)
            faults.append(f"docs/layout.md:{by[-1][0]}: {path} is matched by "
                          f"{where}: narrow the pattern so that it describes "
                          "only its own files")
    return faults


# Messages ---------------------------------------------------------------

def literals(code):
    """Each run of adjacent string literals of a C++ source, joined, with
    the character before it, comments left out."""
    found = []
    position, length = 0, len(code)
    previous = ""
    while position < length:
        if code.startswith("//", position):
            position = code.find("\n", position)
            position = length if position < 0 else position
        elif code.startswith("/*", position):
            position = code.index("*/", position) + 2
        elif code[position] == "'" and not (position > 0 and
                                            code[position - 1].isalnum()):
            end = position + 1
            while code[end] != "'":
                end += 2 if code[end] == "\\" else 1
            position = end + 1
            previous = "'"
        elif code[position] == '"':
            joined = ""
            while position < length and code[position] == '"':
                end = position + 1
                while code[end] != '"':
                    end += 2 if code[end] == "\\" else 1
                joined += code[position + 1:end].encode().decode(
                    "unicode_escape")
                position = end + 1
                while position < length and code[position].isspace():
                    position += 1
            found.append((previous, joined))
            previous = '"'
        else:
            if not code[position].isspace():
                previous = code[position]
            position += 1
    return found


CONVERSION = re.compile(r"%[-+ #0]*[0-9*]*(?:\.[0-9*]+)?[hlLqjzt]*[diouxXeEfgGcs%]")


UNPREFIXED = re.compile(r'fprintf\(\s*stderr\s*,\s*"(?!tolvane: )'
                        r'|fputs\(\s*"(?!tolvane: )[^"]*"\s*,\s*stderr'
                        r'|\bperror\(|std::cerr|std::clog')


def program_messages(source, files):
    messages, faults, texts, unprefixed = [], [], set(), []
    for path in files:
        if not (path.startswith("src/") and path.endswith((".cpp", ".h"))):
            continue
        with open(os.path.join(source, path), encoding="utf-8") as code:
            text = code.read()
            for match in UNPREFIXED.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                unprefixed.append(f"{path}:{line}: a line on standard error "
                                  "that does not begin \"tolvane: \" in one "
                                  "literal, which this check cannot find")
            for previous, text in literals(text):
                if text.startswith("tolvane: "):
                    message = text.rstrip("\n")
                    # A beginning that another text follows, written
                    # apart (as a signal handler writes a line).
                    if message.endswith(": "):
                        message += "%s"
                    messages.append(message)
                else:
                    texts.add(text)
                    if previous == "{" and " " in text:
                        faults.append(text)
    return sorted(set(messages)), sorted(set(faults)), texts, unprefixed


def template_pattern(message, texts, singular=None):
    """The lines that a message of src/ writes. A %s right after a letter
    is a word's plural ending, decided by the number before it: `singular`
    True gives the form with 1, False the plural, None either."""
    fill = "|".join(re.escape(text) for text in
                    sorted(texts, key=len, reverse=True) if "\n" not in text)
    conversions = list(CONVERSION.finditer(message))
    endings = [c for c in conversions if c.group(0)[-1] == "s" and
               c.start() > 0 and message[c.start() - 1].isalpha()]
    counts = set()
    for ending in endings:
        before = [c for c in conversions if c.end() <= ending.start() and
                  c.group(0)[-1] in "diu"]
        if before:
            counts.add(before[-1].start())
    parts = []
    last = 0
    for conversion in conversions:
        parts.append(re.escape(message[last:conversion.start()]))
        kind = conversion.group(0)[-1]
        if kind == "%":
            parts.append("%")
        elif conversion in endings and singular is not None:
            parts.append("" if singular else "s")
        elif conversion in endings:
            parts.append("s?")
        elif conversion.start() in counts and singular:
            parts.append("1")
        elif kind == "s":
            parts.append(f"(?:{fill}|[A-Z][A-Z_]*)")
        else:
            parts.append(r"(?:[0-9][0-9.]*|[A-Z][A-Z_]*)")
        last = conversion.end()
    parts.append(re.escape(message[last:]))
    return re.compile("".join(parts))


def number_forms(message, texts):
    """(name, pattern) of each form of a message that the docs must list:
    its singular and its plural where a word of it takes the number's
    ending, else the message itself."""
    if template_pattern(message, texts, True).pattern == \
            template_pattern(message, texts, None).pattern:
        return [("", template_pattern(message, texts))]
    return [(" (with 1)", template_pattern(message, texts, True)),
            (" (plural)", template_pattern(message, texts, False))]


def documented_messages(doc):
    """(line, message, heading) of each line of the program that the doc
    lists."""
    found = []
    heading = ""
    for number, line in enumerate(doc.lines, 1):
        if doc.manual:
            if line.startswith((".SH", ".SS")):
                heading = roff_text(line)
                continue
            text = roff_text(line).strip()
            if text.startswith("tolvane: "):
                found.append((number, text, heading))
            continue
        if line.startswith("#"):
            heading = line.lstrip("# ")
    if not doc.manual:
        for number, text in doc.spans():
            text = re.sub(r"\s+", " ", text).strip()
            if text.startswith("tolvane: "):
                found.append((number, text, ""))
    return found


def check_messages(source, docs, files):
    messages, fault_texts, texts, faults = program_messages(source, files)
    if not messages:
        return ["src/: no line that begins \"tolvane: \" was found"]
    patterns = {message: template_pattern(message, texts)
                for message in messages}
    for path in ("README.md", "docs/tolvane.1.in"):
        doc = next(doc for doc in docs if doc.path == path)
        listed = documented_messages(doc)
        for number, text, heading in listed:
            body = text[len("tolvane: "):]
            if not any(pattern.fullmatch(text) for pattern in
                       patterns.values()):
                faults.append(f"{path}:{number}: the program writes no line "
                              f"\"{text}\" (its lines are the literals that "
                              "begin \"tolvane: \" in src/)")
            if doc.manual:
                warning = body.startswith("warning: ")
                if warning and "warning" not in heading.lower():
                    faults.append(f"{path}:{number}: the warning \"{text}\" "
                                  "is not under the warnings' heading")
                if not warning and "exit status 1" not in heading.lower():
                    faults.append(f"{path}:{number}: the error \"{text}\" is "
                                  "not under a heading of exit status 1")
        for message in messages:
            for form, pattern in number_forms(message, texts):
                if not any(pattern.fullmatch(text) for _, text, _ in listed):
                    faults.append(f"{path}: does not list the line "
                                  f"\"{message}\"{form} of src/")
        for fault in fault_texts:
            if not any(fault in text for _, text, _ in listed):
                faults.append(f"{path}: does not list the clock's fault "
                              f"\"{fault}\" of src/")
    return faults


def main():
    checks = ("Links", "Paths", "TestNames", "Presets", "LayoutEntries",
              "StderrLines")
    if len(sys.argv) != 3 or sys.argv[2] not in checks:
        sys.exit(f"usage: docs_check.py SOURCE_DIR {{{'|'.join(checks)}}}")
    source, check = sys.argv[1], sys.argv[2]
    files = tracked_files(source)
    docs = docs_of(source, files)
    faults = {
        "Links": lambda: check_links(source, docs, files),
        "Paths": lambda: check_paths(docs, files),
        "TestNames": lambda: check_tests(source, docs, files),
        "Presets": lambda: check_presets(source, docs),
        "LayoutEntries": lambda: check_layout(source, files),
        "StderrLines": lambda: check_messages(source, docs, files),
    }[check]()
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"ok: {check} of {len(docs)} pages")


main()
