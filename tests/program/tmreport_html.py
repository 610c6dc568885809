#!/usr/bin/env python3
"""tmreport's HTML page: parsed strictly by html5lib and compared cell by cell
with the CSV of the same statement, in each unit of --units; then opened in
headless Chromium, whose DOM must show every figure and whose PDF, on A4 and
on Letter, must hold every row inside the page, the groups' header on every
page of the table, each header's unit and no other, and the block to sign
whole on the last page. Exit status 77 (skipped) only when the browser cannot
start."""
import csv
import datetime
import decimal
import io
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import html5lib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from timelog_support import PLAIN_ENV, check, failures, finish, marked_log, print_failures, record  # noqa: E402

tmreport = sys.argv[1]


def days(first_year, count):
    """count consecutive days from 1 January of first_year"""
    day = datetime.date(first_year, 1, 1)
    for _ in range(count):
        yield day
        day += datetime.timedelta(days=1)


# Two logs. The first: every third day over two years, names that look
# like markup, negative non-business minutes, a damaged line; the second,
# with a file name that is not UTF-8, a few records of its own, one of a
# name of its own and no minutes.
names = [b"JS", b"<script>", b"A&B", b"O'K>"]
first = b""
for i, day in enumerate(days(2023, 730)):
    if i % 3:
        continue
    date = day.strftime("%m-%d-%Y").encode()
    first += record(date, b"09:00", names[i % 4], b"LEDGER", b"x, y" if i % 2 else b"", b"%d" % (30 + i % 90),
                    b"%d" % (i % 7 * 10) if i % 11 else b"-.5")
first += b"damaged\r\n"
second = (record(b"03-01-2023", b"10:00", b"JS", b"CAD", b"late", b"60", b"60")
          + record(b"03-01-2023", b"10:30", b"JS", b"CAD", b"", b"0", b"0")
          + record(b"03-02-2023", b"11:00", b"NIL", b"CAD", b"", b"0", b"0"))
second_name = b"caf\xe9 <b>.DTA"

