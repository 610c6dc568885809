#!/usr/bin/env python3
"""tmreport against an independent model of tmreport(1) and timelog-files(5):
random logs (damaged lines, lines ended by an LF alone, records that overlap,
jobs of no length and of a negative total, 24:00 starts across days, the
years 0000 and 9999, every form the number reader takes, negative
non-business minutes, marks and their filler), the statement's figures
computed here from what the manual pages say (each number to the nearest
10^-9 minute, summed exactly), and compared with tmreport's CSV, its
statement line, its windows, its damaged lines on stderr and its --check
lines (overlaps by the jobs' whole minutes, same starts, earlier dates as
written, negative and unusual numbers, LF-only line ends); names grouped by their ASCII
capitals; periods of the dated forms (years and tax years, months,
quarters, ISO weeks, days in either order, spans with open ends, Q and W
in either case); from files and from a pipe, with 1 to 13 threads. And the
rows of one or two group keys with their subtotals, with and without --fill
and a selected period, against rows listed here day by day. And the words
about today in either case with a hyphen or a blank, the word suggested for
a slip, the periods and --by year's groups at the ends of the years 0001 to
9999.

The logs come from one seeded stream, case after case, so the same cases
are compared on every machine, however fast: CTest runs the default seed and
count. A longer run, to explore, names its own:

    tmreport_model.py TMREPORT [--seed N] [--cases N]"""
import argparse
import csv
import datetime
import io
import os
import math
import random
import re
import subprocess
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

# The cases CTest compares; a longer run explores.
SEED = 20261224
CASES = 300
# The spellings of periods and the periods at the calendar's ends come from
# a stream of their own, so the logs of each case stay those above.
SPELLING_SEED = 1

arguments = argparse.ArgumentParser(description="tmreport against a model of its manual pages, on random logs")
arguments.add_argument("tmreport")
arguments.add_argument("--seed", type=int, default=SEED, help="the random logs' seed (default %(default)s)")
arguments.add_argument("--cases", type=int, default=CASES, help="logs compared (default %(default)s)")
options = arguments.parse_args()
tmreport = options.tmreport
failures = []
spelling = random.Random(options.seed + SPELLING_SEED)

# --- the model: timelog-files(5) and tmreport(1) ---------------------------

RECORD = re.compile(rb'^"([^"]*)","([^"]*)","([^"]*)","([^"]*)","([^"]*)",([^,]*),([^,]*)$')
DECIMAL = re.compile(r"^([+-]?)(\d*)(?:\.(\d*))?(?:[%#!]|[ED]([+-]?)(\d*))?$")
BASED = re.compile(r"^&(H[0-9A-F]*|O[0-7]*|[0-7]*)$")
OUT_OF_RANGE = "out of range"


def read_number(text):
    """A number field as timelog-files(5) reads it: its minutes to the nearest
    10^-9 minute and whether its double is below zero, OUT_OF_RANGE, or None
    when it is not a number."""
    text = text.decode("latin-1").replace(" ", "").replace("\t", "").upper()
    if not re.search(r"\d", text) and not re.search(r"&.*[A-F]", text):
        return None  # no digit at all
    based = BASED.match(text)
    if based:
        digits = based.group(1)
        base = 16 if digits.startswith("H") else 8
        digits = digits[1:] if digits[:1] in ("H", "O") else digits
        value = int(digits or "0", base)
        if value > 0xFFFF:
            return OUT_OF_RANGE
        value = value - 0x10000 if value >= 0x8000 else value
        return Fraction(value), value < 0
    decimal = DECIMAL.match(text)
    if not decimal:
        return None
    sign, whole, fraction, exponent_sign, exponent = decimal.groups()
    fraction = fraction or ""
    power = int(exponent or "0") * (-1 if exponent_sign == "-" else 1) - len(fraction)
    if power > 38:
        return OUT_OF_RANGE
    value = 0.0
    if whole + fraction and power >= -55:
        value = float("%s%se%d" % (sign, whole + fraction, power))
    if abs(value) >= 2.0 ** 127:
        return OUT_OF_RANGE
    if abs(value) < 2.0 ** -128:
        value = 0.0
    if abs(value) > 1e15:
        return OUT_OF_RANGE
    exact = Fraction(value)  # the double's exact value, to 10^-9 minute
    units = int(abs(exact) * 10 ** 9 + Fraction(1, 2))
    return Fraction(-units if exact < 0 else units, 10 ** 9), value < 0


def programs_form(minutes_double):
    """The text the programs write for a value: rounded to a 24-bit
    significand, at most 7 significant digits (half up), no zero before the
    point, the exponent form E+XX past 7 digits either way."""
    if minutes_double == 0:
        return "0"
    value = Fraction(minutes_double)
    _, exponent = math.frexp(minutes_double)
    step = Fraction(2) ** (exponent - 24)
    value = round(value / step) * step  # ties to even
    if value == 0:
        return "0"
    magnitude = abs(value)
    first = 0
    while Fraction(10) ** (first + 1) <= magnitude:
        first += 1
    while Fraction(10) ** first > magnitude:
        first -= 1
    scaled = magnitude / Fraction(10) ** (first - 6)
    digits = int(scaled)
    if scaled - digits >= Fraction(1, 2):
        digits += 1
    if digits == 10 ** 7:
        digits, first = 10 ** 6, first + 1
    digits = str(digits).rstrip("0") or "0"
    last = first - len(digits) + 1  # the power of ten of the last digit
    if last >= -7 and first + 1 <= 7:
        if first < 0:
            text = "." + "0" * (-first - 1) + digits
        elif last >= 0:
            text = digits + "0" * last
        else:
            text = digits[:first + 1] + "." + digits[first + 1:]
    else:
        text = digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + "E%s%02d" % (
            "+" if first >= 0 else "-", abs(first))
    return ("-" if value < 0 else "") + text


