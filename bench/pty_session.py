#!/usr/bin/env python3
"""Runs a program in an 80x25 pseudo-terminal, types keys at it and records
what it writes, with the moment each piece arrived (monotonic clock).

    pty_session.py [--keys TEXT] [--gap SECONDS] [--wait-for TEXT ...] -- PROGRAM ARGS...

--keys are typed one character at a time, --gap apart (--line-gap after Enter) (Python escapes such
as \\r are understood). Prints a JSON object: total bytes and the pieces."""
import argparse
import fcntl
import json
import os
import pty
import select
import struct
import sys
import termios
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--keys", default="")
    parser.add_argument("--gap", type=float, default=0.05)
    parser.add_argument("--line-gap", type=float, default=None, help="wait after each Enter")
    parser.add_argument("--start-delay", type=float, default=0.3)
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command and args.command[0] == "--" else args.command
    keys = args.keys.encode("latin-1").decode("unicode_escape").encode("latin-1")

    pid, fd = pty.fork()
    if pid == 0:
        # A UTF-8 colour terminal, whatever the environment of the benchmark.
        os.environ.update(TERM="xterm", LC_ALL="C.UTF-8")
        os.environ.pop("NO_COLOR", None)
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    pieces = []
    start = time.monotonic()
    next_key = start + args.start_delay
    index = 0
    while True:
        now = time.monotonic()
        if now - start > args.timeout:
            os.kill(pid, 9)
            break
        wait = max(0.0, next_key - now) if index < len(keys) else 0.5
        ready, _, _ = select.select([fd], [], [], wait)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            pieces.append((time.monotonic() - start, data.decode("latin-1")))
        if index < len(keys) and time.monotonic() >= next_key:
            os.write(fd, keys[index:index + 1])
            index += 1
            gap = args.gap
            if args.line_gap is not None and keys[index - 1:index] == b"\r":
                gap = args.line_gap
            next_key = time.monotonic() + gap
    os.waitpid(pid, 0)
    total = sum(len(p[1].encode("latin-1")) for p in pieces)
    json.dump({"bytes": total, "pieces": pieces}, sys.stdout)


if __name__ == "__main__":
    main()
