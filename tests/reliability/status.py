#!/usr/bin/python3
"""The exit status says whether the run's record is in the log. A signal
that comes while the record is written (strace's signal injection at the
log's write and its fsync) waits for it: status 0, the record there, the
screen as after a normal end. With the write failing as well: the failure
report and status 1. A signal during the wait for another run's lock ends
the run with 128+n and no record, as does one at the lock's grant, before the
signals are held. A start record reached through a link is
refused with status 1. tmstart, which reads no keys, has no break: Ctrl-C
and SIGQUIT while it writes its record are ignored.

    status.py TMSTART TMLOG"""
import fcntl
import os
import signal
import struct
import subprocess
import sys
import termios
import time

import pyte

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()

EARLIER = b'"03-13-1988","START= 08:00","JS","LEDGER","",60,0'
EARLIER_LOG = ts.marked_log(EARLIER + b"\r\n")
NOTICE = "Waiting for PRGTIM.DTA: another run is writing it (Ctrl-C to quit)"


def traced_session(tmlog, directory, inject):
    """A whole session with the log's calls traced and `inject` done; the
    run and the trace's text."""
    trace = os.path.join(directory, ".trace")
    argv = ts.strace_argv(trace, ["PRGTIM.DTA"], directory, inject) + ts.clock_env() + [tmlog]
    run = ts.run_in_pty(argv, directory, ts.SESSION_KEYS)
    with open(trace, errors="replace") as lines:
        return run, lines.read()


def signal_while_the_record_is_written(tmlog, failures):
    for call, sig in (("pwrite64", "SIGTERM"), ("pwrite64", "SIGHUP"), ("fsync", "SIGTERM"), ("fsync", "SIGQUIT"),
                      ("pwrite64", "SIGINT")):
        name = "%s at the log's first %s" % (sig, call)
        directory = ts.fresh_dir({"TMSTRT.DTA": ts.START_RECORD, "PRGTIM.DTA": EARLIER_LOG})
        run, trace = traced_session(tmlog, directory, "%s:signal=%s:when=1" % (call, sig))
        log = ts.read(directory, "PRGTIM.DTA")
        ts.remove(directory)
        if "--- %s " % sig not in trace:
            failures.append(name + ": the signal was not sent")
        if run.status != 0:
            failures.append(name + ": status %d, not 0" % run.status)
        if ts.records(log) != [EARLIER, ts.RECORD.rstrip(b"\r\n")]:
            failures.append(name + ": log left as %r" % log)
        if any(row.strip() for row in run.rows) or run.cursor != (2, 1):
            failures.append(name + ": not the screen of a normal end: cursor %s, rows %r" % (run.cursor, run.rows))
        if not run.modes_kept:
            failures.append(name + ": terminal modes not given back")


def signal_as_the_lock_is_granted(tmlog, failures):
    """A signal at the log's flock comes before the signals are held: the
    run ends by it, with no record."""
    for sig in (signal.SIGTERM, signal.SIGHUP):
        name = "%s at the log's flock" % sig.name
        directory = ts.fresh_dir({"TMSTRT.DTA": ts.START_RECORD, "PRGTIM.DTA": EARLIER_LOG})
        run, trace = traced_session(tmlog, directory, "flock:signal=%s:when=1" % sig.name)
        log = ts.read(directory, "PRGTIM.DTA")
        ts.remove(directory)
        if "--- %s " % sig.name not in trace:
            failures.append(name + ": the signal was not sent")
        if run.status != -sig:
            failures.append(name + ": status %d, not ended by the signal" % run.status)
        if log != EARLIER_LOG:
            failures.append(name + ": log left as %r" % log)
        if not run.modes_kept:
            failures.append(name + ": terminal modes not given back")


def signal_and_a_failing_write(tmlog, failures):
    for sig in ("SIGTERM", "SIGHUP"):
        name = "%s with the record's write failing" % sig
        directory = ts.fresh_dir({"TMSTRT.DTA": ts.START_RECORD, "PRGTIM.DTA": EARLIER_LOG})
        run, trace = traced_session(tmlog, directory, "pwrite64:error=ENOSPC:signal=%s:when=1" % sig)
        log = ts.read(directory, "PRGTIM.DTA")
        ts.remove(directory)
        if "(INJECTED)" not in trace or "--- %s " % sig not in trace:
            failures.append(name + ": the fault or the signal was not injected")
        if run.status != 1:
            failures.append(name + ": status %d, not 1" % run.status)
        if run.report_row()[1] != "Disk full at address 0020:0009":
            failures.append(name + ": report %r" % (run.report_row(),))
        if b"tmlog: PRGTIM.DTA: No space left on device" not in run.output:
            failures.append(name + ": no line on standard error")
        if log != EARLIER_LOG:
            failures.append(name + ": log left as %r" % log)
        if not run.modes_kept:
            failures.append(name + ": terminal modes not given back")


