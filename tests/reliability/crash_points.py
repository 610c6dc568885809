#!/usr/bin/python3
"""tmlog is killed (SIGKILL) at each system call of its final append and
close, in turn. Afterwards the usage log holds every earlier record
unchanged and the new record either whole or not at all, as a reader that
stops at the first end-of-file mark sees it.

    crash_points.py TMLOG"""
import os
import sys

import harness as h

PRGTIM, TMSTRT = "PRGTIM.DTA", "TMSTRT.DTA"


def logs():
    """Usage logs of several shapes: missing, one block, a record that will
    cross into a new block, several blocks."""
    one = (b'"03-10-1988","START= 08:00","AB","EDITOR","",60,0\r\n' + b"\x1a").ljust(128, b"\0")
    crossing = b'"03-10-1988","START= 08:00","AB","EDITOR","' + b"x" * 60 + b'",60,0\r\n'
    crossing = (crossing + b"\x1a").ljust(128, b"z")
    several = b"".join(b'"03-1%d-1988","START= 08:00","AB","EDITOR","%s",60,0\r\n' % (d, b"c" * 20) for d in range(5))
    several = (several + b"\x1a").ljust((len(several) // 128 + 1) * 128, b"\0")
    return {"missing": None, "one block": one, "crossing a block": crossing, "several blocks": several}


def main():
    tmlog = os.path.realpath(sys.argv[1])
    failures, tried = [], 0
    for name, log in logs().items():
        files = {TMSTRT: h.START_RECORD}
        if log is not None:
            files[PRGTIM] = log
        before = h.records(log)[:-1] if log else []
        # The calls of the append, from the log's opening on.
        directory = h.fresh_dir(files)
        trace = os.path.join(directory, ".trace")
        h.run_in_pty(h.strace_argv(trace, [PRGTIM], directory) + h.clock_env() + [tmlog], directory, h.SESSION_KEYS)
        calls = h.traced_calls(trace)
        h.remove(directory)
        for index, (syscall, line) in enumerate(calls):
            occurrence = sum(1 for c in calls[: index + 1] if c[0] == syscall)
            directory = h.fresh_dir(files)
            trace = os.path.join(directory, ".trace")
            argv = h.strace_argv(trace, [PRGTIM], directory, "%s:signal=SIGKILL:when=%d" % (syscall, occurrence))
            h.run_in_pty(argv + h.clock_env() + [tmlog], directory, h.SESSION_KEYS)
            seen = h.records(h.read(directory, PRGTIM))[:-1] if h.read(directory, PRGTIM) else []
            tried += 1
            whole = seen == before or seen == before + [h.RECORD.rstrip(b"\r\n")]
            if not whole:
                failures.append("%s: killed at %s: the log reads %r" % (name, line[:50], seen))
            if "(INJECTED)" not in open(trace, errors="replace").read() and "killed" not in open(trace).read():
                failures.append("%s: the kill at %s did not happen" % (name, line[:50]))
            h.remove(directory)
    return h.finish(failures, "%d crash points tried, %d records lost or damaged" % (tried, len(failures)))


if __name__ == "__main__":
    sys.exit(main())
