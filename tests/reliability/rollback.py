#!/usr/bin/python3
"""A failed run undoes only its own work. The run that creates the usage log
is stopped right after the create, before it locks the log; a second run
appends meanwhile and ends with status 0; then the first run goes on, its
writes fail with ENOSPC, and it reports the full disk. The log must still
hold the second run's record. And a log with records hidden after its end
mark is refused with the place of the data on standard error, and left as
it is.

    rollback.py TMLOG"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()

PRGTIM, TMSTRT = "PRGTIM.DTA", "TMSTRT.DTA"
SECOND_RECORD = ts.RECORD.replace(b'"JS"', b'"KK"')


def logger(argv, directory, keys):
    process = subprocess.Popen(argv, cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    process.stdin.write(keys)
    process.stdin.close()
    return process


def wait_for(condition, what, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return None
        time.sleep(0.02)
    return what + " did not happen within %d s" % seconds


def stopped_children(parent):
    """The stopped children of a process (strace's traced program)."""
    found = []
    for pid in subprocess.run(["pgrep", "-P", str(parent)], capture_output=True, text=True).stdout.split():
        try:
            with open("/proc/%s/stat" % pid) as stat:
                state = stat.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state in ("T", "t"):
            found.append(int(pid))
    return found


def create_race(tmlog):
    problems = []
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD})
    trace = os.path.join(directory, ".trace")
    # The log's second openat is its create (the first finds it missing).
    argv = ts.strace_argv(trace, [PRGTIM], directory, "openat:signal=SIGSTOP:when=2")
    argv += ["-e", "inject=pwrite64:error=ENOSPC"]
    first = logger(argv + ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
    try:
        problem = wait_for(lambda: os.path.exists(os.path.join(directory, PRGTIM)) and stopped_children(first.pid),
                           "the first run's create and its stop")
        if problem:
            return [problem]
        second = logger(ts.clock_env() + [tmlog], directory, b"KK\rLEDGER\r\r\r\r")
        second.wait(timeout=60)
        if second.returncode != 0:
            problems.append("the second run ended with status %s: %r" % (second.returncode, second.stderr.read()))
        for pid in stopped_children(first.pid):
            os.kill(pid, signal.SIGCONT)
        first.wait(timeout=60)
        error = first.stderr.read().decode(errors="replace")
        if first.returncode != 1 or "No space left on device" not in error:
            problems.append("the first run ended with status %s and %r, wanted 1 and a full disk"
                            % (first.returncode, error))
        calls = ts.traced_calls(trace)
        opens = [line for syscall, line in calls if syscall == "openat"]
        if len(opens) < 2 or "O_CREAT" not in opens[1]:
            problems.append("the first run was not stopped at its create: %r" % opens[:2])
        if not any(syscall == "pwrite64" and "(INJECTED)" in line for syscall, line in calls):
            problems.append("the first run's write was not failed")
        log = ts.read(directory, PRGTIM)
        if ts.records(log) != [SECOND_RECORD.rstrip(b"\r\n")]:
            problems.append("the log afterwards: %r, wanted the second run's record" % log)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
        ts.remove(directory)
    return ["create race: " + p for p in problems]


def hidden_data(tmlog):
    problems = []
    kept = ts.marked_log(b'"03-10-1988","START= 08:00","AB","EDITOR","",60,0\r\n')
    log = kept + ts.marked_log(b'"03-11-1988","START= 08:00","CD","EDITOR","",60,0\r\n' * 2)
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD, PRGTIM: log})
    try:
        run = logger(ts.clock_env() + [tmlog], directory, ts.SESSION_KEYS)
        run.wait(timeout=60)
        error = run.stderr.read().decode(errors="replace")
        want = "tmlog: PRGTIM.DTA: data after the end mark at byte 128 (run tmreport --check)"
        if run.returncode != 1 or want not in error.splitlines():
            problems.append("status %s and %r, wanted 1 and %r" % (run.returncode, error, want))
        if ts.read(directory, PRGTIM) != log:
            problems.append("the log was changed")
    finally:
        ts.remove(directory)
    return ["hidden data: " + p for p in problems]


def main():
    tmlog = os.path.realpath(sys.argv[1])
    failures = create_race(tmlog) + hidden_data(tmlog)
    return ts.finish(failures, "2 cases, %d failed" % len(failures))


if __name__ == "__main__":
    sys.exit(main())
