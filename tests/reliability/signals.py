#!/usr/bin/python3
"""SIGTERM, SIGHUP and SIGINT while a field is typed: the terminal is left
exactly as it was before the run and no record, not even a part, is written.

    signals.py TMLOG"""
import os
import re
import signal
import sys

import harness as h


def given_back(output):
    """Whether the output's last word on colours, auto-wrap and the cursor's
    shape and visibility gives the terminal its own back."""
    def last(*sequences):
        return max(output.rfind(s) for s in sequences)
    colours = output.rfind(b"\x1b[0m")
    return (colours >= 0 and not re.search(rb"\x1b\[[0-9;]*m", output[colours + 4:])
            and last(b"\x1b[?7l") < last(b"\x1b[?7h") + (b"\x1b[?7l" not in output)
            and last(b"\x1b[4 q", b"\x1b[2 q") < last(b"\x1b[0 q") + (b" q" not in output)
            and last(b"\x1b[?25l") < last(b"\x1b[?25h"))


def main():
    tmlog = os.path.realpath(sys.argv[1])
    failures = []
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
        for keys in (b"js\rled", b"js\rledger\r\r", b"jo"):
            directory = h.fresh_dir({"TMSTRT.DTA": h.START_RECORD})
            run = h.run_in_pty(h.clock_env() + [tmlog], directory, keys, signal_after=(0.5, sig))
            name = "%s after %r" % (sig.name, keys)
            if not run.modes_kept:
                failures.append(name + ": terminal modes not given back")
            if run.cursor_hidden:
                failures.append(name + ": cursor left hidden")
            if not given_back(run.output):
                failures.append(name + ": colours, wrap or cursor not given back")
            if h.read(directory, "PRGTIM.DTA") is not None:
                failures.append(name + ": a usage log was written")
            if h.read(directory, "TMSTRT.DTA") != h.START_RECORD:
                failures.append(name + ": the start-time record changed")
            if sig == signal.SIGINT:
                if run.status != 130 or not any(row.startswith("*Break*") for row in run.rows):
                    failures.append(name + ": not ended as the break key (status %s)" % run.status)
            elif run.status != -sig:
                failures.append(name + ": status %s" % run.status)
            h.remove(directory)
    return h.finish(failures, "12 runs signalled in a field, %d failures" % len(failures))


if __name__ == "__main__":
    sys.exit(main())
