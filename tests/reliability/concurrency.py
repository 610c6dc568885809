#!/usr/bin/python3
"""Runs that reach their append at the same moment all keep their records:
one run is frozen right after it has read the log's last block while others
start; then several runs at once. Two tmstart runs at once leave one whole
start-time record.

    concurrency.py TMSTART TMLOG"""
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()

PRGTIM, TMSTRT = "PRGTIM.DTA", "TMSTRT.DTA"
START_LINE = re.compile(rb'^"\d\d-\d\d-\d{4}","START= \d\d:\d\d",\d{1,4}\r\n\x1a\0*$')


def logger(tmlog, directory, name, extra=()):
    # Keys from a pipe are taken as they are: the capitals are typed.
    keys = name.encode() + b"\rLEDGER\r\r\r\r"
    process = subprocess.Popen(list(extra) + ts.clock_env() + [tmlog], cwd=directory, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process.stdin.write(keys)
    process.stdin.close()
    return process


def children(pid):
    found = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return [int(child) for child in found]


def stopped(pid):
    """Whether the process is stopped (its state in /proc: T, or t under a tracer)."""
    with open("/proc/%d/stat" % pid) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] in ("T", "t")


def names_in(log):
    """The names in the records a reader sees; a line that is not a whole
    record shows as it is."""
    fields = [line.split(b",") for line in ts.records(log)]
    return sorted(f[2].strip(b'"').decode() if len(f) == 7 else repr(b",".join(f)) for f in fields)


def main():
    tmstart, tmlog = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    failures = []
    runs = 0
    old = ts.marked_log(b'"03-10-1988","START= 08:00","OLD","EDITOR","",60,0\r\n')

    # One run frozen (SIGSTOP) right after it read the last block; two more start.
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD, PRGTIM: old})
    trace = os.path.join(directory, ".trace")
    frozen = logger(tmlog, directory, "AA", ts.strace_argv(trace, [PRGTIM], directory, "pread64:signal=SIGSTOP:when=1"))
    # The frozen run is the child of strace.
    ts.wait_for("the first run to start under strace", lambda: children(frozen.pid))
    frozen_run = children(frozen.pid)[0]
    ts.wait_for("the first run to stop right after it read the log", lambda: stopped(frozen_run))
    # Each of the others comes to the lock and is refused it (its flock calls
    # traced), however slow the machine: none may go past it while the
    # frozen run holds it.
    traces = [os.path.join(directory, ".trace-" + n) for n in ("BB", "CC")]
    others = [logger(tmlog, directory, n, ["strace", "-qq", "-o", t, "-e", "trace=flock"])
              for n, t in zip(("BB", "CC"), traces)]

    def refused(process, trace):
        if process.poll() is not None:
            return True
        with open(trace, errors="replace") as lines:
            return any(line.startswith("flock(") and "EAGAIN" in line for line in lines)

    try:
        ts.wait_for("the other runs to be refused the lock",
                   lambda: all(os.path.exists(t) and refused(p, t) for p, t in zip(others, traces)))
    except AssertionError as error:
        failures.append(str(error))
    if any(p.poll() is not None for p in others):
        failures.append("a run ended while another held the log (statuses %s)" % [p.poll() for p in others])
    os.kill(frozen_run, signal.SIGCONT)
    for process in [frozen] + others:
        process.wait(timeout=ts.DEADLINE)
    runs += 3
    log = ts.read(directory, PRGTIM)
    if names_in(log) != ["AA", "BB", "CC", "OLD"] or len(log) % 128 != 0:
        failures.append("after the frozen run: %r" % log)
    ts.remove(directory)

    # Eight at once, on a log that does not exist yet.
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD})
    group = [logger(tmlog, directory, "R%d" % i) for i in range(8)]
    for process in group:
        process.wait(timeout=ts.DEADLINE)
    runs += 8
    log = ts.read(directory, PRGTIM)
    if names_in(log) != ["R%d" % i for i in range(8)]:
        failures.append("eight at once: %r" % names_in(log))
    ts.remove(directory)

    # Two tmstart runs at once, many times over.
    for attempt in range(40):
        directory = ts.fresh_dir({TMSTRT: b"an old record"})
        pair = [subprocess.Popen(ts.clock_env("1988-03-14 09:05:00.003") + [tmstart], cwd=directory,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(2)]
        for process in pair:
            process.wait(timeout=ts.DEADLINE)
        record = ts.read(directory, TMSTRT)
        if record is None or len(record) != 128 or not START_LINE.match(record):
            failures.append("two tmstart runs left %r" % record)
        ts.remove(directory)
    return ts.finish(failures,
                     "%d concurrent tmlog runs, 40 pairs of tmstart runs, %d failures" % (runs, len(failures)))


if __name__ == "__main__":
    sys.exit(main())
