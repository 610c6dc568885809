#!/usr/bin/python3
"""Every disk operation of tmstart and tmlog (on a missing, an empty and a
multi-block usage log) fails in turn with each error class, on the real
binaries (strace's fault injection). Status 0 holds exactly when the record
is whole on the disk: a close that fails once it is there is a warning on
standard error, and the run ends as a normal one. Any other failure shows
the right report on the right row, ends with status 1, gives the terminal
back and leaves the files as the failure rules say: a failed append leaves
the log as it was found.

    fault_injection.py TMSTART TMLOG"""
import concurrent.futures
import errno
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()

TMSTRT, PRGTIM = "TMSTRT.DTA", "PRGTIM.DTA"
OLD_START = ts.marked_log(b'"01-02-1986","START= 07:00",420\r\n')


def multi_block_log():
    first = b'"03-10-1988","START= 08:00","AB","EDITOR","' + b"x" * 60 + b'",60,0\r\n'
    second = b'"03-11-1988","START= 08:30","CD","LEDGER","' + b"y" * 40 + b'",30,15\r\n'
    return ts.marked_log(first + second, b"q")


def expected_message(syscall, line, err):
    if err == errno.EROFS:
        return "Disk Write Protect"
    if err == errno.ENXIO:
        return "Disk not Ready"
    if syscall == "openat" and "O_CREAT" in line and err in (errno.ENOSPC, errno.EMFILE):
        return "Too many files"
    writes = syscall in ("ftruncate", "fallocate", "pwrite64", "fsync", "close") or "O_DIRECTORY" in line
    if writes and err == errno.ENOSPC:
        return "Disk full"
    return "Disk Media Error"


class Scenario:
    def __init__(self, name, argv, files, keys, watched, output_file):
        self.name, self.argv, self.files, self.keys = name, argv, files, keys
        self.watched, self.output_file = watched, output_file


def name_of_fd(baseline, line):
    """The file whose descriptor a close(FD) line closes."""
    fd = int(line.split("(")[1].split(")")[0])
    return next(name for name, number in baseline.fd_of.items() if number == fd)


def check(scenario, index, call, error_name, baseline):
    syscall, line = call
    err = ts.ERROR_CLASSES[error_name]
    directory = ts.fresh_dir(scenario.files)
    problems = []
    try:
        trace = os.path.join(directory, ".trace")
        occurrence = sum(1 for c in baseline.calls[: index + 1] if c[0] == syscall)
        inject = "%s:error=%s:when=%d" % (syscall, errno.errorcode[err], occurrence)
        argv = ts.strace_argv(trace, scenario.watched, directory, inject) + scenario.argv
        run = ts.run_in_pty(argv, directory, scenario.keys)
        calls = ts.traced_calls(trace)
        injected = [c for c in calls if c[0] == syscall]
        if len(injected) < occurrence or "(INJECTED)" not in injected[occurrence - 1][1]:
            problems.append("the fault was not injected where meant (%s)" % run.ending())
        if not run.modes_kept or run.cursor_hidden:
            problems.append("terminal not given back")
        scenario.check_files(directory, index, line, baseline, problems)
        if scenario.durable(index, line, baseline):
            warning = b": warning: " + name_of_fd(baseline, line).encode() + b": closing: "
            if run.status != 0 or run.report_row()[0] is not None or warning not in run.output:
                problems.append("a close after the record was durable: %s, wanted status 0 and a warning"
                                % run.ending())
            return ["%s: %s #%d (%s) with %s: %s" % (scenario.name, syscall, index, line[:60], error_name, p)
                    for p in problems]
        message = expected_message(syscall, line, err)
        row, text = run.report_row()
        before_output = index < baseline.first_tail_write
        want_row = scenario.open_row(line, baseline) if before_output else 3
        if text is None or not text.startswith(message + " at address "):
            problems.append("report %r, wanted %r" % (text, message))
        elif row != want_row:
            problems.append("report on row %s, wanted %s" % (row, want_row))
        if run.status != 1:
            problems.append("exit status %s, wanted 1" % run.status)
    finally:
        ts.remove(directory)
    return ["%s: %s #%d (%s) with %s: %s" % (scenario.name, syscall, index, line[:60], error_name, p) for p in problems]


class Baseline:
    def __init__(self, scenario):
        directory = ts.fresh_dir(scenario.files)
        trace = os.path.join(directory, ".trace")
        run = ts.run_in_pty(ts.strace_argv(trace, scenario.watched, directory) + scenario.argv, directory,
                            scenario.keys)
        assert run.status == 0 and run.report_row()[0] is None, "the run without faults failed"
        self.calls = ts.traced_calls(trace)
        self.files = {name: ts.read(directory, name) for name in scenario.watched}
        # The descriptor each file ended up with.
        self.fd_of = {}
        for syscall, line in self.calls:
            if syscall == "openat" and " = " in line and not line.rstrip().endswith(")"):
                result = line.rsplit(" = ", 1)[1].split()[0]
                if result.isdigit():
                    path = line.split('"')[1]
                    self.fd_of[os.path.basename(path) if path != "." else "."] = int(result)
        # Calls from here on run after the screen is cleared: the cut of zero
        # bytes or a dead tail, the tail's reservation, or its first write
        # where nothing needs reserving.
        self.first_tail_write = next(i for i, c in enumerate(self.calls)
                                     if c[0] in ("ftruncate", "fallocate", "pwrite64"))
        ts.remove(directory)


