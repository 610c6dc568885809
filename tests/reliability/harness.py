"""Runs the real programs in an 80x25 pseudo-terminal, with the clock set by
libfaketime, keys typed at them and their screen rebuilt by a terminal
emulator (pyte), for the reliability tests."""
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

import pyte


def _private_shared_memory():
    """Runs the test in a mount namespace of its own with an empty /dev/shm.

    libfaketime makes a semaphore and a shared memory object in /dev/shm,
    named by the process id, and takes them away only when the process ends
    normally. A run killed by a signal leaves them behind, and a later
    process with the same id whose semaphore is gone but whose memory object
    is still there ends at once with status 1 ("shm_open failed: File
    exists"), before the program has done anything. A private /dev/shm holds
    only the objects of this test's own runs. Without the right to make a
    mount namespace (not root) the test runs as it is."""
    if os.environ.get("TIMELOG_PRIVATE_SHM") == "1" or not os.path.isfile(sys.argv[0]) or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "--mount", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        return
    os.environ["TIMELOG_PRIVATE_SHM"] = "1"
    os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                          'mount -t tmpfs -o size=64m,mode=1777 tmpfs /dev/shm && exec "$0" "$@"',
                          sys.executable] + sys.argv)


_private_shared_memory()

# The build finds libfaketime for the machine's architecture; run by hand,
# the first one installed.
FAKETIME_LIB = os.environ.get("FAKETIME_LIB") or (sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")) + [""])[0]
START_RECORD = b'"03-14-1988","START= 09:05",545\r\n\x1a'.ljust(128, b"\0")
SESSION_KEYS = b"js\rledger\r\r\r\r"
RECORD = b'"03-14-1988","START= 09:05","JS","LEDGER","",135,0\r\n'


# How long a run or a wait may take before it counts as failed: long, for a
# machine that is busy with other builds and tests.
DEADLINE = 120.0


def wait_for(what, condition, timeout=DEADLINE):
    """Polls `condition` until it holds; after `timeout` seconds an
    AssertionError saying that `what` did not happen."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %d s waiting for %s" % (timeout, what))
        time.sleep(0.02)


def blocked_on_lock(pid):
    """Whether the process waits for a file lock (a blocked entry of
    /proc/locks, marked "->")."""
    with open("/proc/locks") as locks:
        return any("->" in line and line.split()[5] == str(pid) for line in locks)


def clock_env(when="1988-03-14 11:20:00.003"):
    return [
        "env", "LD_PRELOAD=" + FAKETIME_LIB, "FAKETIME=" + when, "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC",
        "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
    ]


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


def fresh_dir(files):
    directory = tempfile.mkdtemp(prefix="timelog-")
    for name, content in files.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(content)
    return directory


def read(directory, name):
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as content:
        return content.read()


def records(log):
    """The record lines a reader sees, up to the first end-of-file mark,
    without their CR LF; anything after the last CR LF comes last, as it is.
    Zero bytes carry no data: a line of nothing else is no line."""
    if log is None:
        return []
    lines = log.split(b"\x1a", 1)[0].rstrip(b"\0").split(b"\r\n")
    return [line for line in lines if line.strip(b"\0")]


def remove(directory):
    shutil.rmtree(directory, ignore_errors=True)


ERROR_CLASSES = {
    "disk full": errno.ENOSPC,
    "write-protected": errno.EROFS,
    "not ready": errno.ENXIO,
    "media error": errno.EIO,
    "cannot create": errno.EMFILE,
}


def finish(failures, summary):
    """Prints each failure and the summary; the exit status for the test."""
    for failure in failures:
        print("FAIL " + failure)
    print(summary)
    return 1 if failures else 0
