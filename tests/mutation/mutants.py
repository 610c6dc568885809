#!/usr/bin/env python3
"""The table of planted faults, tests/mutation/mutants.txt: reading it,
choosing rows, checking that each row's find text stands exactly once in
its file, and putting one fault in.

Usage:
  mutants.py list  ROOT TABLE [SELECTOR]...   one line per chosen row:
                                              number, file, tests, fault, note (tab-separated)
  mutants.py check ROOT TABLE [SELECTOR]...   exit 1 after naming every row whose find text
                                              is missing or stands more than once
  mutants.py locate ROOT TABLE NUMBER         the file that holds the row's find text
  mutants.py apply ROOT TABLE NUMBER          put the row's fault in; prints the file changed

A SELECTOR is a row number (7), a range (3-9), or an extended regular
expression matched against the row's file, fault, tests and note. No
selector chooses every row.
"""
import glob
import os
import re
import sys

ESCAPES = {"n": "\n", "t": "\t", "\\": "\\"}
COLUMNS = ("file", "find", "replace", "tests", "fault", "note")


class TableError(Exception):
    pass


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        if text[i] != "\\":
            out.append(text[i])
            i += 1
            continue
        code = text[i + 1] if i + 1 < len(text) else ""
        if code not in ESCAPES:
            raise TableError("%s: unknown escape %r (write \\n, \\t or \\\\)" % (where, "\\" + code))
        out.append(ESCAPES[code])
        i += 2
    return "".join(out)


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for line_number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = "%s:%d" % (path, line_number)
            fields = line.split("\t")
            if len(fields) not in (5, 6):
                raise TableError("%s: %d tab-separated fields, want 5 or 6" % (where, len(fields)))
            row = dict(zip(COLUMNS, fields + [""] * (6 - len(fields))))
            for column in ("file", "find", "tests", "fault"):
                if not row[column]:
                    raise TableError("%s: the %s column is empty" % (where, column))
            row["find"] = unescape(row["find"], where)
            row["replace"] = unescape(row["replace"], where)
            if row["find"] == row["replace"]:
                raise TableError("%s: the replacement is the find text" % where)
            row["number"] = len(rows) + 1
            row["where"] = where
            rows.append(row)
    return rows


def choose(rows, selectors):
    if not selectors:
        return rows
    chosen = set()
    for selector in selectors:
        bounds = re.fullmatch(r"(\d+)(?:-(\d+))?", selector)
        if bounds:
            first = int(bounds.group(1))
            last = int(bounds.group(2) or first)
            if not 1 <= first <= last <= len(rows):
                raise TableError("no rows %s: the table has rows 1 to %d" % (selector, len(rows)))
            chosen.update(range(first, last + 1))
        else:
            pattern = re.compile(selector)
            found = {r["number"] for r in rows
                     if pattern.search("\t".join((r["file"], r["fault"], r["tests"], r["note"])))}
            if not found:
                raise TableError("no row matches %r" % selector)
            chosen |= found
    return [r for r in rows if r["number"] in chosen]


def locate(root, row):
    """The one file that holds the find text, or a TableError saying why not."""
    files = sorted(f for f in glob.glob(row["file"], root_dir=root, recursive=True)
                   if os.path.isfile(os.path.join(root, f)))
    if not files:
        raise TableError("row %d (%s): no file matches %s" % (row["number"], row["where"], row["file"]))
    hits = []
    for name in files:
        with open(os.path.join(root, name), encoding="utf-8") as source:
            count = source.read().count(row["find"])
        hits += [name] * count
    if len(hits) != 1:
        how = "is not in" if not hits else "stands %d times in" % len(hits)
        raise TableError("row %d (%s): the find text %s %s: %r" %
                         (row["number"], row["where"], how, " ".join(files), row["find"]))
    return hits[0]


def main(argv):
    if len(argv) < 3 or argv[0] not in ("list", "check", "locate", "apply"):
        sys.stderr.write(__doc__)
        return 2
    command, root, table = argv[0], argv[1], argv[2]
    try:
        rows = read_table(table)
        if command in ("locate", "apply"):
            row = choose(rows, argv[3:4])[0]
            name = locate(root, row)
            if command == "locate":
                print(name)
                return 0
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as source:
                text = source.read()
            with open(path, "w", encoding="utf-8") as source:
                source.write(text.replace(row["find"], row["replace"], 1))
            print(name)
            return 0
        chosen = choose(rows, argv[3:])
        if command == "list":
            for r in chosen:
                print("\t".join((str(r["number"]), r["file"], r["tests"], r["fault"], r["note"])))
            return 0
        problems = []
        for r in chosen:
            try:
                locate(root, r)
            except TableError as error:
                problems.append(str(error))
        for problem in problems:
            sys.stderr.write("mutants: %s\n" % problem)
        return 1 if problems else 0
    except TableError as error:
        sys.stderr.write("mutants: %s\n" % error)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
