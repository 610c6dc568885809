"""Every message tmreport prints for a table of faulty runs is described in
tmreport(1)'s DIAGNOSTICS: the usage errors, an unreadable file, each kind of
damaged line, the --check anomalies, a journal's corrections, a journal that
cannot be read or has a line out of place, and an unwritable standard output.
The files that cannot be read include a device and a directory.
Quoted values ('x') and the hint in parentheses after "want" are left out
of the comparison; the page names them by a placeholder.

Usage: diagnostics.py TMREPORT MAN_PAGE
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

tmreport, page = sys.argv[1], sys.argv[2]
rendered = subprocess.run(["man", "-l", page], env=dict(os.environ, MANWIDTH="1000"),
                          capture_output=True, text=True, check=True).stdout
section = re.search(r"^DIAGNOSTICS\n(.*?)^[A-Z]", rendered, re.S | re.M)
if not section:
    sys.exit("FAIL tmreport(1) has no DIAGNOSTICS")


def comparable(text):
    text = re.sub(r"'[^' ]*'", "''", text)
    return " ".join(text.split())


described = comparable(section.group(1))

GOOD = '"03-14-1988","START= 09:05","JS","LEDGER","",100,20\r\n'


def log(*lines, marked=True, after_block=""):
    """The lines, then the mark and its zero-filled block (or no mark at
    all), then the bytes after that block."""
    data = "".join(lines).encode("latin-1")
    return (ts.marked_log(data) if marked else data) + after_block.encode("latin-1")


CORRECTION = ("correction 1 of PRGTIM.DTA\ndate: 2027-01-04 10:12:03 +0100\nuser: js\n@@ -1 +1 @@\n-"
              + GOOD.replace(",20", ",30")[:-2] + "\n+" + GOOD[:-2] + "\nend of correction 1\n")

# Each run: arguments, the log's bytes (or None), where the messages appear,
# and the journal beside the log: its text, "dir" for a directory, or none.
runs = [
    (["--bogus"], None, "stderr"),
    (["--from"], None, "stderr"),
    (["--from", "x"], None, "stderr"),
    (["--to", "x"], None, "stderr"),
    (["--period", "x"], None, "stderr"),
    (["-p", "2026-02-30"], None, "stderr"),
    (["-p", "2027-W53"], None, "stderr"),
    (["-p", "2026-Q5"], None, "stderr"),
    (["-p", "2026-13"], None, "stderr"),
    (["-p", "0000"], None, "stderr"),
    (["-p", "2026-03..2026-01"], None, "stderr"),
    (["-p", "last-moth"], None, "stderr"),
    (["-p", "9999", "--year-start", "07-01"], None, "stderr"),
    (["--year", "9999", "--year-start", "07-01"], None, "stderr"),
    (["-p", "2026", "--to", "2026-01-01"], None, "stderr"),
    (["--year", "x"], None, "stderr"),
    (["--month", "x"], None, "stderr"),
    (["--year-start", "x"], None, "stderr"),
    (["--by", "x"], None, "stderr"),
    (["--format", "x"], None, "stderr"),
    (["--windows", "x"], None, "stderr"),
    (["--threads", "x"], None, "stderr"),
    (["--from", "2026-01-01", "--year", "2026"], None, "stderr"),
    (["--year", "2026", "--month", "2026-01"], None, "stderr"),
    (["--records", "--check"], None, "stderr"),
    (["--from", "2026-02-01", "--to", "2026-01-01"], None, "stderr"),
    (["--fill", "--by", "name"], None, "stderr"),
    (["--fill", "--records"], None, "stderr"),
    (["--fill", "--by", "day", "--from", "0001-01-01", "--to", "9999-12-31"], log(GOOD), "stderr"),
    (["no-such-log"], None, "stderr"),
    (["/dev/null"], None, "stderr"),
    (["."], None, "stderr"),
    ([], log('"03-14-1988","START= 09:05","' + "J" * 600 + '","LEDGER","",1,0\r\n',
             '"03-14-1988","START= 09:05","J\0S","LEDGER","",1,0\r\n',
             '"03-14-1988","START= 09:05","J\rS","LEDGER","",1,0\r\n',
             '"03-14-1988","START= 09:05","JS","LEDGER",1,0\r\n',
             '"03-14-1988","START= 09:05",JS,"LEDGER","",1,0\r\n',
             '"03-14-1988","START= 09:05","J"S","LEDGER","",1,0\r\n',
             '"02-30-1988","START= 09:05","JS","LEDGER","",1,0\r\n',
             '"03-14-1988","START= 9:05","JS","LEDGER","",1,0\r\n',
             '"03-14-1988","START= 09:05","JS","LEDGER","",x,0\r\n',
             '"03-14-1988","START= 09:05","JS","LEDGER","",1,x\r\n',
             '"03-14-1988","START= 09:05","JS","LEDGER","",1e300,0\r\n',
             '"03-14-1988","START= 09:05","JS","LEDGER","",-1,0\r\n',
             '"03-14-1988","START= 09:05","JS","LEDGER","",1,0',
             marked=False), "stderr"),
    (["--check"], log(GOOD, GOOD.replace(",20", ",-5"), GOOD.replace("03-14", "03-13"),
                      GOOD.replace("03-13", "03-14"), GOOD.replace("09:05", "10:00"),
                      after_block='"x'), "stdout"),
    (["--check"], log(GOOD, after_block="ab\r\ncd\r\n"), "stdout"),
    (["--check"], log(GOOD), "stdout", CORRECTION),
    ([], log(GOOD), "stderr", CORRECTION + "hello\n"),
    ([], log(GOOD), "stderr", "dir"),
]



def put_journal(work, journal):
    """The journal beside the log: its text, "dir" for a directory, or none."""
    path = os.path.join(work, "PRGTIM.JNL")
    if os.path.isdir(path):
        os.rmdir(path)
    elif os.path.exists(path):
        os.remove(path)
    if journal == "dir":
        os.mkdir(path)
    elif journal is not None:
        with open(path, "w") as f:
            f.write(journal)


failures = []
seen = 0
with tempfile.TemporaryDirectory() as work:
    for args, data, where, *journal in runs:
        if data is not None:
            with open(os.path.join(work, "PRGTIM.DTA"), "wb") as f:
                f.write(data)
        put_journal(work, journal[0] if journal else None)
        result = subprocess.run([tmreport] + args, cwd=work, capture_output=True, text=True,
                                encoding="latin-1", env=dict(os.environ, LC_ALL="C.UTF-8"))
        lines = (result.stderr if where == "stderr" else result.stdout).splitlines()
        if where == "stdout":
            lines = [line for line in lines if line.startswith("PRGTIM.DTA:")]
        if not lines:
            failures.append(f"tmreport {' '.join(args)}: no message")
        for line in lines:
            if line.startswith("Try 'tmreport --help'"):
                continue
            message = re.sub(r"^(tmreport: )?([^ ]*:[0-9]+: )?", "", line)
            message = re.sub(r"^(no-such-log|/dev/null|\.|PRGTIM\.DTA|PRGTIM\.JNL): ", "", message)
            message = re.sub(r"^[0-9]+ corrections? in PRGTIM\.JNL, the last on [-0-9]+ [0-9:]+ by [^ ]+$",
                             "N corrections in JOURNAL, the last on DATE by USER", message)
            message = re.sub(r"correction [0-9]+$", "correction N", message)
            # A suggested word follows the hint: each is looked for by itself.
            message, _, suggestion = message.partition("; did you mean ")
            if suggestion and comparable("; did you mean " + suggestion) not in described:
                failures.append(f"tmreport {' '.join(args)}: 'did you mean {suggestion}' is not in DIAGNOSTICS")
            message = re.sub(r" \(want .*\)$", "", message)
            message = re.sub(r" at byte [0-9]+ ", " at byte N ", message)
            seen += 1
            if comparable(message) not in described:
                failures.append(f"tmreport {' '.join(args)}: '{message}' is not in DIAGNOSTICS")
    put_journal(work, None)
    with open(os.path.join(work, "PRGTIM.DTA"), "wb") as f:
        f.write(log(GOOD))
    with open("/dev/full", "w") as full:
        result = subprocess.run([tmreport], cwd=work, stdout=full, stderr=subprocess.PIPE, text=True)
    message = result.stderr.strip().split(": ")[1] if ": " in result.stderr else result.stderr
    seen += 1
    if result.returncode != 1 or comparable(message) not in described:
        failures.append(f"an unwritable standard output: status {result.returncode}, '{result.stderr.strip()}'")

sys.exit(ts.finish(failures, f"each of tmreport's messages in DIAGNOSTICS ({seen} seen)"))
