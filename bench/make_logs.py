#!/usr/bin/env python3
"""Writes usage logs of real records for the bench: WORK/log-SHAPE/PRGTIM.DTA
for each SHAPE (0, or a length such as 1M or 1G), whole record lines up to an
end-of-file mark 40 bytes into the last block and zero filler after it. Saves
each log's length (WORK/log-SHAPE.length) and its last two blocks
(WORK/log-SHAPE.saved) for `floor restore`. A shape of 0 has no log at all."""
import os
import sys

MARK_AT = 40
LINE = b'"12-22-2026","START= 09:05","JS","LEDGER","",135,0\r\n'


def line_with_comment(length):
    """A record line of exactly `length` bytes (its comment fills it out)."""
    comment = b"X" * (length - len(LINE))
    assert 0 <= len(comment) <= 24
    return LINE.replace(b'"",', b'"' + comment + b'",', 1)


def write_log(path, size):
    data_length = size - 128 + MARK_AT
    # The last three lines take up what whole plain lines leave over.
    count = data_length // len(LINE) - 3
    rest = data_length - count * len(LINE)
    last = [line_with_comment(rest // 3), line_with_comment(rest // 3), line_with_comment(rest - 2 * (rest // 3))]
    chunk_lines = 20000
    with open(path, "wb") as log:
        chunk = LINE * chunk_lines
        for _ in range(count // chunk_lines):
            log.write(chunk)
        log.write(LINE * (count % chunk_lines))
        for line in last:
            log.write(line)
        log.write(b"\x1a" + bytes(127 - MARK_AT))
        log.flush()
        os.fsync(log.fileno())
    assert os.path.getsize(path) == size


def main():
    work = sys.argv[1]
    for shape in sys.argv[2:]:
        units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
        size = int(shape[:-1]) * units[shape[-1]] if shape[-1] in units else int(shape)
        directory = os.path.join(work, "log-" + shape)
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, "PRGTIM.DTA")
        saved = b""
        if size > 0:
            write_log(path, size)
            with open(path, "rb") as log:
                log.seek(size - 256)
                saved = log.read(256)
        with open(os.path.join(work, "log-%s.saved" % shape), "wb") as out:
            out.write(saved or b"\0")
        with open(os.path.join(work, "log-%s.length" % shape), "w") as out:
            out.write(str(size))


if __name__ == "__main__":
    main()
