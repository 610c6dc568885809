#!/usr/bin/env python3
"""tmreport's threads by the log's size: one thread for a log below 8 MB,
one per 8 MB above it, up to the cores; --threads N forces N; and one more
for each log read, which works out its digest. The threads are counted as
strace sees them made.

    tmreport_threads.py TMREPORT"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

tmreport = sys.argv[1]
failures = []
MB = 1 << 20
LINE = ts.record(b"03-14-1988", b"09:00", b"JS", b"LEDGER", b"CLIENT A", b"30", b"0")


def threads_made(work, *args):
    """The threads a run makes besides its first, and its statement."""
    trace = os.path.join(work, "trace.txt")
    result = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=clone,clone3", tmreport] + list(args),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ts.NO_LEAK_CHECK_ENV, timeout=300)
    if result.returncode != 0:
        failures.append("%r: status %d, %r" % (args, result.returncode, result.stderr))
    with open(trace) as lines:
        made = sum(1 for line in lines if "CLONE_THREAD" in line)
    return made, result.stdout


def log_of(path, size):
    with open(path, "wb") as f:
        f.write(ts.marked_log(LINE * (size // len(LINE))))
    return path


cores = os.cpu_count() or 1
with tempfile.TemporaryDirectory() as work:
    small = log_of(os.path.join(work, "SMALL.DTA"), 1000 * len(LINE))
    large = log_of(os.path.join(work, "LARGE.DTA"), 3 * 8 * MB + 1000)
    # The readers besides the first, and a digest's thread per log.
    cases = [
        ("a 1,000-record log", [small], 0 + 1),
        ("a 1,000-record log with --threads 4", ["--threads", "4", small], 3 + 1),
        ("a 24 MB log", [large], min(cores, 3) - 1 + 1),
        ("a 24 MB log with --threads 1", ["--threads", "1", large], 0 + 1),
        ("a small log, then a 24 MB one", [small, large], min(cores, 3) - 1 + 2),
    ]
    for what, args, want in cases:
        made, out = threads_made(work, *args)
        if made != want:
            failures.append("%s: %d threads made besides the first, want %d (%d cores)" % (what, made, want, cores))
    # The same statement whatever the threads.
    one = subprocess.run([tmreport, "--threads", "1", "--by", "day", small, large], stdout=subprocess.PIPE,
                         env=ts.NO_LEAK_CHECK_ENV, timeout=300).stdout
    default = subprocess.run([tmreport, "--by", "day", small, large], stdout=subprocess.PIPE, env=ts.NO_LEAK_CHECK_ENV,
                             timeout=300).stdout
    if one != default:
        failures.append("the statement differs with the default threads: %r %r" % (one, default))

sys.exit(ts.finish(failures, "tmreport's threads by the log's size"))
