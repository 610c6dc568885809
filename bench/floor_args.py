#!/usr/bin/env python3
"""Reads an strace of a program run and prints the arguments that make its
floor do the same terminal writes and the same usage log writes and fsyncs:
    floor_args.py start TRACE  ->  N1 N2
    floor_args.py log TRACE    ->  N1 N2 N3 N4 OP...
Terminal writes past the floor's last one are added to its last one."""
import re
import sys

mode, trace = sys.argv[1], sys.argv[2]
slots = 2 if mode == "start" else 4
terminal = []
ops = []
log_fd = directory_fd = None
for line in open(trace, encoding="latin-1"):
    opened = re.match(r'openat\(AT_FDCWD, "([^"]*)", .*\) = (\d+)$', line)
    if opened:
        if opened.group(1) == "PRGTIM.DTA":
            log_fd = opened.group(2)
        elif opened.group(1) == ".":
            directory_fd = opened.group(2)
        continue
    written = re.match(r'write\(1, .*, (\d+)\) += (\d+)$', line)
    if written:
        terminal.append(int(written.group(2)))
        continue
    block = re.match(r'pwrite64\((\d+), .*, (\d+), (\d+)\) += \d+$', line)
    if block and block.group(1) == log_fd:
        ops.append("w%s+%s" % (block.group(3), block.group(2)))
        continue
    synced = re.match(r'fsync\((\d+)\) += 0$', line)
    if synced:
        if synced.group(1) == log_fd:
            ops.append("s")
        elif synced.group(1) == directory_fd:
            ops.append("d")
terminal += [0] * (slots - len(terminal))
counts = terminal[:slots - 1] + [sum(terminal[slots - 1:])]
print(" ".join(str(n) for n in counts + (ops if mode == "log" else [])))
