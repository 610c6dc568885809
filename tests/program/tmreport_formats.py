#!/usr/bin/env python3
"""tmreport's CSV and JSON read back by Python's csv and json modules, field
by field; the real binary's exit statuses, its chart's width on a terminal,
and its today by the clock."""
import csv
import datetime
import fcntl
import io
import json
import os
import subprocess
import sys
import struct
import tempfile
import termios

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from timelog_support import (PLAIN_ENV, REPORT_LOCK_NOTICE, check, failures, finish, hold_lock,  # noqa: E402
                             marked_log, record, release, wait_for_notice)

tmreport = sys.argv[1]


lines = (record(b"01-01-2024", b"09:00", b"JS", b"LEDGER", b"", b"90", b"30")
         + record(b"01-31-2024", b"24:00", b"\x8eB", b"WP", b'a, b', b"60.5", b"-.5")
         + record(b"02-29-2024", b"23:30", b"JS", b"CAD", b"late", b"120", b"0")
         + b"damaged\r\n")
data = marked_log(lines)

with tempfile.TemporaryDirectory() as work:
    log = os.path.join(work, "PRGTIM.DTA")
    with open(log, "wb") as f:
        f.write(data)

    def run(*args, stdout=subprocess.PIPE):
        return subprocess.run([tmreport, *args], cwd=work, stdout=stdout, stderr=subprocess.PIPE, env=PLAIN_ENV)

    # Groups as CSV.
    result = run("--by", "month,name", "--format", "csv")
    check("csv status", result.returncode, 0)
    rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
    facts = {r["fact"]: r["value"] for r in rows if r["row"] == "about"}
    check("csv facts", (facts["title"], facts["covers"], facts["anomalies"], facts["statement"]),
          ("", "covers: all records", "anomalies: none",
           "business use 90.2 % of 5:00 over 2024-01-01 to 2024-02-29 (more than half)"))
    rows = [r for r in rows if r["row"] != "about"]
    check("csv rows", [(r["row"], r["month"], r["name"]) for r in rows],
          [("group", "2024-01", "JS"), ("subtotal", "2024-01", ""), ("group", "2024-02", "JS"),
           ("group", "2024-02", "\u00c4B"), ("subtotal", "2024-02", ""), ("file", "", ""), ("total", "", "")])
    check("csv b group", rows[3], {
        "row": "group", "file": "", "month": "2024-02", "name": "\u00c4B", "records": "1",
        "total_minutes": "60.00", "total_hours": "1.00", "business_minutes": "60.50", "business_hours": "1.01",
        "non_business_minutes": "-0.50", "non_business_hours": "-0.01", "business_share": "100.8",
        "first_day": "2024-02-01", "last_day": "2024-02-01", "damaged_lines": "", "error": "", "fact": "", "value": ""})
    check("csv february subtotal", rows[4], {
        "row": "subtotal", "file": "", "month": "2024-02", "name": "", "records": "2",
        "total_minutes": "180.00", "total_hours": "3.00", "business_minutes": "180.50", "business_hours": "3.01",
        "non_business_minutes": "-0.50", "non_business_hours": "-0.01", "business_share": "100.3",
        "first_day": "2024-02-01", "last_day": "2024-02-29", "damaged_lines": "", "error": "", "fact": "", "value": ""})
    check("csv file row", (rows[5]["file"], rows[5]["records"], rows[5]["damaged_lines"]), ("PRGTIM.DTA", "3", "1"))
    check("csv total", (rows[6]["total_minutes"], rows[6]["business_minutes"], rows[6]["business_share"]),
          ("300.00", "270.50", "90.2"))

    # Records as CSV: the quoted comma comes back as one field.
    result = run("--records", "--format", "csv")
    rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
    rows = [r for r in rows if r["row"] != "about"]
    fields = ("row", "file", "line", "start", "stop", "name", "program", "comments", "total_minutes",
              "business_minutes", "non_business_minutes")
    check("records row", tuple(rows[1][f] for f in fields),
          ("record", "PRGTIM.DTA", "2", "2024-02-01T00:00", "2024-02-01T01:00", "\u00c4B", "WP", "a, b", "60.00",
           "60.50", "-0.50"))
    check("records rows", [r["row"] for r in rows], ["record", "record", "record", "file", "total"])
    check("records total", (rows[4]["records"], rows[4]["damaged_lines"]), ("3", "1"))

    # Groups as JSON.
    result = run("--by", "name", "--format", "json", "--windows", "30")
    document = json.loads(result.stdout)
    check("json by", document["by"], ["name"])
    check("json names", [g["name"] for g in document["groups"]], ["JS", "\u00c4B"])
    js = document["groups"][0]
    check("json js", (js["records"], js["total_minutes"], js["total_hours"], js["business_minutes"],
                      js["business_share"], js["first_day"], js["last_day"]),
          (2, 240.0, 4.0, 210.0, 87.5, "2024-01-01", "2024-02-29"))
    check("json total", (document["total"]["records"], document["total"]["damaged_lines"],
                         document["total"]["non_business_minutes"]), (3, 1, 29.5))
    check("json period", document["period"], {"from": "2024-01-01", "to": "2024-02-29"})
    check("json statement", document["statement"],
          "business use 90.2 % of 5:00 over 2024-01-01 to 2024-02-29 (more than half)")
    check("json more than half", document["more_than_half"], True)
    check("json windows", (document["windows"]["days"], document["windows"]["period_days"],
                           document["windows"]["lowest"]["business_share"]), (30, 60, 75.0))

    # No use at all: the share is null.
    result = run("--format", "json", "--name", "nobody")
    check("json empty share", json.loads(result.stdout)["total"]["business_share"], None)

    # Records and anomalies as JSON: one document each.
    document = json.loads(run("--records", "--format", "json").stdout)
    check("json records", [(r["line"], r["comments"], r["stop"]) for r in document["records"]],
          [(1, "", "2024-01-01T11:00"), (2, "a, b", "2024-02-01T01:00"), (3, "late", "2024-03-01T01:30")])
    document = json.loads(run("--check", "--format", "json").stdout)
    check("json anomalies", document["anomalies"],
          [{"file": "PRGTIM.DTA", "line": 2, "anomaly": "negative non-business minutes"}])

    # The chart fits COLUMNS when it is a positive number, else the width of
    # the terminal: on a terminal of 150 columns, a COLUMNS of no positive
    # number is as none.
    def chart(columns):
        env = dict(PLAIN_ENV) if columns is None else dict(PLAIN_ENV, COLUMNS=columns)
        main, side = os.openpty()
        fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 150, 0, 0))
        shown = subprocess.Popen([tmreport], cwd=work, stdout=side, stderr=subprocess.DEVNULL, env=env)
        os.close(side)
        out = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:  # EIO once the run has closed its side
                break
            if not chunk:
                break
            out += chunk
        os.close(main)
        shown.wait(timeout=60)
        return out

    unset = chart(None)
    check("chart with COLUMNS=150", chart("150"), unset)
    for columns in ("", "wide", "0", "-5"):
        check("chart with COLUMNS=%r" % columns, chart(columns), unset)
    widest = max(map(len, unset.splitlines()))
    check("chart with COLUMNS=100 narrower", max(map(len, chart("100").splitlines())) < widest, True)

    # Exit statuses of the real binary.
    check("damaged line reported", run().stderr, b"PRGTIM.DTA:4: not 7 fields\n")
    check("strict", run("--strict").returncode, 1)
    check("usage", run("--year", "2024", "--from", "2024-01-01").returncode, 2)
    check("version", run("--version").stdout, b"tmreport 1.0.0\n")
    missing = run("nothing-here")
    check("missing file", (missing.returncode, missing.stderr),
          (1, b"tmreport: nothing-here: No such file or directory\n"))
    with open("/dev/full", "w") as full:
        check("full output", run(stdout=full).returncode, 1)
    piped = subprocess.run([tmreport, "-"], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check("standard input", piped.stdout.splitlines()[-1],
          b"business use 90.2 % of 5:00 over 2024-01-01 to 2024-02-29 (more than half)")

    # Today is the local date of the machine's clock in the zone TZ names,
    # here 14 hours ahead of UTC, so that for most of the day it is not UTC's
    # date. A run that spans local midnight is tried again.
    zone = datetime.timezone(datetime.timedelta(hours=14))
    for _ in range(3):
        today = datetime.datetime.now(zone).date()
        yesterday = today - datetime.timedelta(days=1)
        with open(os.path.join(work, "DATED.DTA"), "wb") as f:
            f.write(record(today.strftime("%m-%d-%Y").encode(), b"09:00", b"JS", b"LEDGER", b"", b"90", b"0")
                    + record(yesterday.strftime("%m-%d-%Y").encode(), b"09:00", b"JS", b"LEDGER", b"", b"0", b"30"))
        result = subprocess.run([tmreport, "-p", "today", "DATED.DTA"], cwd=work, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env={"PATH": os.environ.get("PATH", ""), "TZ": "ABC-14"})
        if datetime.datetime.now(zone).date() == today:
            break
    check("today by the clock", result.stdout.decode().splitlines()[-1:],
          ["business use 100.0 %% of 1:30 over %s to %s (more than half)" % (today, today)])

    # A log held under an exclusive lock, as an append holds it, is read only
    # once the lock is given back: the run comes to the lock and says that it
    # waits there, however slow the machine.
    with hold_lock(log) as held:
        waiting = subprocess.Popen([tmreport, log], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        err, _ = wait_for_notice(waiting, log, 120)
        check("says it waits for the lock", err, REPORT_LOCK_NOTICE % log.encode())
        check("waits for the lock", waiting.poll(), None)
        release(held)
        out, _ = waiting.communicate(timeout=30)
        check("reads after the lock", out.splitlines()[-1],
              b"business use 90.2 % of 5:00 over 2024-01-01 to 2024-02-29 (more than half)")

sys.exit(finish(failures, "tmreport formats"))
