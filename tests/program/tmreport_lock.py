#!/usr/bin/env python3
"""tmreport takes a log's shared lock before its length: strace's order of
calls on the log's descriptor, and an append that grows the log while
tmreport waits for the lock, read whole; a log replaced while it waits is
read anew. A wait longer than a second says why on stderr, and Ctrl-C ends
it with status 130; after the wait Ctrl-C ends the run as it ends any
program.

    tmreport_lock.py TMREPORT"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

tmreport = sys.argv[1]
failures = []


def record(start, business, comments=b""):
    return ts.record(b"03-14-1988", start, b"JS", b"LEDGER", comments, b"%d" % business, b"0")


# A log of one block whose mark sits near its end, so that the next record
# runs past the block: read at the length it had before the append, that
# record would be a last line with no CR LF.
FIRST = record(b"09:00", 30)
LINES = FIRST + record(b"10:00", 30, b"x" * (127 - 2 * len(FIRST)))
assert len(LINES) == 127
LOG = ts.marked_log(LINES)
ADDED = record(b"12:00", 45)
GROWN = ts.marked_log(LINES + ADDED)
STATEMENT_BEFORE = b"business use 100.0 % of 1:00"
STATEMENT_AFTER = b"business use 100.0 % of 1:45"

SIZE_CALLS = {"fstat", "newfstatat", "statx", "lseek"}
FD_CALLS = SIZE_CALLS | {"flock", "read", "pread64", "close"}
CALL = re.compile(r"^(?:\[pid\s+)?(\d+)\]?\s+(\w+)\((.*)$")


def calls_on_log(trace, log):
    """The calls made on the log's descriptor between its open and its close,
    as (name, line)."""
    found = []
    fd = None
    with open(trace, errors="replace") as lines:
        for line in lines:
            match = CALL.match(line.rstrip())
            if not match:
                continue
            name, rest = match.group(2), match.group(3)
            if fd is None:
                if name == "openat" and ('"%s"' % log) in rest and "= " in rest:
                    returned = rest.rsplit("= ", 1)[1].split()[0]
                    if returned.isdigit():
                        fd = returned
                continue
            if name not in FD_CALLS or rest.split(",", 1)[0].split(")", 1)[0].strip() != fd:
                continue
            # A path relative to the descriptor is some other file.
            if name in ("newfstatat", "statx") and not rest.split(",", 2)[1].strip().startswith('""'):
                continue
            found.append((name, line.rstrip()))
            if name == "close":
                break
    return found


def check_order(work, log, threads):
    """Under strace, the flock on the log's descriptor comes before any call
    that gives its length, and before any read. The one fstat that may come
    first is the open's own, at once, which tells a FIFO or a device from a
    regular file."""
    trace = os.path.join(work, "trace-%s.txt" % threads)
    result = subprocess.run(
        ["strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,flock,fstat,newfstatat,statx,lseek,read,pread64,close",
         tmreport, "--threads", threads, log], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ts.NO_LEAK_CHECK_ENV,
        timeout=120)
    what = "--threads %s" % threads
    if result.returncode != 0 or STATEMENT_BEFORE not in result.stdout:
        failures.append("%s under strace: status %d, %r %r" % (what, result.returncode, result.stdout, result.stderr))
        return
    calls = calls_on_log(trace, log)
    if calls and calls[0][0] in SIZE_CALLS - {"lseek"}:
        calls = calls[1:]
    names = [name for name, _ in calls]
    if "flock" not in names:
        failures.append("%s: no flock on the log's descriptor in the trace: %r" % (what, calls))
        return
    locked = names.index("flock")
    if "LOCK_SH" not in calls[locked][1]:
        failures.append("%s: the first flock is not a shared lock: %s" % (what, calls[locked][1]))
    early = [line for name, line in calls[:locked] if name in SIZE_CALLS | {"read", "pread64"}]
    if early:
        failures.append("%s: before the flock on the log: %s" % (what, "; ".join(early)))
    if not any(name in ("read", "pread64") for name in names[locked:]):
        failures.append("%s: the log was never read after its lock: %r" % (what, names))


def wait_for_open(waiting, log):
    """Polls until the run has the log open, which it does just before its
    first try of the lock, or 60 s pass; returns when the open was seen."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and waiting.poll() is None:
        try:
            fds = os.listdir("/proc/%d/fd" % waiting.pid)
            if any(os.readlink("/proc/%d/fd/%s" % (waiting.pid, fd)) == log for fd in fds):
                return time.monotonic()
        except OSError:
            pass
        time.sleep(0.002)
    return None


