#!/usr/bin/python3
"""SIGTERM, SIGHUP and SIGINT while a field is typed: the terminal is left
exactly as it was before the run and no record, not even a part, is written.
Each signal the program handles, delivered right after each switch of the
terminal's modes (strace's signal injection): the terminal is given back and
the log holds the whole record or nothing.

    signals.py TMLOG"""
import os
import re
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()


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


def traced_session(tmlog, directory, inject=None):
    """A whole session with its ioctl calls traced; the run and the trace."""
    trace = os.path.join(directory, ".trace")
    argv = ["strace", "-qq", "-o", trace, "-e", "trace=ioctl"]
    if inject:
        argv += ["-e", "inject=ioctl:" + inject]
    run = ts.run_in_pty(argv + ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
    with open(trace, errors="replace") as lines:
        return run, lines.read()


def signals_at_mode_switches(tmlog, failures):
    directory = ts.fresh_dir({"TMSTRT.DTA": ts.START_RECORD})
    _, trace = traced_session(tmlog, directory)
    whole_log = ts.read(directory, "PRGTIM.DTA")
    ts.remove(directory)
    calls = [line for line in trace.splitlines() if line.startswith("ioctl(")]
    # Into raw mode at the start, out of it at the end.
    switches = [number for number, line in enumerate(calls, 1) if "TCSETS" in line]
    if len(switches) != 2 or ts.records(whole_log)[-1:] != [ts.RECORD.rstrip(b"\r\n")]:
        failures.append("the session without signals: mode switches %s, log %r" % (switches, whole_log))
        return 0
    runs = 0
    for sig in (signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGTSTP, signal.SIGCONT,
                signal.SIGWINCH):
        for which, number in zip(("into", "out of"), switches):
            directory = ts.fresh_dir({"TMSTRT.DTA": ts.START_RECORD})
            run, trace = traced_session(tmlog, directory, "signal=%s:when=%d" % (sig.name, number))
            name = "%s right after the switch %s raw mode" % (sig.name, which)
            if "--- %s " % sig.name not in trace:
                failures.append(name + ": the signal was not delivered (%s)" % run.ending())
            if not run.modes_kept:
                failures.append(name + ": terminal modes not given back")
            if run.cursor_hidden:
                failures.append(name + ": cursor left hidden")
            if ts.read(directory, "PRGTIM.DTA") not in (None, whole_log):
                failures.append(name + ": usage log left as %r" % ts.read(directory, "PRGTIM.DTA"))
            ts.remove(directory)
            runs += 1
    return runs


def main():
    tmlog = os.path.realpath(sys.argv[1])
    failures = []
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
        # Each signal once the screen shows the last key taken.
        for keys, shown in ((b"js\rled", "LED_"), (b"js\rledger\r\r", "Hrs. <enter>"), (b"jo", "JO_")):
            directory = ts.fresh_dir({"TMSTRT.DTA": ts.START_RECORD})
            run = ts.run_in_pty(ts.clock_env() + [tmlog], directory, keys, signal_when=(shown, sig))
            name = "%s after %r" % (sig.name, keys)
            if not run.modes_kept:
                failures.append(name + ": terminal modes not given back")
            if run.cursor_hidden:
                failures.append(name + ": cursor left hidden")
            if not given_back(run.output):
                failures.append(name + ": colours, wrap or cursor not given back")
            if ts.read(directory, "PRGTIM.DTA") is not None:
                failures.append(name + ": a usage log was written")
            if ts.read(directory, "TMSTRT.DTA") != ts.START_RECORD:
                failures.append(name + ": the start-time record changed")
            if sig == signal.SIGINT:
                if run.status != 130 or not any(row.startswith("*Break*") for row in run.rows):
                    failures.append(name + ": not ended as the break key (status %s)" % run.status)
            elif run.status != -sig:
                failures.append(name + ": status %s" % run.status)
            ts.remove(directory)
    switched = signals_at_mode_switches(tmlog, failures)
    return ts.finish(failures,
                     "12 runs signalled in a field, %d at a mode switch, %d failures" % (switched, len(failures)))


if __name__ == "__main__":
    sys.exit(main())