def double_of(text):
    """The double the number reader reads, for the form of its text."""
    text = text.decode("latin-1").replace(" ", "").replace("\t", "").upper()
    based = BASED.match(text)
    if based:
        return float(read_number(text.encode())[0])
    sign, whole, fraction, exponent_sign, exponent = DECIMAL.match(text).groups()
    fraction = fraction or ""
    power = int(exponent or "0") * (-1 if exponent_sign == "-" else 1) - len(fraction)
    if not whole + fraction or power < -55:
        return 0.0
    value = float("%s%se%d" % (sign, whole + fraction, power))
    return 0.0 if abs(value) < 2.0 ** -128 else value


def lines_of(data):
    """The lines of a log's data up to its first 0x1A: (content, ended, lf_only).
    A line ends at an LF, with a CR before it or alone."""
    data = data.split(b"\x1a", 1)[0]
    pieces = data.split(b"\n")
    lines = []
    for i, piece in enumerate(pieces):
        last = i == len(pieces) - 1
        if last:
            if piece:
                lines.append((piece, False, False))
            break
        if piece.endswith(b"\r"):
            lines.append((piece[:-1], True, False))
        else:
            lines.append((piece, True, True))
    return lines


FIRST_DAY, LAST_DAY = datetime.date(1, 1, 1), datetime.date(9999, 12, 31)


def read_record(content, ended):
    """(day, start minute, name, business, non-business, number texts, the
    date written) of a record line, or None when the line is damaged."""
    if len(content) > 512 or not ended or b"\0" in content or b"\r" in content:
        return None
    match = RECORD.match(content)
    if not match:
        return None
    date, start, name, _program, _comments, business, non_business = match.groups()
    date_match = re.match(rb"^(\d\d)-(\d\d)-(\d\d\d\d)$", date)
    if not date_match:
        return None
    year, month, day_of_month = int(date_match.group(3)), int(date_match.group(1)), int(date_match.group(2))
    # The year 0000: a real day of the proleptic calendar when 2000's days
    # are, but outside the log's years.
    try:
        datetime.date(year if year else 2000, month, day_of_month)
    except ValueError:
        return None
    start_match = re.match(rb"^START= (\d\d):(\d\d)$", start)
    if not start_match:
        return None
    hours, minutes = int(start_match.group(1)), int(start_match.group(2))
    if (hours, minutes) != (24, 0) and (hours > 23 or minutes > 59):
        return None
    if year == 0 or (hours == 24 and (year, month, day_of_month) == (9999, 12, 31)):
        return None  # start is outside the years 0001 to 9999
    written = day = datetime.date(year, month, day_of_month)
    if hours == 24:
        day += datetime.timedelta(days=1)
        hours = 0
    business, non_business = read_number(business), read_number(non_business)
    if business is None or non_business is None or OUT_OF_RANGE in (business, non_business):
        return None
    if business[1]:
        return None  # negative business minutes
    start = day.toordinal() * 1440 + hours * 60 + minutes
    return day, start, name, business[0], non_business[0], (match.group(6), match.group(7)), written


def half_away(value, places):
    """The value rounded half away from zero to `places` decimals, as text."""
    scaled = abs(value) * 10 ** places
    whole = int(scaled)
    if scaled - whole >= Fraction(1, 2):
        whole += 1
    text = str(whole).rjust(places + 1, "0")
    text = (text[:-places] + "." + text[-places:]) if places else text
    return ("-" if value < 0 and whole != 0 else "") + text


class Sums:
    def __init__(self):
        self.records, self.business, self.non_business = 0, Fraction(0), Fraction(0)
        self.first = self.last = None

    def add(self, day, business, non_business):
        self.records += 1
        self.business += business
        self.non_business += non_business
        self.first = day if self.first is None else min(self.first, day)
        self.last = day if self.last is None else max(self.last, day)

    def merge(self, other):
        if other.records:
            self.records += other.records
            self.business += other.business
            self.non_business += other.non_business
            self.first = other.first if self.first is None else min(self.first, other.first)
            self.last = other.last if self.last is None else max(self.last, other.last)

    def figures(self):
        total = self.business + self.non_business
        return {
            "records": str(self.records),
            "total_minutes": half_away(total, 2),
            "total_hours": half_away(total / 60, 2),
            "business_minutes": half_away(self.business, 2),
            "business_hours": half_away(self.business / 60, 2),
            "non_business_minutes": half_away(self.non_business, 2),
            "non_business_hours": half_away(self.non_business / 60, 2),
            "business_share": half_away(self.business / total * 100, 1) if total > 0 else "",
            "first_day": self.first.isoformat() if self.first else "",
            "last_day": self.last.isoformat() if self.last else "",
        }


def job_of(record):
    """The date written, and the job [start, stop): the stop is the start
    plus the total rounded to whole minutes."""
    _day, start, _user, business, non_business, _texts, written = record
    return written, start, start + int(half_away(business + non_business, 0))


