#!/usr/bin/python3
"""tmlog is killed (SIGKILL) at each system call of its final append and
close, in turn, on usage logs of several shapes; then one more run appends.
A reader that stops at the first end-of-file mark must then see every
earlier record unchanged, the killed run's record whole or not at all, the
next run's record, and nothing after the last line end. The calls of a run
are in the order that makes the record durable: an fsync after the last
write and before the close, and after a create an fsync of the directory.

    crash_points.py TMLOG"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()

PRGTIM, TMSTRT = "PRGTIM.DTA", "TMSTRT.DTA"
NEXT_KEYS = b"kk\rledger\r\r\r\r"
NEXT = ts.RECORD.replace(b'"JS"', b'"KK"')


def record(day, comment):
    return ts.record(b"03-%02d-1988" % day, b"08:00", b"AB", b"EDITOR", comment, b"60", b"0")


def logs():
    """Usage logs of several shapes: missing, one block, a record that will
    cross into a new block, several blocks, a record that will cross a 512-byte
    sector, a dead run's tail to cut off, an editor's file without a mark, and
    what people leave: a last line without its line end (with a mark, and
    without one at 511 bytes, where the record crosses a sector), zero bytes
    after the last line, a log of zero bytes only."""
    several = b"".join(record(d, b"c" * 20) for d in range(10, 15))
    to_sector = b"".join(record(d, b"s" * 51) for d in range(10, 15))[:494 - 2] + b"\r\n"  # mark at 494
    dead_tail = ts.marked_log(record(10, b"d" * 62)) + ts.marked_log(b"x" * 40 + b'",60,0\r\n')
    edited = b"".join(record(d, b"") for d in range(1, 10))
    edited += record(10, b"e" * (513 - len(edited) - len(record(10, b""))))[:-2]
    assert len(edited) == 511 and not edited.endswith(b"\n")
    return {
        "missing": None,
        "one block": ts.marked_log(record(10, b"")),
        "crossing a block": ts.marked_log(record(10, b"x" * 60), b"z"),
        "several blocks": ts.marked_log(several),
        "crossing a sector": ts.marked_log(to_sector),
        "a dead tail": dead_tail,
        "no mark, crossing a sector": to_sector,
        "no final line end, then a mark": ts.marked_log(record(10, b"")[:-2]),
        "511 bytes, no final line end and no mark": edited,
        "zero bytes after the last line, no mark": record(10, b"") + b"\0" * 300,
        "71 blocks of zero bytes": b"\0" * 71 * 128,
    }


def order_problems(calls, created):
    """What is out of order among the calls on the log's descriptor."""
    fds = [line.rsplit(" = ", 1)[1].split()[0] for syscall, line in calls
           if syscall == "openat" and PRGTIM in line and " = " in line]
    fd = fds[-1]
    on_log = [(i, syscall) for i, (syscall, line) in enumerate(calls) if line.startswith(syscall + "(" + fd + ",")
              or line.startswith(syscall + "(" + fd + ")")]
    last_write = max(i for i, syscall in on_log if syscall == "pwrite64")
    close = max(i for i, syscall in on_log if syscall == "close")
    problems = []
    if not any(last_write < i < close for i, syscall in on_log if syscall == "fsync"):
        problems.append("no fsync between the last write and the close")
    if created:
        create = next(i for i, (syscall, line) in enumerate(calls) if syscall == "openat" and "O_CREAT" in line)
        dirs = [line.rsplit(" = ", 1)[1].split()[0] for syscall, line in calls
                if syscall == "openat" and "O_DIRECTORY" in line and " = " in line]
        if not any(create < i < close and line.startswith("fsync(%s)" % d)
                   for i, (_, line) in enumerate(calls) for d in dirs):
            problems.append("no fsync of the directory after the create")
    return problems


def main():
    tmlog = os.path.realpath(sys.argv[1])
    failures, tried = [], 0
    for name, log in logs().items():
        files = {TMSTRT: ts.START_RECORD}
        if log is not None:
            files[PRGTIM] = log
        before = ts.records(log)
        # The calls of the append, from the log's opening on.
        directory = ts.fresh_dir(files)
        trace = os.path.join(directory, ".trace")
        ts.run_in_pty(ts.strace_argv(trace, [PRGTIM], directory) + ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
        calls = ts.traced_calls(trace)
        failures += ["%s: %s" % (name, p) for p in order_problems(calls, log is None)]
        ts.remove(directory)
        for index, (syscall, line) in enumerate(calls):
            occurrence = sum(1 for c in calls[: index + 1] if c[0] == syscall)
            directory = ts.fresh_dir(files)
            trace = os.path.join(directory, ".trace")
            argv = ts.strace_argv(trace, [PRGTIM], directory, "%s:signal=SIGKILL:when=%d" % (syscall, occurrence))
            killed = ts.run_in_pty(argv + ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
            if "(INJECTED)" not in open(trace, errors="replace").read() and "killed" not in open(trace).read():
                failures.append("%s: the kill at %s did not happen (%s)" % (name, line[:50], killed.ending()))
            after = ts.run_in_pty(ts.clock_env() + [tmlog], directory, NEXT_KEYS)
            seen = ts.records(ts.read(directory, PRGTIM))
            tried += 1
            record_line = ts.RECORD.rstrip(b"\r\n")
            if seen not in (before + [NEXT.rstrip(b"\r\n")], before + [record_line, NEXT.rstrip(b"\r\n")]):
                failures.append("%s: killed at %s, then one more run (%s): the log reads %r"
                                % (name, line[:50], after.ending(), seen))
            ts.remove(directory)
    return ts.finish(failures,
                     "%d crash points tried, each followed by one more run, %d failures" % (tried, len(failures)))


if __name__ == "__main__":
    sys.exit(main())
