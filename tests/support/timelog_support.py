"""What the Python tests of the programs share: usage-log records and logs
as tmlog writes them; the real programs run, in an 80x25 pseudo-terminal
with the clock set by libfaketime and the screen rebuilt by a terminal
emulator (pyte), or under strace; a log held under the lock an append takes;
and the failures a test gathers for one report at the end.

A test in another folder finds this one by its own path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
"""
import errno
import fcntl
import glob
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

# --- records and logs --------------------------------------------------------

BLOCK = 128
MARK = b"\x1a"


def record(date, start, name, program, comments, business, non_business):
    """A usage-log record line as tmlog writes it, CR LF included; each value
    as bytes, the start without its "START= "."""
    return (b'"%s","START= %s","%s","%s","%s",%s,%s\r\n'
            % (date, start, name, program, comments, business, non_business))


def marked_log(lines, filler=b"\0"):
    """A log of these lines as tmlog leaves it: the end-of-file mark, then
    zero bytes (or `filler`) up to a whole block."""
    data = lines + MARK
    return data + filler * (-len(data) % BLOCK)


START_RECORD = marked_log(b'"03-14-1988","START= 09:05",545\r\n')
SESSION_KEYS = b"js\rledger\r\r\r\r"
# The record of a session typed with SESSION_KEYS at 11:20 after START_RECORD.
RECORD = record(b"03-14-1988", b"09:05", b"JS", b"LEDGER", b"", b"135", b"0")


def records(log):
    """The record lines a reader sees, up to the first end-of-file mark,
    without their CR LF; anything after the last CR LF comes last, as it is.
    Zero bytes carry no data: a line of nothing else is no line."""
    if log is None:
        return []
    lines = log.split(MARK, 1)[0].rstrip(b"\0").split(b"\r\n")
    return [line for line in lines if line.strip(b"\0")]


def fresh_dir(files):
    """A new directory holding these files (name: bytes)."""
    directory = tempfile.mkdtemp(prefix="timelog-")
    for name, content in files.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(content)
    return directory


def read(directory, name):
    """A file's bytes; None when there is no such file."""
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as content:
        return content.read()


def remove(directory):
    shutil.rmtree(directory, ignore_errors=True)


# --- running the programs ----------------------------------------------------

# A run's environment: the PATH and a UTF-8 locale, nothing else of the
# environment the tests run in.
PLAIN_ENV = {"PATH": os.environ.get("PATH", ""), "LC_ALL": "C.UTF-8"}
# The same without the leak check at the end of a sanitizer build's run,
# which cannot work under strace.
NO_LEAK_CHECK_ENV = dict(PLAIN_ENV, ASAN_OPTIONS="detect_leaks=0")

# How long a run or a wait may take before it counts as failed: long, for a
# machine that is busy with other builds and tests.
DEADLINE = 120.0

# The errors injected at a disk operation, by the class of failure each is.
ERROR_CLASSES = {
    "disk full": errno.ENOSPC,
    "write-protected": errno.EROFS,
    "not ready": errno.ENXIO,
    "media error": errno.EIO,
    "cannot create": errno.EMFILE,
}


def private_shared_memory():
    """Runs the test in a mount namespace of its own with an empty /dev/shm.

    libfaketime makes a semaphore and a shared memory object in /dev/shm,
    named by the process id, and takes them away only when the process ends
    normally. A run killed by a signal leaves them behind, and a later
    process with the same id whose semaphore is gone but whose memory object
    is still there ends at once with status 1 ("shm_open failed: File
    exists"), before the program has done anything. A private /dev/shm holds
    only the objects of this test's own runs. Without the right to make a
    mount namespace (not root) the test runs as it is. A test that runs the
    programs under libfaketime calls this first: it starts the test again."""
    if os.environ.get("TIMELOG_PRIVATE_SHM") == "1" or not os.path.isfile(sys.argv[0]) or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "--mount", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        return
    os.environ["TIMELOG_PRIVATE_SHM"] = "1"
    os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                          'mount -t tmpfs -o size=64m,mode=1777 tmpfs /dev/shm && exec "$0" "$@"',
                          sys.executable] + sys.argv)