def tmstart_scenario(tmstart):
    s = Scenario("tmstart", ts.clock_env("1988-03-14 09:05:00.003") + [tmstart], {TMSTRT: OLD_START}, b"",
                 [TMSTRT], TMSTRT)
    s.open_row = lambda line, baseline: 14
    s.durable = lambda index, line, baseline: index == len(baseline.calls) - 1

    def check_files(directory, index, line, baseline, problems):
        left = ts.read(directory, TMSTRT)
        syscall = baseline.calls[index][0]
        if index == len(baseline.calls) - 1:
            want = baseline.files[TMSTRT]  # its close: the record is already on the disk
        elif syscall == "unlink":
            want = OLD_START
        elif syscall == "openat" and "O_CREAT" in line:
            want = None
        else:
            want = b""
        if left != want:
            problems.append("TMSTRT.DTA left as %r, wanted %r" % (left, want))

    s.check_files = check_files
    return s


def tmlog_scenario(tmlog, name, log):
    files = {TMSTRT: ts.START_RECORD}
    if log is not None:
        files[PRGTIM] = log
    s = Scenario("tmlog, " + name, ts.clock_env() + [tmlog], files, ts.SESSION_KEYS, [TMSTRT, PRGTIM], PRGTIM)
    s.open_row = None

    def check_files(directory, index, line, baseline, problems):
        if ts.read(directory, TMSTRT) != ts.START_RECORD:
            problems.append("TMSTRT.DTA changed")
        left = ts.read(directory, PRGTIM)
        want = baseline.files[PRGTIM] if durable(index, line, baseline) else log
        # A run takes away a log it created only once it has found it empty
        # under its lock: a failed lock or check of the locked file leaves it.
        unlocked = log is None and baseline.calls[index][0] in ("flock", "newfstatat") and \
            index < baseline.first_tail_write
        if left != want and not (unlocked and left == b""):
            problems.append("PRGTIM.DTA left as %r, wanted %r" % (left, want))

    def open_row(line, baseline):
        # Failures on the start-time record come before anything is shown;
        # on the usage log, below the dialogue's last entry.
        start_fd = baseline.fd_of[TMSTRT]
        on_start = TMSTRT in line or line.startswith(("newfstatat(%d," % start_fd, "pread64(%d," % start_fd))
        return 2 if on_start else 20

    def durable(index, line, baseline):
        # The closes of the two files come after the record is durable.
        closes = ("close(%d)" % baseline.fd_of[PRGTIM], "close(%d)" % baseline.fd_of[TMSTRT])
        return index > baseline.first_tail_write and line.startswith(closes)

    s.check_files = check_files
    s.open_row = open_row
    s.durable = durable
    return s


def main():
    tmstart, tmlog = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    # Logs people and crashes leave: a last line without its line end before
    # the mark, zero bytes after the data (cut, and put back on a failure),
    # and a dead tail of a cut-short append (the same).
    record = b'"03-10-1988","START= 08:00","AB","EDITOR","",60,0'
    no_line_end = ts.marked_log(record)
    zero_padded = record + b"\r\n" + b"\0" * 300
    dead_tail = ts.marked_log(record + b"\r\n") + ts.marked_log(b'xx",60,0\r\n')
    scenarios = [tmstart_scenario(tmstart), tmlog_scenario(tmlog, "missing log", None),
                 tmlog_scenario(tmlog, "empty log", b""), tmlog_scenario(tmlog, "multi-block log", multi_block_log()),
                 tmlog_scenario(tmlog, "no line end before the mark", no_line_end),
                 tmlog_scenario(tmlog, "zero bytes after the data", zero_padded),
                 tmlog_scenario(tmlog, "a dead tail", dead_tail)]
    failures, tried = [], 0
    for scenario in scenarios:
        baseline = Baseline(scenario)
        if scenario.name.startswith("tmlog"):
            before = scenario.files.get(PRGTIM)
            assert ts.records(baseline.files[PRGTIM])[-1] == ts.RECORD.rstrip(b"\r\n"), "baseline record"
            assert (before or b"").split(b"\x1a")[0].rstrip(b"\0") in baseline.files[PRGTIM]
        jobs = [(i, call, e) for i, call in enumerate(baseline.calls) for e in ts.ERROR_CLASSES]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for problems in pool.map(lambda job: check(scenario, job[0], job[1], job[2], baseline), jobs):
                failures += problems
        tried += len(jobs)
        print("%s: %d disk operations x %d error classes" % (scenario.name, len(baseline.calls), len(ts.ERROR_CLASSES)))
    return ts.finish(failures, "%d faults injected, %d failed" % (tried, len(failures)))


if __name__ == "__main__":
    sys.exit(main())
