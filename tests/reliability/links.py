#!/usr/bin/python3
"""A PRGTIM.DTA that is not a regular file (a dangling symbolic link, a link
to a log elsewhere, a FIFO) ends tmlog's append with "Disk Media Error"
within a second, and neither the name nor a link's target is changed.

    links.py TMLOG"""
import os
import stat
import sys
import time

import harness as h

PRGTIM, TMSTRT = "PRGTIM.DTA", "TMSTRT.DTA"
ELSEWHERE = (b'"03-10-1988","START= 08:00","AB","EDITOR","",60,0\r\n\x1a').ljust(128, b"\0")


def timed_run(tmlog, directory):
    started = time.monotonic()
    run = h.run_in_pty(h.clock_env() + [tmlog], directory, h.SESSION_KEYS, timeout=10)
    return run, time.monotonic() - started


def main():
    tmlog = os.path.realpath(sys.argv[1])
    failures = []
    directory = h.fresh_dir({TMSTRT: h.START_RECORD})
    _, usual = timed_run(tmlog, directory)
    h.remove(directory)

    cases = {
        "a dangling link": lambda path, elsewhere: os.symlink(os.path.join(elsewhere, "none", PRGTIM), path),
        "a link to a log elsewhere": lambda path, elsewhere: os.symlink(os.path.join(elsewhere, PRGTIM), path),
        "a FIFO": lambda path, elsewhere: os.mkfifo(path),
    }
    for name, make in cases.items():
        elsewhere = h.fresh_dir({PRGTIM: ELSEWHERE})
        directory = h.fresh_dir({TMSTRT: h.START_RECORD})
        path = os.path.join(directory, PRGTIM)
        make(path, elsewhere)
        link = os.readlink(path) if os.path.islink(path) else None
        try:
            run, took = timed_run(tmlog, directory)
            _, text = run.report_row()
            if text is None or not text.startswith("Disk Media Error at address "):
                failures.append("%s: report %r" % (name, text))
            if took > usual + 1.0:
                failures.append("%s: took %.2f s, a run with a log %.2f s" % (name, took, usual))
        except AssertionError:
            failures.append("%s: the run did not end within 10 s" % name)
        if (os.readlink(path) if os.path.islink(path) else None) != link or stat.S_ISREG(os.lstat(path).st_mode):
            failures.append("%s: the name was changed" % name)
        if os.listdir(elsewhere) != [PRGTIM] or h.read(elsewhere, PRGTIM) != ELSEWHERE:
            failures.append("%s: a file elsewhere was written" % name)
        h.remove(directory)
        h.remove(elsewhere)
    return h.finish(failures, "%d kinds of PRGTIM.DTA that is not a regular file, %d failures" % (len(cases), len(failures)))


if __name__ == "__main__":
    sys.exit(main())