def signal_during_the_lock_wait(tmlog, failures):
    """Another process holds the log's lock; once the notice is on row 25
    the signal comes: 128+n, no record, the lock never taken."""
    for sig in (signal.SIGTERM, signal.SIGHUP):
        name = "%s during the lock wait" % sig.name
        directory = ts.fresh_dir({"TMSTRT.DTA": ts.START_RECORD, "PRGTIM.DTA": EARLIER_LOG})
        holder = ts.hold_lock(os.path.join(directory, "PRGTIM.DTA"))
        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        fd, terminal = os.openpty()
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        child = subprocess.Popen(ts.clock_env() + [tmlog], cwd=directory, stdin=terminal, stdout=terminal,
                                 stderr=terminal, start_new_session=True,
                                 env=dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8"))
        os.close(terminal)
        typed = False
        shown = False
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not shown:
            if ts.read_on(fd, stream, 0.05) is None:
                break
            if not typed and "Your NAME" in screen.display[17]:
                os.write(fd, ts.SESSION_KEYS)
                typed = True
            shown = screen.display[24] == NOTICE.ljust(80)
        if not shown:
            failures.append(name + ": the notice never came on row 25: %r" % screen.display[24])
        child.send_signal(sig)
        try:
            status = child.wait(timeout=20)
        except subprocess.TimeoutExpired:
            child.kill()
            status = child.wait()
            failures.append(name + ": the run did not end while the lock was held")
        while ts.read_on(fd, stream, 0.05) not in (None, b""):
            pass
        os.close(fd)
        holder.close()
        log = ts.read(directory, "PRGTIM.DTA")
        ts.remove(directory)
        if status != -sig:
            failures.append(name + ": status %d, not killed by the signal" % status)
        if log != EARLIER_LOG:
            failures.append(name + ": log left as %r" % log)
        if screen.display[24].strip():
            failures.append(name + ": row 25 left as %r" % screen.display[24])


def keyboard_signals_in_tmstart(tmstart, failures):
    """SIGINT (Ctrl-C at the terminal) at the start record's write and
    SIGQUIT at its fsync: tmstart goes on, writes the record whole and ends
    with status 0 and the screen of a normal end."""
    for call, sig in (("pwrite64", "SIGINT"), ("fsync", "SIGQUIT")):
        name = "tmstart: %s at the start record's %s" % (sig, call)
        directory = ts.fresh_dir({})
        trace = os.path.join(directory, ".trace")
        argv = ts.strace_argv(trace, ["TMSTRT.DTA"], directory, "%s:signal=%s:when=1" % (call, sig))
        run = ts.run_in_pty(argv + ts.clock_env("1988-03-14 09:05:00.003") + [tmstart], directory)
        with open(trace, errors="replace") as lines:
            traced = lines.read()
        record = ts.read(directory, "TMSTRT.DTA")
        ts.remove(directory)
        if "--- %s " % sig not in traced:
            failures.append(name + ": the signal was not sent")
        if run.status != 0:
            failures.append(name + ": status %d, not 0" % run.status)
        if record != ts.START_RECORD:
            failures.append(name + ": start record left as %r" % record)
        if any(row.strip() for row in run.rows) or run.cursor != (2, 1):
            failures.append(name + ": not the screen of a normal end: cursor %s, rows %r" % (run.cursor, run.rows))


def start_record_through_a_link(tmlog, failures):
    """TMSTRT.DTA a symbolic link to the log, whose first line reads like a
    start record: refused, the log untouched."""
    directory = ts.fresh_dir({"PRGTIM.DTA": EARLIER_LOG})
    os.symlink("PRGTIM.DTA", os.path.join(directory, "TMSTRT.DTA"))
    run = ts.run_in_pty(ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
    log = ts.read(directory, "PRGTIM.DTA")
    ts.remove(directory)
    name = "TMSTRT.DTA a link to the log"
    if run.status != 1 or run.report_row()[1] != "Disk Media Error at address 0020:0003":
        failures.append(name + ": status %d, report %r" % (run.status, run.report_row()))
    if log != EARLIER_LOG:
        failures.append(name + ": log left as %r" % log)


def main():
    tmstart, tmlog = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    failures = []
    signal_while_the_record_is_written(tmlog, failures)
    signal_as_the_lock_is_granted(tmlog, failures)
    signal_and_a_failing_write(tmlog, failures)
    signal_during_the_lock_wait(tmlog, failures)
    start_record_through_a_link(tmlog, failures)
    keyboard_signals_in_tmstart(tmstart, failures)
    return ts.finish(failures, "status: 14 runs")


if __name__ == "__main__":
    sys.exit(main())