def anomalies_of(name, number, record, previous):
    """--check's lines for a record, after the previous record's job."""
    _day, _start, _user, business, non_business, texts, _written = record
    found = []
    if non_business < 0:
        found.append("negative non-business minutes")
    for text, value in zip(texts, (business, non_business)):
        if programs_form(double_of(text)) != text.decode("latin-1"):
            found.append("number in an unusual form: %s read as %s" % (text.decode("latin-1"), half_away(value, 2)))
    if previous is not None:
        written, start, stop = job_of(record)
        if written < previous[0]:
            found.append("date earlier than the previous record's")
        # A job of no length meets none.
        if start == previous[1]:
            found.append("same start as the previous record (a start record used twice)")
        elif start < stop and previous[1] < previous[2] and start < previous[2] and previous[1] < stop:
            found.append("job overlaps the previous one")
    return ["%s:%d: %s" % (name, number, text) for text in found]


COUNTED = (("negative non-business minutes", "record with negative non-business minutes",
            "records with negative non-business minutes"),
           ("date earlier than the previous record's", "date earlier than the previous record's",
            "dates earlier than the previous record's"),
           ("same start as the previous record", "start used twice", "starts used twice"),
           ("job overlaps the previous one", "overlap", "overlaps"),
           ("number in an unusual form", "number in an unusual form", "numbers in an unusual form"))


def anomalies_line(listed, lf_lines, hidden, unfinished):
    """The statement's count of the anomalies by kind, in the order of
    --check's texts, then the logs' line ends and their ends."""
    counts = [(sum(text in line for line in listed), one, more) for text, one, more in COUNTED]
    counts += [(lf_lines, "line ended by LF only", "lines ended by LF only"),
               (hidden, "log with data after its end mark", "logs with data after their end mark"),
               (unfinished, "unfinished append", "unfinished appends")]
    parts = ["%d %s" % (count, one if count == 1 else more) for count, one, more in counts if count]
    return "anomalies: " + ("; ".join([", ".join(parts), "tmreport --check lists them"]) if parts else "none")


def model(files, period=(None, None)):
    """The statement by name of the files over the period (first, last day;
    None for an open end): groups, file rows, total, the damaged lines
    (file, line), the LF-only lines (file, first, count) and --check's
    lines about records, which are of the whole logs; and every record read
    (day, name, business, non-business). A file of which no line is a record,
    though some line is not, and whose data do not end at an end mark, is
    no log: refused, its row None and nothing of its lines reported."""
    groups, file_rows, total = {}, [], Sums()
    damaged, lf_only, checked, records = [], [], [], []
    for name, data in files:
        sums = Sums()
        count = 0
        damaged_before, records_before = len(damaged), len(records)
        lf_lines = []
        previous = None
        for number, (content, ended, alone) in enumerate(lines_of(data), 1):
            if alone and len(content) <= 512:
                lf_lines.append(number)
            record = read_record(content, ended)
            if record is None:
                damaged.append((name, number))
                count += 1
                continue
            checked += [(len(file_rows), number, line) for line in anomalies_of(name, number, record, previous)]
            day, start, user, business, non_business, _, _ = record
            previous = job_of(record)
            records.append((day, user, business, non_business))
            if (period[0] and day < period[0]) or (period[1] and day > period[1]):
                continue
            groups.setdefault(user.upper(), Sums()).add(day, business, non_business)
            sums.add(day, business, non_business)
            total.add(day, business, non_business)
        if len(records) == records_before and count > 0 and b"\x1a" not in data:
            del damaged[damaged_before:]
            file_rows.append((name, None, 0))
            continue
        file_rows.append((name, sums, count))
        if lf_lines:
            lf_only.append((name, lf_lines[0], len(lf_lines)))
    return groups, file_rows, total, damaged, lf_only, checked, records


# The group keys: a record's day or name to (order, label).
def iso_week(day):
    year, week, _ = day.isocalendar()
    return (year, week), "%04d-W%02d" % (year, week)


def tax_year(day, start):
    """A year that begins on another day is named by its first and last day;
    the years that run past the calendar's ends by their days in it."""
    year = day.year - (1 if (day.month, day.day) < start else 0)
    if start == (1, 1):
        return year, "%04d" % year
    first = datetime.date(year, *start) if year >= 1 else datetime.date.min
    last = datetime.date(year + 1, *start) - datetime.timedelta(days=1) if year < 9999 else datetime.date.max
    return year, "%s/%s" % (first.isoformat(), last.isoformat())


WEEKDAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
KEYS = {
    "day": lambda day, start: (day.toordinal(), day.isoformat()),
    "week": lambda day, start: iso_week(day),
    "weekday": lambda day, start: (day.isoweekday(), WEEKDAYS[day.weekday()]),
    "month": lambda day, start: ((day.year, day.month), "%04d-%02d" % (day.year, day.month)),
    "quarter": lambda day, start: ((day.year, (day.month - 1) // 3), "%04d-Q%d" % (day.year, (day.month + 2) // 3)),
    "year": tax_year,
}
PERIOD_KEYS = ("day", "week", "month", "quarter", "year")


def grouped_rows(selected, by, start, fill):
    """The group and subtotal rows of the selected records (day, name,
    business, non-business), in order: (kind, labels by key, figures). With
    --fill (the range of days), the periods of the date keys are listed day by
    day: every one of the range for a first key, every one of the first key's
    days for a second key, every one of the range for a second key after a
    name."""
    def key_of(key, day, name):
        if key == "name":
            return name.upper(), name.upper().decode("cp437")
        return KEYS[key](day, start)

    groups = {}
    for day, name, business, non_business in selected:
        parts = tuple(key_of(key, day, name) for key in by)
        groups.setdefault(tuple(p[0] for p in parts), ([p[1] for p in parts], Sums()))[1].add(
            day, business, non_business)
    firsts = {}
    if fill:
        days = [datetime.date.fromordinal(n) for n in range(fill[0].toordinal(), fill[1].toordinal() + 1)]
        periods = [key in PERIOD_KEYS for key in by]
        if len(by) == 1 or all(periods):
            for day in days:
                parts = tuple(KEYS[key](day, start) for key in by)
                groups.setdefault(tuple(p[0] for p in parts), ([p[1] for p in parts], Sums()))
        elif periods[0]:
            for day in days:
                firsts.setdefault(*KEYS[by[0]](day, start))
        else:
            for order, (labels, _) in list(groups.items()):
                for day in days:
                    second = KEYS[by[1]](day, start)
                    groups.setdefault((order[0], second[0]), ([labels[0], second[1]], Sums()))
    rows = []
    if len(by) == 1:
        return [("group", {by[0]: labels[0]}, sums.figures()) for _, (labels, sums) in sorted(groups.items())]
    for order, (labels, _) in groups.items():
        firsts.setdefault(order[0], labels[0])
    for first, label in sorted(firsts.items()):
        subtotal = Sums()
        for order, (labels, sums) in sorted(groups.items()):
            if order[0] != first:
                continue
            rows.append(("group", {by[0]: labels[0], by[1]: labels[1]}, sums.figures()))
            subtotal.merge(sums)
        rows.append(("subtotal", {by[0]: label, by[1]: ""}, subtotal.figures()))
    return rows


def statement_line(total, period):
    """The statement's last line, for a positive total: over the period
    asked for, an open end at the first or last record's day."""
    sum_ = total.business + total.non_business
    minutes = int(half_away(sum_, 0))
    share = half_away(total.business / sum_ * 100, 1)
    half = "more than half" if 2 * total.business > sum_ else "not more than half"
    return "business use %s %% of %d:%02d over %s to %s (%s)" % (
        share, minutes // 60, minutes % 60, (period[0] or total.first).isoformat(),
        (period[1] or total.last).isoformat(), half)


def windows_line(days, selected, total, period):
    """--windows' line over the period, its open ends closed by the first or
    the last selected record's day: the lowest and highest share of the runs
    of `days` days with use, the earliest of equal ones."""
    head = "windows of %d %s: " % (days, "day" if days == 1 else "days")
    first, last = period[0] or total.first, period[1] or total.last
    if first is None or last is None:
        return head + "no use in any"
    length = (last - first).days + 1
    if length < days:
        return head + "period has only %d days" % length
    use = {}
    for day, _name, business, non_business in selected:
        had = use.get(day.toordinal(), (0, 0))
        use[day.toordinal()] = (had[0] + business, had[1] + business + non_business)
    # Only runs that hold a day with a record can have use.
    first, last = first.toordinal(), last.toordinal()
    starts = sorted({max(first, min(day - k, last - days + 1)) for day in use for k in range(days)})
    lowest = highest = None
    for start in starts:
        run = [use.get(start + k, (0, 0)) for k in range(days)]
        business, sum_ = sum(r[0] for r in run), sum(r[1] for r in run)
        if sum_ <= 0:
            continue
        share = business / sum_
        if lowest is None or share < lowest[0]:
            lowest = (share, start)
        if highest is None or share > highest[0]:
            highest = (share, start)
    if lowest is None:
        return head + "no use in any"

    def extreme(found):
        return "%s %% (%s to %s)" % (half_away(found[0] * 100, 1), datetime.date.fromordinal(found[1]).isoformat(),
                                     datetime.date.fromordinal(found[1] + days - 1).isoformat())
    return head + "lowest %s, highest %s" % (extreme(lowest), extreme(highest))


def period_end(rng, year_start):
    """A period of a dated form and its days, as tmreport(1) describes it:
    (text, first day, last day)."""
    day = datetime.date
    kind = rng.randrange(6)
    if kind == 0:
        year = rng.choice([2022, 2023, 2024])
        first = day(year, *year_start)
        return "%04d" % year, first, day(year + 1, *year_start) - datetime.timedelta(days=1)
    if kind == 1:
        year, month = rng.choice([(2023, 12), (2024, 1), (2024, 2), (2024, 3)])
        following = day(year + month // 12, month % 12 + 1, 1)
        return "%04d-%02d" % (year, month), day(year, month, 1), following - datetime.timedelta(days=1)
    if kind == 2:
        year, quarter = rng.choice([(2023, 4), (2024, 1), (2024, 2)])
        first = day(year, 3 * quarter - 2, 1)
        following = day(year + quarter // 4, (3 * quarter) % 12 + 1, 1)
        return "%04d-%s%d" % (year, spelling.choice("Qq"), quarter), first, following - datetime.timedelta(days=1)
    if kind == 3:
        year, week = rng.choice([(2023, 52), (2024, 1), (2024, 8), (2024, 9), (2024, 10)])
        monday = day.fromisocalendar(year, week, 1)
        return "%04d-%s%02d" % (year, spelling.choice("Ww"), week), monday, monday + datetime.timedelta(days=6)
    one = day(2024, 2, 27) + datetime.timedelta(days=rng.randrange(-60, 5))
    text = one.strftime("%Y-%m-%d") if kind == 4 else one.strftime("%m-%d-%Y")
    return text, one, one


def random_period(rng):
    """Arguments that select a period, the year start among them, and its
    (first, last) days; None for a span that ends before it begins."""
    year_start = rng.choice([(1, 1), (7, 1), (2, 28), (3, 1)])
    args = ["--year-start", "%02d-%02d" % year_start]
    text, first, last = period_end(rng, year_start)
    shape = rng.randrange(4)
    if shape == 1:
        text, last = text + "..", None
    elif shape == 2:
        text, first = ".." + text, None
    elif shape == 3:
        end, _, end_last = period_end(rng, year_start)
        if end_last < first:
            return None  # refused: it ends before it begins
        text, last = text + ".." + end, end_last
    option = rng.choice(["--period", "-p"])
    return args + [option, text], (first, last)


WORDS = ("today", "yesterday", "this-week", "last-week", "this-month", "last-month", "this-quarter",
         "last-quarter", "this-year", "last-year")
BEFORE, AFTER = "begins before 0001-01-01", "ends after 9999-12-31"
ONE_DAY = datetime.timedelta(days=1)


def within(make, beyond):
    """A day, or the refusal of one past the calendar's end: Python's dates
    run over the same years 0001 to 9999."""
    try:
        return make()
    except (ValueError, OverflowError):
        return beyond


def year_days(year, start):
    """A year beginning on `start`: to the day before that date a year later."""
    first = within(lambda: datetime.date(year, *start), BEFORE)
    if start == (1, 1):
        return first, within(lambda: datetime.date(year, 12, 31), AFTER)
    return first, within(lambda: datetime.date(year + 1, *start) - ONE_DAY, AFTER)


def word_days(word, today, start):
    """The days of a word about today (first, last), an end past the
    calendar's being its refusal."""
    if word in ("today", "yesterday"):
        day = today - (ONE_DAY if word == "yesterday" else datetime.timedelta(0))
        return day, day
    which, unit = word.split("-")
    back = 1 if which == "last" else 0
    if unit == "week":
        monday = within(lambda: today - datetime.timedelta(days=today.weekday() + 7 * back), BEFORE)
        return monday, within(lambda: monday + datetime.timedelta(days=6), AFTER)
    if unit in ("month", "quarter"):
        months = 1 if unit == "month" else 3
        index = today.year * 12 + (today.month - 1) // months * months - months * back
        after = index + months
        return (within(lambda: datetime.date(index // 12, index % 12 + 1, 1), BEFORE),
                within(lambda: datetime.date(after // 12, after % 12 + 1, 1) - ONE_DAY, AFTER))
    return year_days(today.year - (1 if (today.month, today.day) < start else 0) - back, start)


def slips(a, b):
    """The letters left out, put in, changed or swapped with the next that
    make b of a (each letter swapped once)."""
    d = [[i + j if i * j == 0 else 0 for j in range(len(b) + 1)] for i in range(len(a) + 1)]
    for i in range(1, len(a) + 1):
        for j in range(1, len(b) + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1]))
            if i > 1 and j > 1 and a[i - 1] == b[j - 2] and a[i - 2] == b[j - 1]:
                d[i][j] = min(d[i][j], d[i - 2][j - 2] + 1)
    return d[len(a)][len(b)]


def spelled(word):
    """A word as people type it: each letter in either case, its hyphen a
    blank now and then."""
    return "".join(c.upper() if spelling.randrange(3) == 0 else c for c in word).replace(
        "-", spelling.choice("- "))


def edge_period():
    """A period at the calendar's ends, a word about today as typed, or a
    slip from a word: (arguments, (first, last) or the refusal, the word
    meant for a slip, whether it needs today)."""
    start = spelling.choice([(1, 1), (7, 1), (12, 31), (1, 2)])
    args = ["--year-start", "%02d-%02d" % start]
    kind = spelling.randrange(7)
    if kind == 0:
        option = spelling.choice(["--period", "--year"])
        days = year_days(9999, start)
        name = "period" if option == "--period" else "year"
        return args + [option, "9999"], days, name + " '9999'", False
    if kind == 1:
        week = spelling.choice([51, 52])
        monday = datetime.date.fromisocalendar(9999, week, 1)
        text = "9999-%s%d" % (spelling.choice("Ww"), week)
        return args + ["-p", text], (monday, within(lambda: monday + 6 * ONE_DAY, AFTER)), "period '%s'" % text, False
    if kind in (2, 3):
        year = 9999 if kind == 2 else 1
        first, last = year_days(year, start)
        if spelling.randrange(2):
            return args + ["-p", "%04d.." % year], (first, None) if isinstance(last, datetime.date) else (
                first, last), "period '%04d'" % year, False
        return args + ["-p", "..%04d" % year], (None, last) if isinstance(first, datetime.date) else (
            first, last), "period '%04d'" % year, False
    word = spelling.choice(WORDS)
    if kind in (4, 5):
        text = spelled(word)
        return args + ["--period=" + text], word, "period '%s'" % text, True
    text = list(spelled(word))
    for _ in range(spelling.randrange(1, 4)):
        at = spelling.randrange(len(text) + 1)
        edit = spelling.randrange(4)
        letter = spelling.choice("abcdefghijklmnopqrstuvwxyz- ")
        if edit == 0:
            text.insert(at, letter)
        elif edit == 1 and at < len(text):
            del text[at]
        elif edit == 2 and at < len(text):
            text[at] = letter
        elif at + 1 < len(text):
            text[at], text[at + 1] = text[at + 1], text[at]
    text = "".join(text)
    form = text.lower().replace(" ", "-")
    if form in WORDS:
        return args + ["--period=" + text], form, "period '%s'" % text, True
    nearest = min(WORDS, key=lambda w: (slips(form, w), WORDS.index(w)))
    return args + ["--period=" + text], None, nearest if slips(form, nearest) <= 2 else "", False


# --- random logs ------------------------------------------------------------

# The number forms the reader takes and those it does not: the programs'
# own, the reader's other forms, more digits than 10^-9 minute holds, and
# what is out of range.
BUSINESS = ["90", "0", "12.5", ".25", "60", "7.75", "-1", "12x", "", "1E", "1E+", "5e", "1e3", "&h10", "E5",
            "1 2", "1D-1", "+5", "1%", "007", "60.50", "1.0049999999", "221.1", "2.675", "0.0049999999",
            "8388609.000000001", "1234567", "12345678", ".E5", "&HFFFF", "&o17", "&H10000", "E39", "1%E5", "&",
            "&H", ".", "1E-60", "-0", "-.0000000001", "1E15", "1.0000001E15"]
NON_BUSINESS = ["0", "30", "-.5", "7.25", "0.125", "-", "-30", "-90.5", "-600", "&HFFE2", "-1e1", "-0",
                "-.0000000001", "5d", "E"]


def random_log(rng):
    days = ["02-27-2024", "02-28-2024", "02-29-2024", "03-01-2024", "12-31-2023", "02-30-2024"]
    # Now and then a log at the ends of the years a log holds.
    if rng.randrange(8) == 0:
        days += ["01-01-0000", "12-31-0000", "01-01-0001", "12-30-9999", "12-31-9999"]
    names = [b"JS", b"js", b"Js", b"A,B", b"a,b", b"ANNA", b"Anna", b"", b"\x8eB", b"\x84b", b"\x84B"]
    lines = []
    for _ in range(rng.randrange(0, 30)):
        start = rng.choice(["09:00", "09:30", "10:15", "23:50", "24:00", "00:00", "24:01", "9:00"])
        business = rng.choice(BUSINESS[:9] * 4 + BUSINESS)
        non_business = rng.choice(NON_BUSINESS[:6] * 3 + NON_BUSINESS)
        comments = rng.choice([b"", b"c, d", b"LATE", b"x" * rng.choice([400, 470, 480, 600])])
        line = b'"%s","START= %s","%s","LEDGER","%s",%s,%s' % (
            rng.choice(days).encode(), start.encode(), rng.choice(names), comments, business.encode(),
            non_business.encode())
        kind = rng.randrange(14)
        if kind == 0:
            line = b"broken"
        elif kind == 1:
            line = b""
        elif kind == 2:
            line = line.replace(b",", b"\r", 1)
        elif kind == 3:
            line = line.replace(b"LEDGER", b'LED"GER')
        ending = rng.choice([b"\r\n"] * 6 + [b"\n"] * 3 + [b"\r\r\n"])
        lines.append(line + ending)
    data = b"".join(lines)
    if lines and rng.randrange(6) == 0:
        data = data.rstrip(b"\r\n")  # the last line without its end
    shape = rng.randrange(4)
    if shape == 0:
        return data  # no mark, as an editor saves it
    if shape == 1 and lines:
        cut = rng.randrange(len(data) + 1)
        return data[:cut] + b"\x1a" + data[cut:]
    return ts.marked_log(data)


# --- the comparison ---------------------------------------------------------

def compare(work, case, rng):
    files = []
    for i in range(rng.choice([1, 1, 2, 3])):
        name = "L%d.DTA" % i
        data = random_log(rng)
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        files.append((name, data))
    # One log now and then through a pipe, as standard input.
    piped = None
    if len(files) == 1 and rng.randrange(4) == 0:
        piped = files[0][1]
        files = [("-", piped)]
    selection, period = (random_period(rng) if rng.randrange(2) else None) or ([], (None, None))
    groups, file_rows, total, damaged, lf_only, checked, records = model(files, period)
    names = [name for name, _ in files]
    threads = rng.choice(["1", "4", "13"])
    what = "case %d (%s, %s threads %s)" % (case, " ".join(names), threads, " ".join(selection))
    result = subprocess.run([tmreport, "--threads", threads, "--by", "name", "--format", "csv"] + selection + names,
                            cwd=work, input=piped or b"", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=ts.NO_LEAK_CHECK_ENV, timeout=120)
    refused = [name for name, sums, _ in file_rows if sums is None]
    if result.returncode != (1 if refused else 0):
        failures.append("%s: status %d, %r" % (what, result.returncode, result.stderr[-300:]))
        return
    stderr = result.stderr.decode("utf-8").splitlines()
    got_refused = [line for line in stderr if line.startswith("tmreport: ")]
    want_refused = ["tmreport: %s: not a usage log (no line is a record)" % name for name in refused]
    if got_refused != want_refused:
        failures.append("%s: refused files\n  got  %r\n  want %r" % (what, got_refused, want_refused))
    if len(refused) == len(files):
        if result.stdout:
            failures.append("%s: output of files all refused: %r" % (what, result.stdout[:200]))
        return
    rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
    got_groups = [(row["name"], {k: row[k] for k in Sums().figures()}) for row in rows if row["row"] == "group"]
    want_groups = [(user.decode("cp437"), sums.figures()) for user, sums in sorted(groups.items())]
    if got_groups != want_groups:
        failures.append("%s: groups\n  got  %r\n  want %r" % (what, got_groups, want_groups))
    got_files = [(row["file"], {k: row[k] for k in Sums().figures()}, row["damaged_lines"], row["error"])
                 for row in rows if row["row"] == "file"]
    want_files = [(name, sums.figures(), str(count), "") if sums else
                  (name, {k: "" for k in Sums().figures()}, "", "not a usage log (no line is a record)")
                  for name, sums, count in file_rows]
    if got_files != want_files:
        failures.append("%s: file rows\n  got  %r\n  want %r" % (what, got_files, want_files))
    got_total = [({k: row[k] for k in Sums().figures()}, row["damaged_lines"]) for row in rows if row["row"] == "total"]
    want_total = [(total.figures(), str(len(damaged)))]
    if got_total != want_total:
        failures.append("%s: total\n  got  %r\n  want %r" % (what, got_total, want_total))
    got_damaged = [tuple(line.split(":")[:2]) for line in stderr if not line.startswith("tmreport: ")]
    want_damaged = [(name, str(number)) for name, number in damaged]
    if got_damaged != want_damaged:
        failures.append("%s: damaged lines\n  got  %r\n  want %r" % (what, got_damaged, want_damaged))
    # The text statement's own line, and --check's word on LF-only line ends.
    windows = rng.choice([0, 0, 1, 3, 30])
    shown = ["--windows", str(windows)] if windows else []
    text = subprocess.run([tmreport, "--threads", threads, "--check"] + shown + selection + names, cwd=work,
                          input=piped or b"",
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ts.NO_LEAK_CHECK_ENV,
                          timeout=120).stdout.decode("utf-8").splitlines()
    if total.records > 0 and total.business + total.non_business > 0:
        if not text or text[-1] != statement_line(total, period):
            failures.append("%s: statement line\n  got  %r\n  want %r" % (what, text[-1:],
                                                                           statement_line(total, period)))
    if windows:
        selected = [r for r in records if (period[0] is None or r[0] >= period[0]) and
                    (period[1] is None or r[0] <= period[1])]
        want = windows_line(windows, selected, total, period)
        got = [line for line in text if line.startswith("windows of ")]
        if got != [want]:
            failures.append("%s: windows\n  got  %r\n  want %r" % (what, got, want))
    got_lf = [line for line in text if line.endswith("with LF only")]
    want_lf = ["%s:%d: %d %s with LF only" % (name, first, count, "line ends" if count == 1 else "lines end")
               for name, first, count in lf_only]
    if got_lf != want_lf:
        failures.append("%s: LF-only lines\n  got  %r\n  want %r" % (what, got_lf, want_lf))
    # The anomalies of the records, in file and line order (the order of a
    # line's own anomalies is not fixed).
    listed = re.compile(r"^(.*):(\d+): (.*)$")
    got_checked = []
    for line in text:
        match = listed.match(line)
        if match and match.group(1) in names and "end mark" not in line and not line.endswith("with LF only"):
            got_checked.append((names.index(match.group(1)), int(match.group(2)), line))
    want_checked = sorted(checked)
    if sorted(got_checked) != want_checked or [g[:2] for g in got_checked] != [w[:2] for w in want_checked]:
        failures.append("%s: anomalies\n  got  %r\n  want %r" % (what, got_checked, want_checked))
    after_mark = any("end mark" in line for line in text)
    if not checked and not lf_only and not after_mark and "no anomalies" not in text:
        failures.append("%s: no 'no anomalies' line: %r" % (what, text[:3]))
    # The statement counts by kind what --check lists: the records' anomalies
    # as the model finds them, the LF-only lines, and the logs' ends as
    # listed (the model does not read past the mark).
    want = anomalies_line([line for _, _, line in checked], sum(count for _, _, count in lf_only),
                          sum("data after the end mark" in line for line in text),
                          sum("unfinished append" in line for line in text))
    got = [line for line in text if line.startswith("anomalies: ")]
    if got != [want]:
        failures.append("%s: anomalies counted\n  got  %r\n  want %r" % (what, got, want))
    compare_grouped(work, names, piped, records, threads, what, rng, 1 if refused else 0)


def compare_grouped(work, names, piped, records, threads, what, rng, status):
    """One or two keys, a selected period or not, --fill or not."""
    by = rng.choice([["month"], ["day"], ["week"], ["quarter"], ["year"], ["weekday"], ["name"]])
    if rng.randrange(3) > 0:
        by.append(rng.choice([key for key in ("day", "week", "month", "quarter", "year", "weekday", "name")
                              if key != by[0]]))
    start = rng.choice([(1, 1), (1, 1), (2, 2), (7, 1)])
    args = ["--threads", threads, "--by", ",".join(by), "--format", "csv", "--year-start", "%02d-%02d" % start]
    first = last = None
    if rng.randrange(2):
        first = datetime.date(2023, 12, 1) + datetime.timedelta(days=rng.randrange(100))
        args += ["--from", first.isoformat()]
    if rng.randrange(2):
        last = (first or datetime.date(2023, 12, 1)) + datetime.timedelta(days=rng.randrange(100))
        args += ["--to", last.isoformat()]
    fill = rng.randrange(2) == 1
    selected = [r for r in records if (first is None or r[0] >= first) and (last is None or r[0] <= last)]
    days = [r[0] for r in selected]
    # The years' edges give ranges of millions of days, which --fill
    # refuses; such a range is compared without it.
    if days and ((last or max(days)) - (first or min(days))).days > 4000:
        fill = False
    if fill:
        args.append("--fill")
    what += " " + " ".join(args[2:])
    result = subprocess.run([tmreport] + args + names, cwd=work, input=piped or b"", stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=ts.NO_LEAK_CHECK_ENV, timeout=120)
    if fill and not any(key in PERIOD_KEYS for key in by):
        if result.returncode != 2 or result.stdout:
            failures.append("%s: --fill without a date key: status %d" % (what, result.returncode))
        return
    if result.returncode != status:
        failures.append("%s: status %d, %r" % (what, result.returncode, result.stderr[-300:]))
        return
    range_ = None
    if fill and (first or days) and (last or days):
        range_ = (first or min(days), last or max(days))
    want = grouped_rows(selected, by, start, range_)
    rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
    got = [(row["row"], {key: row[key] for key in by}, {k: row[k] for k in Sums().figures()}) for row in rows
           if row["row"] in ("group", "subtotal")]
    if got != want:
        failures.append("%s: grouped rows\n  got  %r\n  want %r" % (what, got, want))


EDGE_LOG = ('"03-01-0001","START= 09:00","JS","X","",60,0\r\n"06-30-9999","START= 09:00","JS","X","",30,0\r\n'
            '"12-31-9999","START= 09:00","JS","X","",10,20\r\n').encode("ascii")
EDGE_DAYS = [datetime.date(1, 3, 1), datetime.date(9999, 6, 30), datetime.date(9999, 12, 31)]
USAGE_END = "\nTry 'tmreport --help' for more information.\n"


def compare_edges(work, case):
    """A period at the calendar's ends, a word as typed or a slip, on a log
    with records on the calendar's first and last years; and that log by
    --by year."""
    path = os.path.join(work, "EDGES.DTA")
    with open(path, "wb") as f:
        f.write(EDGE_LOG)
    args, days, named, needs_today = edge_period()
    what = "case %d (%s)" % (case, " ".join(args))
    before = datetime.date.today()
    result = subprocess.run([tmreport] + args + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=ts.NO_LEAK_CHECK_ENV, timeout=120)
    if needs_today:
        if datetime.date.today() != before:
            return  # midnight passed during the run
        days = word_days(days, before, tuple(int(p) for p in args[1].split("-")))
    err = result.stderr.decode("utf-8")
    if days is None:
        text = args[-1][len("--period="):]
        head = "tmreport: invalid --period '%s' (want " % text
        tail = ("); did you mean '%s'?" % named if named else ")") + USAGE_END
        if result.returncode != 2 or not err.startswith(head) or not err.endswith(tail):
            failures.append("%s: status %d, %r; want %r...%r" % (what, result.returncode, err, head, tail))
        return
    refusal = next((end for end in days if isinstance(end, str)), None)
    if refusal:
        want = "tmreport: %s %s%s" % (named, refusal, USAGE_END)
        if result.returncode != 2 or err != want:
            failures.append("%s: status %d, %r; want %r" % (what, result.returncode, err, want))
        return
    selected = [d for d in EDGE_DAYS if (days[0] is None or d >= days[0]) and (days[1] is None or d <= days[1])]
    first = (days[0] or (min(selected) if selected else None))
    last = (days[1] or (max(selected) if selected else None))
    if selected:
        over = "over %s to %s " % (first.isoformat(), last.isoformat())
    elif first and last:
        over = "no use recorded from %s to %s" % (first.isoformat(), last.isoformat())
    elif first or last:
        over = "no use recorded " + ("from %s on" % first.isoformat() if first else "up to %s" % last.isoformat())
    else:
        over = "no use recorded"
    lines = result.stdout.decode("utf-8").splitlines()
    if result.returncode != 0 or not lines or over not in lines[-1]:
        failures.append("%s: status %d, %r; want %r" % (what, result.returncode, (lines or [err])[-1:], over))
    start = spelling.choice([(1, 1), (7, 1), (12, 31), (1, 2)])
    result = subprocess.run([tmreport, "--by", "year", "--year-start", "%02d-%02d" % start, "--format", "csv", path],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ts.NO_LEAK_CHECK_ENV, timeout=120)
    rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
    got = [row["year"] for row in rows if row["row"] == "group"]
    want = [label for _, label in sorted({tax_year(day, start) for day in EDGE_DAYS})]
    if got != want:
        failures.append("case %d --by year --year-start %02d-%02d: years %r, want %r" % (case, *start, got, want))


rng = random.Random(options.seed)
cases = 0
with tempfile.TemporaryDirectory() as work:
    # Each case draws on the stream after the cases before it, so case N is
    # found again only by running the N before it with the same seed.
    while cases < options.cases and len(failures) < 5:
        compare(work, cases, rng)
        compare_edges(work, cases)
        cases += 1
sys.exit(ts.finish(failures, f"tmreport agrees with its manual pages on {cases} random logs (seed {options.seed})"))
