#!/usr/bin/python3
"""A PRGTIM.DTA that is not a regular file (a dangling symbolic link, a link
to a log elsewhere, a FIFO) ends tmlog's append with "Disk Media Error"
within a second, with the reason on standard error, and neither the name
nor a link's target is changed. The log elsewhere is held locked: a run
that followed the link would wait for it.

    links.py TMLOG"""
import os
import stat
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()

PRGTIM, TMSTRT = "PRGTIM.DTA", "TMSTRT.DTA"
ELSEWHERE = ts.marked_log(b'"03-10-1988","START= 08:00","AB","EDITOR","",60,0\r\n')


def timed_run(tmlog, directory):
    """The run, and the seconds from its first opening of PRGTIM.DTA to its
    exit by the program's own system call times (strace), which the
    machine's load hardly stretches. A run that waits for the lock of the
    log elsewhere does not end within 30 s."""
    trace = os.path.join(directory, ".trace")
    run = ts.run_in_pty(["strace", "-qq", "-ttt", "-o", trace, "-e", "trace=openat,exit_group"] + ts.clock_env()
                       + [tmlog], directory, ts.SESSION_KEYS, timeout=30)
    opened = ended = None
    with open(trace, errors="replace") as lines:
        for line in lines:
            at, call = line.split(" ", 1)
            if opened is None and call.startswith("openat(") and PRGTIM in call:
                opened = float(at)
            elif call.startswith("exit_group("):
                ended = float(at)
    os.remove(trace)
    return run, None if opened is None or ended is None else ended - opened


def main():
    tmlog = os.path.realpath(sys.argv[1])
    failures = []

    # How each is made, and the reason on standard error.
    cases = {
        "a dangling link": (lambda path, elsewhere: os.symlink(os.path.join(elsewhere, "none", PRGTIM), path),
                            "Too many levels of symbolic links"),
        "a link to a log elsewhere": (lambda path, elsewhere: os.symlink(os.path.join(elsewhere, PRGTIM), path),
                                      "Too many levels of symbolic links"),
        "a FIFO": (lambda path, elsewhere: os.mkfifo(path), "Not a regular file"),
    }
    for name, (make, reason) in cases.items():
        elsewhere = ts.fresh_dir({PRGTIM: ELSEWHERE})
        held = ts.hold_lock(os.path.join(elsewhere, PRGTIM))
        directory = ts.fresh_dir({TMSTRT: ts.START_RECORD})
        path = os.path.join(directory, PRGTIM)
        make(path, elsewhere)
        link = os.readlink(path) if os.path.islink(path) else None
        try:
            run, took = timed_run(tmlog, directory)
            _, text = run.report_row()
            if text is None or not text.startswith("Disk Media Error at address "):
                failures.append("%s: report %r" % (name, text))
            if took is None or took > 1.0:
                failures.append("%s: from the log's opening to the exit: %s s" % (name, took))
            said = run.output[run.output.rfind(b"tmlog: "):] if b"tmlog: " in run.output else None
            want = ("tmlog: PRGTIM.DTA: %s (check the disk and the file, then run tmlog again)\r\n" % reason).encode()
            if said != want:
                failures.append("%s: standard error %r, want %r" % (name, said, want))
        except AssertionError as error:
            failures.append("%s: %s" % (name, error))
        if (os.readlink(path) if os.path.islink(path) else None) != link or stat.S_ISREG(os.lstat(path).st_mode):
            failures.append("%s: the name was changed" % name)
        if os.listdir(elsewhere) != [PRGTIM] or ts.read(elsewhere, PRGTIM) != ELSEWHERE:
            failures.append("%s: a file elsewhere was written" % name)
        held.close()
        ts.remove(directory)
        ts.remove(elsewhere)
    return ts.finish(failures,
                     "%d kinds of PRGTIM.DTA that is not a regular file, %d failures" % (len(cases), len(failures)))


if __name__ == "__main__":
    sys.exit(main())
