#!/usr/bin/env python3
"""tmreport takes a log's shared lock before its length: strace's order of
calls on the log's descriptor, and an append that grows the log while
tmreport waits for the lock, read whole.

    tmreport_lock.py TMREPORT"""
import os
import re
import subprocess
import sys
import tempfile
import time
import fcntl

tmreport = sys.argv[1]
failures = []
ENV = {"PATH": os.environ.get("PATH", ""), "LC_ALL": "C.UTF-8", "ASAN_OPTIONS": "detect_leaks=0"}


def record(start, business):
    return b'"03-14-1988","START= %s","JS","LEDGER","",%d,0\r\n' % (start, business)


# A log of one block whose mark sits near its end, so that the next record
# runs past the block: read at the length it had before the append, that
# record would be a last line with no CR LF.
FIRST = record(b"09:00", 30)
LINES = FIRST + b'"03-14-1988","START= 10:00","JS","LEDGER","%s",30,0\r\n' % (b"x" * (127 - 2 * len(FIRST)))
assert len(LINES) == 127
LOG = LINES + b"\x1a"
ADDED = record(b"12:00", 45)
GROWN = LINES + ADDED + b"\x1a"
GROWN += b"\0" * ((128 - len(GROWN) % 128) % 128)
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
    that gives its length, and before any read."""
    trace = os.path.join(work, "trace-%s.txt" % threads)
    result = subprocess.run(
        ["strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,flock,fstat,newfstatat,statx,lseek,read,pread64,close",
         tmreport, "--threads", threads, log], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV, timeout=120)
    what = "--threads %s" % threads
    if result.returncode != 0 or STATEMENT_BEFORE not in result.stdout:
        failures.append("%s under strace: status %d, %r %r" % (what, result.returncode, result.stdout, result.stderr))
        return
    calls = calls_on_log(trace, log)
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


def lock_waiter(pid, inode):
    """Whether /proc/locks shows process `pid` waiting for a lock on the inode."""
    with open("/proc/locks") as locks:
        for line in locks:
            fields = line.split()
            if len(fields) > 6 and fields[1] == "->" and fields[5] == str(pid) \
                    and fields[6].rsplit(":", 1)[-1] == str(inode):
                return True
    return False


def check_growing_append(log):
    """An append that grows the log while tmreport waits for the lock is read
    whole: the new record counts and no line is damaged."""
    with open(log, "r+b") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        waiting = subprocess.Popen([tmreport, "--strict", log], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=ENV)
        inode = os.fstat(held.fileno()).st_ino
        deadline = time.monotonic() + 60
        while not lock_waiter(waiting.pid, inode) and waiting.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        if not lock_waiter(waiting.pid, inode):
            fcntl.flock(held, fcntl.LOCK_UN)
            out, err = waiting.communicate(timeout=60)
            failures.append("tmreport was not seen waiting for the log's lock within 60 s (status %r, %r %r)"
                            % (waiting.returncode, out, err))
            return
        # As an append writes it: the old mark overwritten by the record, a
        # new mark, zero filler to the end of the block.
        held.seek(len(LINES))
        held.write(GROWN[len(LINES):])
        held.flush()
        fcntl.flock(held, fcntl.LOCK_UN)
        out, err = waiting.communicate(timeout=60)
    if waiting.returncode != 0 or err != b"":
        failures.append("after a growing append: status %d, stderr %r" % (waiting.returncode, err))
    if STATEMENT_AFTER not in out:
        failures.append("after a growing append, the statement is not of all three records: %r" % out)


with tempfile.TemporaryDirectory() as work:
    log = os.path.join(work, "PRGTIM.DTA")
    with open(log, "wb") as f:
        f.write(LOG)
    for threads in ("1", "4"):
        check_order(work, log, threads)
    check_growing_append(log)

for failure in failures:
    print("FAIL", failure)
print(f"{'FAILED' if failures else 'passed'}: tmreport locks the log before its length")
sys.exit(1 if failures else 0)
