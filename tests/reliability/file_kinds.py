#!/usr/bin/python3
"""Logs that are not regular files, each made in PRGTIM.DTA's place.

tmreport refuses a device (also through a symbolic link, and as the log it
reads by default), a directory and a socket with "tmreport: PRGTIM.DTA:
REASON" and status 1, and goes on with the other files named. It reads a
FIFO as a stream: with a writer, what the writer writes, however late;
with none, an empty log at once. No run may hang.

tmlog refuses each of them with its failure report and the reason on
standard error, and does nothing else with it: under strace the only calls
on the log's descriptor are the fstat that finds its kind and the close (no
lock, no read, no write), and what a FIFO's writer put in it is still there.

    file_kinds.py TMLOG TMREPORT"""
import os
import re
import socket
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import timelog_support as ts  # noqa: E402

ts.private_shared_memory()

PRGTIM, TMSTRT, GOOD = "PRGTIM.DTA", "TMSTRT.DTA", "GOOD.DTA"
LOG = b'"03-14-1988","START= 09:05","JS","LEDGER","",100,20\r\n\x1a'
LOG_LINE = b"business use 83.3 % of 2:00 over 1988-03-14 to 1988-03-14 (more than half)\n"
EMPTY_LINE = b"no use recorded\n"
# A run that hangs is stopped after this long; a good one takes well under a second.
HANG = 60.0


class Fifo:
    """A FIFO with a writer. The test also holds it open to read, so that
    the writer's open does not wait and what it writes stays in the FIFO
    until a program reads it; the test reads only once the program is done."""

    def __init__(self, path):
        os.mkfifo(path)
        self.reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.writer = os.open(path, os.O_WRONLY)

    def write(self, data):
        os.write(self.writer, data)

    def close_writer(self):
        if self.writer is not None:
            os.close(self.writer)
            self.writer = None

    def left(self):
        """What is still in the FIFO; closes it."""
        self.close_writer()
        data = b""
        while True:
            try:
                piece = os.read(self.reader, 65536)
            except BlockingIOError:
                break
            if not piece:
                break
            data += piece
        os.close(self.reader)
        return data


def make_socket(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as bound:
        bound.bind(path)


def make_device(path):
    """/dev/zero's own device number; False where this run may not make one."""
    if os.geteuid() != 0:
        return False
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 5))
    except PermissionError:
        return False
    return True


# Each kind: how it is made in PRGTIM.DTA's place (None for a FIFO with a
# writer, which the run itself makes), tmreport's reason (None: read as a
# stream) and tmlog's.
KINDS = {
    "a symbolic link to /dev/zero": (lambda path: os.symlink("/dev/zero", path), "Not a regular file",
                                     "Too many levels of symbolic links"),
    "a character device (mknod c 1 5)": (make_device, "Not a regular file", "Not a regular file"),
    "a directory": (os.mkdir, "Is a directory", "Is a directory"),
    "a unix socket": (make_socket, "Not a regular file", "Not a regular file"),
    "a FIFO with no writer": (os.mkfifo, None, "Not a regular file"),
    "a FIFO with a writer": (None, None, "Not a regular file"),
}