with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "PRGTIM.DTA"), "wb") as f:
        f.write(marked_log(first))
    with open(os.path.join(work.encode(), second_name), "wb") as f:
        f.write(marked_log(second))
    files = [b"PRGTIM.DTA", second_name]

    def run(*args, status=0):
        result = subprocess.run([tmreport, *args], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=PLAIN_ENV)
        check(f"status of {args}", result.returncode, status)
        return result.stdout

    def csv_rows(*args, status=0):
        return list(csv.DictReader(io.StringIO(run(*args, "--format", "csv", status=status).decode("utf-8"),
                                               newline="")))

    # The parsed page's elements, without namespaces.
    def parse(page, strict=True):
        parser = html5lib.HTMLParser(strict=strict, namespaceHTMLElements=False)
        document = parser.parse(page)
        for element in document.iter():
            if isinstance(element.tag, str) and element.tag.startswith("{"):
                element.tag = element.tag.split("}", 1)[1]
        return document

    def text(element):
        return "".join(element.itertext()).strip()

    def hours_minutes(minutes):
        """H:MM of CSV's minutes, rounded half away from zero as tmreport rounds"""
        hundredths = int(round(float(minutes) * 100))
        whole = (abs(hundredths) + 50) // 100
        return ("-" if hundredths < 0 and whole else "") + f"{whole // 60}:{whole % 60:02d}"

    # A duration of CSV's row as the page shows it in each unit: H:MM from
    # the minutes, or CSV's own hours or minutes.
    def duration(row, figure, units):
        minutes = row[figure + "_minutes"]
        if units == "hm":
            return hours_minutes(minutes)
        if units == "minutes":
            return minutes
        # A record's row has no hours: from its minutes, exact in two decimals here.
        return row[figure + "_hours"] or str((decimal.Decimal(minutes) / 60).quantize(decimal.Decimal("0.01"),
                                                                                      decimal.ROUND_HALF_UP))

    UNIT_NAMES = {"hm": "h:min", "hours": "h", "minutes": "min"}

    def figures(row, units="hm"):
        """the page's figure cells of a CSV row"""
        if row["error"]:
            return ["-"] * 7
        share = row["business_share"]
        return [row["records"], *(duration(row, figure, units) for figure in ("total", "business", "non_business")),
                share + " %" if share else "-", row["first_day"] or "-", row["last_day"] or "-"]

    def record_cells(r, units="hm"):
        """the cells of a CSV record row in the page's records"""
        return [f"{r['file']}:{r['line']}", r["start"], r["stop"], r["name"], r["program"], r["comments"],
                *(duration(r, figure, units) for figure in ("total", "business", "non_business"))]

    def headline_of(line, units="hm"):
        """the page's headline from text's line of the same statement"""
        match = re.fullmatch(r"business use (\S+) % of (\S+)(?: (h|min))? over (.*) \(((?:not )?more than half)\)", line)
        if not match:
            failures.append(f"text's line {line!r}")
            return None
        share, total, unit, period, half = match.groups()
        check(f"unit of {line!r}", unit, {"hm": None, "hours": "h", "minutes": "min"}[units])
        if units == "hm":
            hours, minutes = total.split(":")
            total = f"{hours} h {int(minutes)} min"
        else:
            total += " " + unit
        return f"Business use: {share} % of {total}, {period}, {half}"

    def expected_rows(rows, keys, several_files, units="hm"):
        """the groups' table as the page should show it, from the CSV"""
        want = []
        for row in rows:
            if row["row"] == "group":
                want.append(("group", [row["file" if key == "file" else key] for key in keys] + figures(row, units)))
            elif row["row"] == "subtotal":
                check("subtotal's second key", row["file" if keys[1] == "file" else keys[1]], "")
                want.append(("subtotal", ["subtotal " + row["file" if keys[0] == "file" else keys[0]]]
                             + figures(row, units)))
            elif row["row"] == "file" and several_files and "file" not in keys:
                label = "total " + row["file"] + (f" ({row['error']})" if row["error"] else "")
                want.append(("file", [label] + figures(row, units)))
            elif row["row"] == "total":
                want.append(("total", ["total"] + figures(row, units)))
        return want

    def page_rows(document):
        table = document.find(".//table[@class='groups']")
        rows = []
        for body in table.findall("tbody"):
            for tr in body.findall("tr"):
                cells = [text(cell) for cell in tr if cell.tag in ("td", "th")][:-1]  # the bar's cell last
                if body.get("class") == "totals":
                    kind = "total" if cells[0] == "total" else "file"
                else:
                    kind = tr.get("class") or "group"
                rows.append((kind, cells, tr))
        return rows

    # The groups in one body, the totals after them in one of their own.
    def compare_table(what, document, rows, keys, several_files, units="hm"):
        want = expected_rows(rows, keys, several_files, units)
        got = page_rows(document)
        check(f"{what}: table bodies", [body.get("class") for body in
                                        document.find(".//table[@class='groups']").findall("tbody")], [None, "totals"])
        check(f"{what}: rows", len(got), len(want))
        for (kind, cells, _), (want_kind, want_cells) in zip(got, want):
            check(f"{what}: row {want_cells[:len(keys)]}", (kind, cells), (want_kind, want_cells))

    # Each group row's bar: its text equivalent names the row and its share,
    # the grey fill is the share of the bar's width, the hatch from there the
    # rest of it, and the 50 % line stands in the middle.
    def check_bars(what, document, rows, keys):
        groups = [row for row in rows if row["row"] == "group"]
        bars = [tr.find("td[@class='bar']/svg") for kind, _, tr in page_rows(document) if kind == "group"]
        check(f"{what}: bars", len(bars), len(groups))
        for svg, row in zip(bars, groups):
            if svg is None:
                failures.append(f"{what}: a group row without its bar")
                continue
            label = " ".join(row["file" if key == "file" else key] for key in keys)
            title = text(svg.find("title"))
            width = float(svg.get("width"))
            rects = svg.findall("rect")
            line = svg.find("line")
            check(f"{what}: 50 % line of {label}", (float(line.get("x1")), float(line.get("x2"))), (width / 2, width / 2))
            if row["business_share"]:
                share = float(row["business_share"])
                if not title.startswith(f"{label}: business {row['business_share']} %, non-business "):
                    failures.append(f"{what}: bar title {title!r} for {label} at {share}")
                filled = float(rects[0].get("width"))
                want = width * min(max(share, 0), 100) / 100
                if abs(filled - want) > 0.01:
                    failures.append(f"{what}: bar of {label} filled {filled}, want {want}")
                hatched = (rects[1].get("x"), rects[1].get("width"))
                if (not all(re.fullmatch(r"\d+(\.\d+)?", value or "") for value in hatched)
                        or abs(float(hatched[0]) - filled) > 0.01 or abs(float(hatched[1]) - (width - want)) > 0.01):
                    failures.append(f"{what}: bar of {label} at {share} hatched at x, width {hatched}")
            else:
                check(f"{what}: bar title of {label}", title, f"{label}: " + ("no use" if row["records"] == "0" else "no share"))

    # Nothing runs and nothing is fetched: no script, no external reference.
    def check_self_contained(what, page, document):
        check(f"{what}: no script element", document.findall(".//script"), [])
        for element in document.iter():
            for name, value in element.attrib.items():
                if name.split("}")[-1] in ("src", "href", "action", "srcset", "data") or name.startswith("on"):
                    failures.append(f"{what}: {element.tag} has {name}={value!r}")
        style = "".join(text(s) for s in document.iter("style"))
        for reference in re.findall(r"url\(([^)]*)\)", style + page.decode("utf-8")):
            if not reference.startswith("#"):
                failures.append(f"{what}: a reference to {reference!r}")
        if "@import" in style:
            failures.append(f"{what}: @import in the style sheet")
        check(f"{what}: character set", [m.get("charset") for m in document.iter("meta") if m.get("charset")],
              ["utf-8"])

    statements = {
        # Long enough for several printed pages; two files, each with a total.
        "days": (["--by", "day,name", "--windows", "30"], ["day", "name"]),
        "months": (["--by", "month", "--records"], ["month"]),
        "files": (["--by", "name,file", "--check"], ["name", "file"]),
        # Periods of no use: rows of zeros with empty bars, and months with
        # only a subtotal of none.
        "weeks": (["--by", "week", "--fill", "--from", "2022-11-01", "--to", "2023-02-28"], ["week"]),
        "filled": (["--by", "month,name", "--fill", "--from", "2022-10-01", "--to", "2023-03-31"], ["month", "name"]),
    }
    pages = {}
    for what, (args, keys) in statements.items():
        page = run("--format", "html", *args, *files)
        pages[what] = page
        try:
            document = parse(page)
        except Exception as error:  # html5lib's ParseError, with its position
            failures.append(f"{what}: strict parse: {error}")
            document = parse(page, strict=False)
        check_self_contained(what, page, document)
        # CSV lists the records in place of the groups, the page after them.
        groups_only = [arg for arg in args if arg != "--records"]
        rows = csv_rows(*groups_only, *files)
        compare_table(what, document, rows, keys, True)
        check_bars(what, document, rows, keys)

        # The title names the files and the period; the headline is the
        # text statement's line as a sentence; the head's lines are in the
        # words of text's.
        statement = run(*args, *files).decode("utf-8").splitlines()
        line = next(line for line in statement if line.startswith("business use "))
        check(f"{what}: heading", text(document.find(".//h1")), "Business-use statement")
        check(f"{what}: headline", text(document.find(".//p[@class='headline']")), headline_of(line))
        period = line.split(" over ")[1].split(" (")[0]
        check(f"{what}: title", text(document.find(".//title")),
              "Business-use statement: PRGTIM.DTA, caf\ufffd <b>.DTA, " + period)
        head = [text(p) for p in document.findall(".//header/p")]
        check(f"{what}: head's lines", [re.match(r"file [^:]*|\w+", p).group() for p in head[1:]],
              ["covers", "file PRGTIM.DTA", "file caf\ufffd <b>.DTA", "prepared", "anomalies"])
        if not re.fullmatch(r"prepared \d{4}-\d\d-\d\dT\d\d:\d\d[+-]\d\d:\d\d by tmreport \S+", head[-2]):
            failures.append(f"{what}: preparation line {head[-2]!r}")
        paragraphs = [text(p) for p in document.iter("p")]
        for line in statement:
            line = line.replace("caf? <b>", "caf\ufffd <b>")  # text's ? for the byte the page shows as U+FFFD
            if line.startswith(("damaged lines: ", "windows of ", "covers: ", "file ", "anomalies: ")) \
                    and line not in paragraphs:
                failures.append(f"{what}: {line!r} not on the page")
        check(f"{what}: block to sign", [text(th) for th in document.findall(".//section[@class='signature']//th")],
              ["Prepared by", "Date", "Signature"])

    # A lone file has no total of its own; one that cannot be read has its
    # total with the reason and no figures.
    for what, logs, status in (("lone file", files[:1], 0), ("unreadable file", [*files, b"gone"], 1)):
        page = run("--format", "html", "--by", "name", *logs, status=status)
        compare_table(what, parse(page), csv_rows("--by", "name", *logs, status=status), ["name"], len(logs) > 1)

    for what in ("weeks", "filled"):
        kinds = [(kind, cells[1]) for kind, cells, _ in page_rows(parse(pages[what]))]
        if ("group" if what == "weeks" else "subtotal", "0") not in kinds:
            failures.append(f"{what}: no row of zeros on the page")

    # The records appendix, cell by cell with the CSV's records, in the
    # page's unit, and their total: the statement's.
    records = [r for r in csv_rows("--records", *files) if r["row"] == "record"]
    csv_total = next(r for r in csv_rows(*files) if r["row"] == "total")

    def check_records(what, document, units):
        got = [[text(td) for td in tr.findall("td")]
               for tr in document.findall(".//table[@class='records']/tbody/tr") if tr.find("th") is None]
        want = [record_cells(r, units) for r in records]
        check(f"{what} records: rows", len(got), len(want))
        for got_row, want_row in zip(got, want):
            check(f"{what} records: {want_row[0]}", got_row, want_row)
        # The durations to the right.
        for tr in document.findall(".//table[@class='records']/tbody/tr")[:len(records)]:
            check(f"{what} records: cells of {text(tr[0])}", [td.get("class") for td in tr.findall("td")],
                  ["t", "d", "d", "t", "t", "t", "n", "n", "n"])
        unit = UNIT_NAMES[units]
        check(f"{what} records header",
              [text(th) for th in document.findall(".//table[@class='records']/thead/tr/th")],
              ["file:line", "start", "stop", "name", "program", "comments", f"total ({unit})", f"business ({unit})",
               f"non-business ({unit})"])
        totals = document.findall(".//table[@class='records']/tbody[@class='totals']/tr")
        check(f"{what} records' total", [[text(cell) for cell in tr] for tr in totals],
              [[f"total ({len(records)} records)", *figures(csv_total, units)[1:4]]])

    check_records("months", parse(pages["months"]), "hm")

    # Each unit of --units, with a title and the records: every duration of
    # the page in that one unit, each column's header naming it, the
    # headline in its words; without the block to sign with --no-signature.
    unit_args = ["--by", "month,name", "--windows", "30"]
    unit_pages = {}
    for units, unit in UNIT_NAMES.items():
        for signature in ([], ["--no-signature"]):
            page = run("--format", "html", "--units", units, "--title", "Smith & <Co>", "--records", *signature,
                       *unit_args, *files)
            unit_pages[units, bool(signature)] = page
            what = f"--units {units} {' '.join(signature)}"
            try:
                document = parse(page)
            except Exception as error:
                failures.append(f"{what}: strict parse: {error}")
                document = parse(page, strict=False)
            check_self_contained(what, page, document)
            compare_table(what, document, csv_rows(*unit_args, *files), ["month", "name"], True, units)
            check_records(what, document, units)
            check(f"{what}: groups' header", [text(th) for th in document.findall(".//table[@class='groups']/thead/tr/th")],
                  ["month", "name", "records", f"total ({unit})", f"business ({unit})", f"non-business ({unit})",
                   "share of total use (%)", "first day", "last day", "business / non-business (bar of 100\u00a0%)"])
            other = r"-?\d+\.\d\d" if units == "hm" else r"-?\d+:\d\d"
            for cell in document.iter("td"):
                if re.fullmatch(other, text(cell)):
                    failures.append(f"{what}: a cell {text(cell)!r} in another unit")
            line = next(line for line in run("--units", units, *unit_args, *files).decode("utf-8").splitlines()
                        if line.startswith("business use "))
            check(f"{what}: headline", text(document.find(".//p[@class='headline']")), headline_of(line, units))
            check(f"{what}: heading", text(document.find(".//h1")), "Business-use statement for Smith & <Co>")
            check(f"{what}: title", text(document.find(".//title")).split(":")[0], "Business-use statement for Smith & <Co>")
            check(f"{what}: block to sign", [text(th) for th in document.findall(".//section[@class='signature']//th")],
                  [] if signature else ["Prepared by", "Date", "Signature"])
            if b"Smith & <Co>" in page:
                failures.append(f"{what}: the title written as markup")

    # The anomalies, as CSV lists them.
    document = parse(pages["files"])
    anomalies = [f"{r['file']}:{r['line']}: {r['anomaly']}" for r in csv_rows("--check", *files) if r["row"] == "anomaly"]
    check("anomalies", [text(li) for li in document.findall(".//ul[@class='anomalies']/li")], anomalies)
    if not anomalies:
        failures.append("the fixture has no anomaly to show")

    # The markup in names is text; the file name's invalid byte is U+FFFD.
    for page in pages.values():
        for raw in (b"<script>", b"<b>", b"A&B", b"K><"):
            if raw in page:
                failures.append(f"{raw!r} written as markup")

    # In the browser.
    def chromium(*args, timeout=300):
        profile = tempfile.mkdtemp(dir=work)
        return subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               f"--user-data-dir={profile}", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, cwd=work)

    started = None
    try:
        started = chromium("--dump-dom", "about:blank")
    except (OSError, subprocess.TimeoutExpired) as error:
        started = error
    if not isinstance(started, subprocess.CompletedProcess) or started.returncode != 0 or b"<html" not in started.stdout:
        reason = started if not isinstance(started, subprocess.CompletedProcess) else started.stderr.decode()[-500:]
        print_failures()
        if failures:
            sys.exit(1)
        print(f"the browser cannot start, its checks skipped: {reason}")
        sys.exit(77)

    for what, (args, keys) in statements.items():
        path = os.path.join(work, what + ".html")
        with open(path, "wb") as f:
            f.write(pages[what])
        # The DOM after layout shows every figure of the CSV.
        dom = chromium("--dump-dom", "file://" + path)
        check(f"{what}: --dump-dom status", dom.returncode, 0)
        rows = csv_rows(*[arg for arg in args if arg != "--records"], *files)
        compare_table(f"{what} in the browser", parse(dom.stdout, strict=False), rows, keys, True)

    # Printed, on each paper size: every row of the groups and the records on
    # a line of the PDF's text, each word inside the page, and the groups'
    # header at the top of the table on every page it runs over.
    def words_of(pdf):
        out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], stdout=subprocess.PIPE, check=True).stdout
        root = ET.fromstring(re.sub(rb'xmlns="[^"]*"', b"", out))
        return [(float(page.get("width")), float(page.get("height")),
                 [(w.text, float(w.get("xMin")), float(w.get("yMin")), float(w.get("xMax")), float(w.get("yMax")))
                  for w in page.iter("word")]) for page in root.iter("page")]

    paper = {"A4": (595.3, 841.9), "Letter": (612.0, 792.0)}

    # The page printed on that paper, each word inside it: its text as
    # pdftotext lays it out, or None.
    def printed(what, page, size):
        width, height = paper[size]
        path = os.path.join(work, f"{what}-{size}.html")
        with open(path, "wb") as f:
            f.write(page.replace(b"@page {", b"@page { size: %s;" % size.encode(), 1))
        pdf = os.path.join(work, f"{what}-{size}.pdf")
        result = chromium("--no-pdf-header-footer", f"--print-to-pdf={pdf}", "file://" + path)
        if result.returncode != 0 or not os.path.exists(pdf):
            failures.append(f"{what} {size}: no PDF: {result.stderr.decode()[-500:]}")
            return None
        for sheet_width, sheet_height, words in words_of(pdf):
            if abs(sheet_width - width) > 1 or abs(sheet_height - height) > 1:
                failures.append(f"{what} {size}: a page of {sheet_width} x {sheet_height}")
            for word, x0, y0, x1, y1 in words:
                if x0 < 0 or y0 < 0 or x1 > sheet_width or y1 > sheet_height:
                    failures.append(f"{what} {size}: {word!r} at {x0:.0f},{y0:.0f}-{x1:.0f},{y1:.0f} off the page")
        return subprocess.run(["pdftotext", "-layout", pdf, "-"], stdout=subprocess.PIPE,
                              check=True).stdout.decode("utf-8")

    # The block to sign, whole, ends the last page, and no other page has a
    # line of it; or, with --no-signature, none of it is printed.
    def check_signature(what, layout, signature=True):
        sheets = [[line.strip() for line in sheet.splitlines() if line.strip()] for sheet in layout.split("\f")]
        sheets = [sheet for sheet in sheets if sheet]
        block = ["Prepared by", "Date", "Signature"]
        check(f"{what}: the last page's end", sheets[-1][-3:] == block, signature)
        for number, sheet in enumerate(sheets[:-1] if signature else sheets):
            if any(line in block for line in sheet):
                failures.append(f"{what}: page {number + 1} of {len(sheets)} holds {[l for l in sheet if l in block]}")

    for size in paper:
        for what in ("days", "months"):
            args, keys = statements[what]
            layout = printed(what, pages[what], size)
            if layout is None:
                continue
            check_signature(f"{what} {size}", layout)
            lines = [line.split() for line in layout.splitlines()]
            groups_only = [arg for arg in args if arg != "--records"]
            want = [cells for _, cells in expected_rows(csv_rows(*groups_only, *files), keys, True)]
            if what == "months":
                want += [record_cells(r) for r in records]
            at = 0
            for cells in want:
                words = " ".join(cells).split()
                while at < len(lines) and lines[at] != words:
                    at += 1
                if at == len(lines):
                    failures.append(f"{what} {size}: row {words} not printed whole, or not in order")
                    break
            if what == "days":
                header = keys + ["records", "total", "share", "first", "last", "(h:min)", "(%)"]  # words no line break splits
                group_pages = [page for page in layout.split("\f") if re.search(r"^\s*\d{4}-\d\d-\d\d ", page, re.M)]
                if len(group_pages) < 3:
                    failures.append(f"{what} {size}: the groups fill only {len(group_pages)} pages")
                for number, page in enumerate(group_pages):
                    first_row = next(line for line in page.splitlines() if re.match(r"\s*\d{4}-\d\d-\d\d ", line))
                    above = page[:page.index(first_row)].split()
                    if not all(name in above for name in header):
                        failures.append(f"{what} {size}: page {number + 1} of the groups without their header")

        # In each unit, every duration printed is in it and every page of the
        # groups has the headers that name it.
        for (units, no_signature), page in unit_pages.items():
            what = f"--units {units}{' --no-signature' if no_signature else ''}"
            layout = printed(f"units-{units}-{int(no_signature)}", page, size)
            if layout is None:
                continue
            check_signature(f"{what} {size}", layout, not no_signature)
            other = r"-?\d+\.\d\d" if units == "hm" else r"-?\d+:\d\d"
            strays = [word for word in layout.split() if re.fullmatch(other, word)]
            check(f"{what} {size}: durations in another unit", strays, [])
            group_pages = [sheet for sheet in layout.split("\f") if re.search(r"^\s*\d{4}-\d\d +\S", sheet, re.M)]
            for number, sheet in enumerate(group_pages):
                first_row = next(line for line in sheet.splitlines() if re.match(r"\s*\d{4}-\d\d +\S", line))
                above = sheet[:sheet.index(first_row)].split()
                if above.count(f"({UNIT_NAMES[units]})") != 3 or "(%)" not in above:
                    failures.append(f"{what} {size}: page {number + 1} of the groups without each header's unit")

        # However many rows come before it, the block to sign is not split
        # between two pages: the page ends within it for some of these.
        for days_shown in range(24, 45):
            to = (datetime.date(2023, 1, 1) + datetime.timedelta(days=days_shown - 1)).isoformat()
            page = run("--format", "html", "--by", "day", "--fill", "--from", "2023-01-01", "--to", to, files[0])
            layout = printed(f"sweep-{days_shown}", page, size)
            if layout is not None:
                check_signature(f"{days_shown} days {size}", layout)

sys.exit(finish(failures, "tmreport html"))
