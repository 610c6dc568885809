#!/usr/bin/python3
"""The real tmlog and tmreport on logs that a person or another program
touched: a last line without its line end (with and without a mark), lines
added after the mark with printf or echo, zero bytes after the data or
nothing else (also a 4 GB sparse file), and a failed run on a log followed by
zero bytes. tmlog appends where every reader then sees every earlier record
and the new one, or refuses with the byte of the hidden data and leaves the
log as it is; tmreport reads the log the same way from the file and from a
pipe, and --check names hidden data by the same byte.

    hand_made.py TMLOG TMREPORT"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()

PRGTIM, TMSTRT = "PRGTIM.DTA", "TMSTRT.DTA"
NEW = ts.RECORD.rstrip(b"\r\n")


def line(day, comment=b""):
    return ts.record(b"01-%02d-1988" % day, b"09:00", b"JS", b"LEDGER", comment, b"30", b"15")


def report(tmreport, directory, args, data=None):
    """tmreport's status, standard output and standard error, reading the
    log by its name or, with `data`, from a pipe."""
    if data is not None:
        args = args + ["-"]
    result = subprocess.run([tmreport] + args, cwd=directory, input=data, capture_output=True, timeout=60,
                            env=dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC"))
    return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")


def records_listed(tmreport, directory, data=None):
    """The records tmreport lists (name, program, comments) and its damaged lines."""
    status, out, err = report(tmreport, directory, ["--records", "--format", "csv"], data)
    rows = [row.split(",") for row in out.splitlines() if row.startswith("record,")]
    return status, len(rows), err


def appends(tmlog, tmreport, name, log, failures):
    """One tmlog run on `log` appends; every reader sees the old records and
    the new one, by file and by pipe, with no damaged line."""
    before = ts.records(log)
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD, PRGTIM: log})
    try:
        # Before the append the readers agree with it: zero bytes are no line.
        data = log.split(b"\x1a", 1)[0].rstrip(b"\0")
        ended = data.endswith(b"\n") or not data
        for piped in (None, log):
            status, count, err = records_listed(tmreport, directory, piped)
            want_err = "" if ended else "%s:%d: last line has no line end\n" % ("-" if piped else PRGTIM, len(before))
            if (status, count, err) != (0, len(before) - (not ended), want_err):
                failures.append("%s: tmreport before the append%s: status %s, %d records, %r" %
                                (name, " from a pipe" if piped else "", status, count, err))
        run = ts.run_in_pty(ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
        after = ts.read(directory, PRGTIM)
        if run.status != 0:
            failures.append("%s: tmlog ended with %s" % (name, run.ending()))
            return
        if ts.records(after) != before + [NEW]:
            failures.append("%s: the log reads %r" % (name, ts.records(after)[-3:]))
        for data in (None, after):
            status, count, err = records_listed(tmreport, directory, data)
            if (status, count, err) != (0, len(before) + 1, ""):
                failures.append("%s: tmreport%s: status %s, %d records, %r" %
                                (name, " from a pipe" if data else "", status, count, err))
        # The first line below the statement's head, which ends at a blank line.
        checked = [report(tmreport, directory, ["--check"], data)[1].split("\n\n", 1)[1].splitlines()[0]
                   for data in (None, after)]
        if checked != ["no anomalies", "no anomalies"]:
            failures.append("%s: --check after the append: %r" % (name, checked))
    finally:
        ts.remove(directory)


def refused(tmlog, tmreport, name, log, byte, failures):
    """tmlog refuses, naming the byte, and leaves the log as it is; --check
    names the same byte from the file and from a pipe."""
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD, PRGTIM: log})
    try:
        run = ts.run_in_pty(ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
        want = b"tmlog: PRGTIM.DTA: data after the end mark at byte %d (run tmreport --check)" % byte
        if run.status != 1 or want not in run.output:
            failures.append("%s: tmlog %s, wanted status 1 and %r" % (name, run.ending(), want))
        if ts.read(directory, PRGTIM) != log:
            failures.append("%s: the refused log was changed" % name)
        for data, file in ((None, PRGTIM), (log, "-")):
            out = report(tmreport, directory, ["--check"], data)[1]
            listed = "%s:2: data after the end mark's block at byte %d (possibly hidden records)" % (file, byte)
            if listed not in out.splitlines():
                failures.append("%s: --check of %s lists %r" % (name, file, out.splitlines()[:2]))
    finally:
        ts.remove(directory)


def main():
    tmlog, tmreport = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    failures = []
    one = line(3, b"NO EOL")
    nine = b"".join(line(day) for day in range(1, 10))
    tenth = line(10, b"NO EOL")
    appends(tmlog, tmreport, "a mark right after a line without its line end", one[:-2] + b"\x1a", failures)
    appends(tmlog, tmreport, "no mark and no final line end", nine + tenth[:-2], failures)
    appends(tmlog, tmreport, "zero bytes after the last line, no mark", nine + b"\0" * 300, failures)
    appends(tmlog, tmreport, "zero bytes after a line without its line end", nine + tenth[:-2] + b"\0" * 300, failures)
    appends(tmlog, tmreport, "128 zero bytes", b"\0" * 128, failures)
    appends(tmlog, tmreport, "zero bytes before the mark", ts.marked_log(nine + b"\0" * 20), failures)
    appends(tmlog, tmreport, "71 blocks of zero bytes", b"\0" * 71 * 128, failures)

    hand = line(5, b"HAND")
    refused(tmlog, tmreport, "a record added with printf", ts.marked_log(one) + hand, 128, failures)
    refused(tmlog, tmreport, "a note added with echo", ts.marked_log(one) + b"note\n", 128, failures)
    refused(tmlog, tmreport, "600 bytes of binary", ts.marked_log(one) + bytes(range(256)) * 2 + bytes(88), 129,
            failures)
    refused(tmlog, tmreport, "a record and a mark added, padded to a block",
            ts.marked_log(one) + ts.marked_log(hand), 128, failures)

    # A log of zero bytes only, 4 GB of them in a sparse file: empty, and
    # not read through.
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD})
    try:
        with open(os.path.join(directory, PRGTIM), "wb") as sparse:
            sparse.truncate(4 << 30)
        status, count, err = records_listed(tmreport, directory)
        if (status, count, err) != (0, 0, ""):
            failures.append("a 4 GB sparse log: tmreport status %s, %d records, %r" % (status, count, err))
        # Its holes are skipped, not read.
        trace = os.path.join(directory, ".trace")
        subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=pread64,read", tmreport, PRGTIM],
                       cwd=directory, capture_output=True, timeout=120)
        read = sum(int(line.rsplit("= ", 1)[1].split()[0]) for line in open(trace)
                   if line.rstrip()[-1:].isdigit() and "= " in line)
        if read > 1 << 20:
            failures.append("a 4 GB sparse log: tmreport read %d bytes of it" % read)
        try:
            run = ts.run_in_pty(ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS, timeout=30)
            if run.status != 0 or ts.read(directory, PRGTIM) != ts.marked_log(ts.RECORD):
                failures.append("a 4 GB sparse log: tmlog %s" % run.ending())
        except AssertionError as timeout:
            failures.append("a 4 GB sparse log: %s" % str(timeout)[:40])
    finally:
        ts.remove(directory)

    # A log, then a hole, then zero bytes written out, the last 64 KB of them
    # among them: the data end where the log's do.
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD})
    try:
        with open(os.path.join(directory, PRGTIM), "wb") as sparse:
            sparse.write(ts.marked_log(nine))
            sparse.seek(1 << 20)
            sparse.write(b"\0" * (200 << 10))
        run = ts.run_in_pty(ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
        if run.status != 0 or ts.read(directory, PRGTIM) != ts.marked_log(nine + ts.RECORD):
            failures.append("a log, a hole and written zero bytes: tmlog %s" % run.ending())
    finally:
        ts.remove(directory)

    # A failed append on a log followed by zero bytes gives the log back
    # whole, its length and the zero bytes too.
    log = ts.marked_log(one) + b"\0" * 384
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD, PRGTIM: log})
    try:
        trace = os.path.join(directory, ".trace")
        argv = ts.strace_argv(trace, [PRGTIM], directory, "pwrite64:error=EIO:when=1")
        run = ts.run_in_pty(argv + ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
        if run.status != 1 or ts.read(directory, PRGTIM) != log:
            failures.append("a failed append after zero blocks: %s, the log %d bytes"
                            % (run.ending(), len(ts.read(directory, PRGTIM) or b"")))
    finally:
        ts.remove(directory)
    return ts.finish(failures, "hand-made logs: %d failures" % len(failures))


if __name__ == "__main__":
    sys.exit(main())