def check_growing_append(log):
    """An append that grows the log while tmreport waits for the lock is read
    whole: the new record counts and no line is damaged. After a second the
    wait says why, once: not before a second from the run's start, and soon
    after a second from its open of the log (the steps of the wait are
    20 ms; the rest is room for a busy machine)."""
    with ts.hold_lock(log, "r+b") as held:
        began = time.monotonic()
        waiting = subprocess.Popen([tmreport, "--strict", log], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=ts.NO_LEAK_CHECK_ENV)
        opened = wait_for_open(waiting, log)
        err, told = ts.wait_for_notice(waiting, log, 60)
        if told is None:
            ts.release(held)
            out, rest = waiting.communicate(timeout=60)
            failures.append("tmreport did not say within 60 s that it waits for the log's lock (status %r, %r %r)"
                            % (waiting.returncode, out, err + rest))
            return
        if told - began < 1.0 or opened is None or told - opened > 3.0:
            failures.append("the notice of the wait came %.3f s after the start, %s s after the open of the log"
                            % (told - began, "%.3f" % (told - opened) if opened else "never seen"))
        # As an append writes it: the old mark overwritten by the record, a
        # new mark, zero filler to the end of the block.
        held.seek(len(LINES))
        held.write(GROWN[len(LINES):])
        held.flush()
        ts.release(held)
        out, rest = waiting.communicate(timeout=60)
        err += rest
    if waiting.returncode != 0 or err != ts.REPORT_LOCK_NOTICE % log.encode():
        failures.append("after a growing append: status %d, stderr %r" % (waiting.returncode, err))
    if STATEMENT_AFTER not in out:
        failures.append("after a growing append, the statement is not of all three records: %r" % out)


def check_interrupted_wait(log):
    """Ctrl-C (SIGINT) while tmreport waits for the lock ends it with status
    130 and no statement."""
    with ts.hold_lock(log, "r+b"):
        waiting = subprocess.Popen([tmreport, log], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=ts.NO_LEAK_CHECK_ENV)
        err, told = ts.wait_for_notice(waiting, log, 60)
        if told is None:
            waiting.kill()
            waiting.communicate(timeout=60)
            failures.append("no notice of the wait within 60 s before Ctrl-C: %r" % err)
            return
        waiting.send_signal(signal.SIGINT)
        try:
            out, _ = waiting.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            waiting.kill()
            waiting.communicate(timeout=60)
            failures.append("Ctrl-C did not end the wait for the lock within 60 s")
            return
    if waiting.returncode != 130 or b"business use" in out:
        failures.append("Ctrl-C during the wait: status %d (want 130), stdout %r" % (waiting.returncode, out))


def check_replaced_during_wait(log):
    """An edited log renamed over the log while tmreport waits for its lock,
    as an edit puts it in place under the lock: once the lock is free the
    statement is of the edited log."""
    edited = ts.marked_log(record(b"09:00", 30) + record(b"13:00", 90))
    with ts.hold_lock(log, "r+b") as held:
        waiting = subprocess.Popen([tmreport, "--strict", log], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=ts.NO_LEAK_CHECK_ENV)
        err, told = ts.wait_for_notice(waiting, log, 60)
        if told is None:
            ts.release(held)
            out, rest = waiting.communicate(timeout=60)
            failures.append("tmreport did not say within 60 s that it waits for the log's lock (status %r, %r %r)"
                            % (waiting.returncode, out, err + rest))
            return
        with open(log + ".new1", "wb") as new:
            new.write(edited)
            new.flush()
            os.fsync(new.fileno())
        os.rename(log + ".new1", log)
        ts.release(held)
        out, rest = waiting.communicate(timeout=60)
        err += rest
    if waiting.returncode != 0 or err != ts.REPORT_LOCK_NOTICE % log.encode():
        failures.append("after the log was replaced: status %d, stderr %r" % (waiting.returncode, err))
    if b"business use 100.0 % of 2:00" not in out:
        failures.append("after the log was replaced, the statement is not of the edited log: %r" % out)
def check_interrupt_after_wait(log):
    """Once the wait is over, Ctrl-C is the user's again: a run that waited
    for the log and then reads standard input from a pipe that never ends
    is ended by it as any program is."""
    with ts.hold_lock(log, "r+b") as held:
        waiting = subprocess.Popen([tmreport, log, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=ts.NO_LEAK_CHECK_ENV)
        err, told = ts.wait_for_notice(waiting, log, 60)
        ts.release(held)
        # The log is closed once it is read, after the wait's end.
        deadline = time.monotonic() + 60
        read = False
        while not read and time.monotonic() < deadline and waiting.poll() is None:
            try:
                fds = os.listdir("/proc/%d/fd" % waiting.pid)
                read = not any(os.readlink("/proc/%d/fd/%s" % (waiting.pid, fd)) == log for fd in fds)
            except OSError:
                pass
            time.sleep(0.01)
        waiting.send_signal(signal.SIGINT)
        try:
            waiting.wait(timeout=10)  # standard input still open
        except subprocess.TimeoutExpired:
            waiting.kill()
        waiting.communicate(timeout=60)
    if told is None or not read or waiting.returncode != -signal.SIGINT:
        failures.append("Ctrl-C after the wait for the lock, told %r, log read %r: status %d (want death by SIGINT)"
                        % (told is not None, read, waiting.returncode))


with tempfile.TemporaryDirectory() as work:
    log = os.path.join(work, "PRGTIM.DTA")
    with open(log, "wb") as f:
        f.write(LOG)
    for threads in ("1", "4"):
        check_order(work, log, threads)
    check_interrupted_wait(log)
    check_interrupt_after_wait(log)
    check_growing_append(log)
    check_replaced_during_wait(log)

sys.exit(ts.finish(failures, "tmreport locks the log before its length, and says why it waits"))