# The build finds libfaketime for the machine's architecture; run by hand,
# the first one installed.
FAKETIME_LIB = os.environ.get("FAKETIME_LIB") or (sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")) + [""])[0]


def clock_env(when="1988-03-14 11:20:00.003"):
    """The start of a command line that runs a program with its clock set."""
    return [
        "env", "LD_PRELOAD=" + FAKETIME_LIB, "FAKETIME=" + when, "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC",
        "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
    ]


def wait_for(what, condition, timeout=DEADLINE):
    """Polls `condition` until it holds; after `timeout` seconds an
    AssertionError saying that `what` did not happen."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %d s waiting for %s" % (timeout, what))
        time.sleep(0.02)


class Run:
    """What one run left: its exit status, screen, cursor and terminal modes."""

    def __init__(self, status, rows, cursor, cursor_hidden, modes_kept, output):
        self.status = status
        self.rows = rows
        self.cursor = cursor
        self.cursor_hidden = cursor_hidden
        self.modes_kept = modes_kept
        self.output = output

    def ending(self):
        """The exit status and the screen's last line that is not blank, to
        tell why a run ended where it did."""
        lines = [row.rstrip() for row in self.rows if row.strip()]
        return "status %s, last line %r" % (self.status, lines[-1] if lines else "")

    def report_row(self):
        """The row (from 1) and text of the line holding a failure report."""
        for number, text in enumerate(self.rows, 1):
            if " at address " in text:
                return number, text.rstrip()
        return None, None


def read_on(fd, stream, wait):
    """What the pty gives within `wait` seconds, fed to the screen; None
    once the program's side is closed."""
    ready, _, _ = select.select([fd], [], [], wait)
    if not ready:
        return b""
    try:
        data = os.read(fd, 65536)
    except OSError:
        return None
    if not data:
        return None
    stream.feed(data)
    return data


def run_in_pty(argv, cwd, keys=b"", timeout=DEADLINE, signal_when=None):
    """Runs argv in a fresh pty; `keys` are typed once the program has drawn
    on it. `signal_when` = (text, signal) sends a signal to the program once
    its screen shows the text."""
    import pyte  # only the tests that read a screen need it

    # The size is set and the modes are taken before the program starts: a
    # program that has already put the terminal in raw mode by the time they
    # are read would seem never to give its modes back.
    fd, terminal = os.openpty()
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    modes_before = termios.tcgetattr(fd)
    pid = os.fork()
    if pid == 0:
        try:
            os.close(fd)
            os.login_tty(terminal)
            os.chdir(cwd)
            # A UTF-8 colour terminal, whatever the environment of the tests.
            os.environ.update(TERM="xterm", LC_ALL="C.UTF-8")
            os.environ.pop("NO_COLOR", None)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    os.close(terminal)
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    output = b""
    typed = False
    signalled = False
    deadline = time.monotonic() + timeout
    status = None
    while time.monotonic() < deadline:
        data = read_on(fd, stream, 0.05)
        if data is None:
            break
        output += data
        # Keys typed before the first screen could reach a terminal not yet
        # in raw mode, however long the program takes to start.
        if not typed and output:
            if keys:
                os.write(fd, keys)
            typed = True
        if signal_when and not signalled and any(signal_when[0] in row for row in screen.display):
            os.kill(pid, signal_when[1])
            signalled = True
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done:
            status = raw
            # The rest of the output, up to the pty's hang-up once the
            # program's side is closed, however late it comes through.
            while time.monotonic() < deadline:
                data = read_on(fd, stream, max(0.0, deadline - time.monotonic()))
                if data is None:
                    break
                output += data
            break
    while status is None and time.monotonic() < deadline:
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done:
            status = raw
        else:
            time.sleep(0.01)
    if status is None:
        os.kill(pid, 9)
        _, status = os.waitpid(pid, 0)
        raise AssertionError("the run did not end within %d s: %r" % (timeout, argv))
    # The pty keeps the modes the program left, also after its hang-up.
    modes_kept = termios.tcgetattr(fd) == modes_before
    os.close(fd)
    code = os.waitstatus_to_exitcode(status)
    return Run(code, list(screen.display), (screen.cursor.y + 1, screen.cursor.x + 1), screen.cursor.hidden,
               modes_kept, output)


def strace_argv(trace, files, cwd, inject=None):
    """The start of a command line that traces a program's calls on `files`
    and the directory `cwd` into `trace`, with an optional fault injected."""
    argv = ["strace", "-qq", "-o", trace]
    for name in files:
        argv += ["-P", name, "-P", os.path.join(cwd, name)]
    argv += ["-P", ".", "-P", cwd]
    if inject:
        argv += ["-e", "inject=" + inject]
    return argv


def traced_calls(trace):
    """The calls of a trace, as (syscall, its line)."""
    calls = []
    with open(trace, errors="replace") as lines:
        for line in lines:
            if "(" in line and not line.startswith("+++") and not line.startswith("---"):
                calls.append((line.split("(", 1)[0], line.rstrip()))
    return calls


# --- holding a lock ----------------------------------------------------------

def hold_lock(path, mode="rb"):
    """The file at `path`, opened and under its exclusive lock, as an append
    holds the log. The lock goes with the file's close, or with release()."""
    held = open(path, mode)
    fcntl.flock(held, fcntl.LOCK_EX)
    return held


def release(held):
    """Gives back the lock of a file from hold_lock; the file stays open."""
    fcntl.flock(held, fcntl.LOCK_UN)


# What tmreport says on standard error once it has waited a second for a
# log's lock.
REPORT_LOCK_NOTICE = b"tmreport: %s: waiting for a run that is writing it\n"


def wait_for_notice(waiting, log, timeout):
    """Reads a tmreport run's standard error until the notice of its wait
    for the log's lock comes, its standard error ends, or `timeout` seconds
    pass; returns what was read and when the notice came (None if not)."""
    notice = REPORT_LOCK_NOTICE % log.encode()
    err = b""
    deadline = time.monotonic() + timeout
    while notice not in err and time.monotonic() < deadline:
        ready, _, _ = select.select([waiting.stderr], [], [], 0.5)
        if ready:
            chunk = os.read(waiting.stderr.fileno(), 4096)
            if not chunk:
                break
            err += chunk
    return err, time.monotonic() if notice in err else None


# --- failures ----------------------------------------------------------------

# The failures of check(), for a test that gathers them in one place.
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def print_failures(found=failures):
    for failure in found:
        print("FAIL", failure)


def finish(found, summary):
    """Prints each failure, then the summary with the verdict; the exit
    status for the test."""
    print_failures(found)
    print(f"{'FAILED' if found else 'passed'}: {summary}")
    return 1 if found else 0