def has_open(pid, path):
    """Whether the process holds the file open."""
    want = os.stat(path)
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                held = os.stat("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if (held.st_dev, held.st_ino) == (want.st_dev, want.st_ino):
                return True
    except FileNotFoundError:
        pass
    return False


def report(tmreport, directory, args, fifo=None, pass_fds=()):
    """tmreport's status, standard output and standard error; None for a run
    stopped after HANG seconds. A FIFO's writer writes the log only once
    tmreport has the FIFO open, and then closes it."""
    run = subprocess.Popen([tmreport] + args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           pass_fds=pass_fds, env={"PATH": os.environ.get("PATH", ""), "LC_ALL": "C.UTF-8"})
    if fifo is not None:
        path = os.path.join(directory, PRGTIM)
        deadline = time.monotonic() + HANG
        while run.poll() is None and not has_open(run.pid, path) and time.monotonic() < deadline:
            time.sleep(0.01)
        # Late enough that a read that does not wait finds the FIFO empty.
        time.sleep(0.2)
        fifo.write(LOG[:20])
        time.sleep(0.2)
        fifo.write(LOG[20:])
        fifo.close_writer()
    try:
        out, err = run.communicate(timeout=HANG)
    except subprocess.TimeoutExpired:
        run.kill()
        run.communicate()
        return None
    return run.returncode, out, err


def check_report(tmreport, name, make, reason, failures):
    directory = ts.fresh_dir({GOOD: LOG})
    path = os.path.join(directory, PRGTIM)
    fifo = None
    if make is None:
        fifo = Fifo(path)
    elif make(path) is False:
        ts.remove(directory)
        return False
    runs = [([], fifo)]
    if reason is not None:
        runs.append(([GOOD, PRGTIM], None))
    for args, writer in runs:
        what = " ".join(["tmreport"] + args) + " on " + name
        got = report(tmreport, directory, args, writer)
        if got is None:
            failures.append("%s: still running after %d s" % (what, HANG))
            continue
        status, out, err = got
        if reason is None:
            want = (0, LOG_LINE if writer else EMPTY_LINE, b"")
            got = (status, out[out.rfind(b"\n", 0, len(out) - 1) + 1:], err)
        else:
            want = (1, LOG_LINE if GOOD in args else b"", ("tmreport: %s: %s\n" % (PRGTIM, reason)).encode())
            got = (status, out[out.rfind(b"business use"):] if out else out, err)
        if got != want:
            failures.append("%s: status, statement line and standard error %r, want %r" % (what, got, want))
    if fifo is not None:
        fifo.left()
    ts.remove(directory)
    return True


def check_report_on_a_pipe(tmreport, failures):
    """A pipe named by /dev/fd, as a shell's <(...) gives it."""
    directory = ts.fresh_dir({})
    read_end, write_end = os.pipe()
    os.write(write_end, LOG)
    os.close(write_end)
    got = report(tmreport, directory, ["/dev/fd/%d" % read_end], pass_fds=(read_end,))
    os.close(read_end)
    ts.remove(directory)
    if got is None or got[0] != 0 or not got[1].endswith(LOG_LINE) or got[2] != b"":
        failures.append("tmreport on a pipe: %r" % (got,))


CALL = re.compile(r"^(?:(\d+) +)?(\w+)\((.*)\) += (-?\d+)")


def calls_on_the_log(trace):
    """For each open of PRGTIM.DTA that gave a descriptor, the calls on it
    up to its close, by name."""
    opened = {}  # (pid, fd) -> the calls on it so far
    found = []
    with open(trace, errors="replace") as lines:
        for line in lines:
            match = CALL.match(line)
            if not match:
                continue
            pid, call, args, result = match.groups()
            if call in ("open", "openat") and '"%s"' % PRGTIM in args and int(result) >= 0:
                opened[(pid, result)] = []
                found.append(opened[(pid, result)])
                continue
            fd = re.match(r"(\d+)[,)]?", args + ")")
            calls = opened.get((pid, fd.group(1))) if fd else None
            if calls is not None:
                calls.append(call)
                if call == "close":
                    del opened[(pid, fd.group(1))]
    return found


def check_tmlog(tmlog, name, make, reason, failures):
    directory = ts.fresh_dir({TMSTRT: ts.START_RECORD})
    path = os.path.join(directory, PRGTIM)
    fifo = None
    if make is None:
        fifo = Fifo(path)
        fifo.write(LOG)
    elif make(path) is False:
        ts.remove(directory)
        return False
    before = os.lstat(path)
    link = os.readlink(path) if os.path.islink(path) else None
    trace = os.path.join(directory, ".trace")
    try:
        run = ts.run_in_pty(["strace", "-f", "-qq", "-o", trace, "-e", "trace=%desc"] + ts.clock_env() + [tmlog],
                           directory, ts.SESSION_KEYS, timeout=HANG)
        _, text = run.report_row()
        if text is None or not text.startswith("Disk Media Error at address "):
            failures.append("tmlog on %s: report %r" % (name, text))
        said = run.output[run.output.rfind(b"tmlog: "):] if b"tmlog: " in run.output else None
        want = ("tmlog: %s: %s (check the disk and the file, then run tmlog again)\r\n" % (PRGTIM, reason)).encode()
        if said != want:
            failures.append("tmlog on %s: standard error %r, want %r" % (name, said, want))
        if run.status != 1:
            failures.append("tmlog on %s: status %d" % (name, run.status))
        with open(trace, errors="replace") as lines:
            if not any(PRGTIM in line and "open" in line.split("(", 1)[0] for line in lines):
                failures.append("tmlog on %s: never opened the log" % name)
        opens = calls_on_the_log(trace)
        # A FIFO or a device opens; a link, a directory to write or a socket does not.
        if bool(opens) != (stat.S_ISFIFO(before.st_mode) or stat.S_ISCHR(before.st_mode)):
            failures.append("tmlog on %s: %d opens of the log that gave a descriptor" % (name, len(opens)))
        for calls in opens:
            if len(calls) != 2 or calls[0] not in ("fstat", "newfstatat", "statx") or calls[1] != "close":
                failures.append("tmlog on %s: calls on the log's descriptor %s, want its fstat and its close"
                                % (name, calls))
        os.remove(trace)
    except AssertionError as error:
        failures.append("tmlog on %s: %s" % (name, error))
    after = os.lstat(path)
    if stat.S_IFMT(after.st_mode) != stat.S_IFMT(before.st_mode) or after.st_ino != before.st_ino or (
            os.readlink(path) if os.path.islink(path) else None) != link:
        failures.append("tmlog on %s: the name was changed" % name)
    if stat.S_ISDIR(after.st_mode) and os.listdir(path):
        failures.append("tmlog on %s: wrote %s in it" % (name, os.listdir(path)))
    if fifo is not None and fifo.left() != LOG:
        failures.append("tmlog on %s: what the writer put in the FIFO was read, or more was written" % name)
    if sorted(os.listdir(directory)) != [PRGTIM, TMSTRT]:
        failures.append("tmlog on %s: left %s" % (name, sorted(os.listdir(directory))))
    ts.remove(directory)
    return True


def main():
    tmlog, tmreport = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    failures = []
    skipped = []
    for name, (make, report_reason, tmlog_reason) in KINDS.items():
        made = check_report(tmreport, name, make, report_reason, failures)
        made = check_tmlog(tmlog, name, make, tmlog_reason, failures) and made
        if not made:
            skipped.append(name)
    check_report_on_a_pipe(tmreport, failures)
    for name in skipped:
        print("skipped %s: this run may not make one" % name)
    return ts.finish(failures, "%d kinds of log that is not a regular file, %d skipped, %d failures"
                    % (len(KINDS), len(skipped), len(failures)))


if __name__ == "__main__":
    sys.exit(main())
