#!/usr/bin/env python3
"""Prints bench/run.sh's table from the files it left in WORK. Every ratio is
taken within one hyperfine run (a round); the table shows the median over the
rounds, with the lowest and highest round in brackets."""
import glob
import json
import statistics
import sys

work, filesystem, bytes_table = sys.argv[1], sys.argv[2], sys.argv[3]
SHAPES = ["0", "1M", "100M", "1G"]


def rounds(prefix):
    """Each round's medians in ms, in the command order of the first round."""
    found, order = [], None
    for path in sorted(glob.glob("%s/%s-*.json" % (work, prefix))):
        medians = {r["command"]: r["median"] * 1000 for r in json.load(open(path))["results"]}
        order = order or list(medians)
        found.append([medians[command] for command in order])
    return found


def summary(values, form="%.2f"):
    return (form % statistics.median(values)) + " [" + (form % min(values)) + "-" + (form % max(values)) + "]"


def goal(measured, limit):
    return "met" if measured <= limit else "MISSED by %.0f%%" % ((measured / limit - 1) * 100)


lines = ["all on %s; %d rounds, ratios are medians of per-round ratios [lowest-highest round]" % (
    filesystem, len(rounds("start"))),
         "load average (1, 5, 15 min) before / after the timing: " + open("%s/load" % work).read().strip()]

start = rounds("start")
ratio = [r[2] / r[1] for r in start]
lines.append("start-up (pseudo-terminal), median ms")
lines.append("  /bin/true            %s" % summary([r[0] for r in start]))
lines.append("  floor of tmstart     %s" % summary([r[1] for r in start]))
lines.append("  tmstart              %s" % summary([r[2] for r in start]))
lines.append("  tmstart / floor      %s   goal <= 1.10: %s" % (summary(ratio), goal(statistics.median(ratio), 1.10)))
lines.append("  tmstart / /bin/true  %s" % summary([r[2] / r[0] for r in start]))
if all(len(r) > 3 for r in start):
    lines.append("  timew start          %s   (tmstart takes %s of it)" % (
        summary([r[3] for r in start]), summary([r[2] / r[3] for r in start])))
shm = rounds("shm")
if shm:
    lines.append("  in a memory file system: floor %s, tmstart %s, tmstart / floor %s" % (
        summary([r[0] for r in shm]), summary([r[1] for r in shm]), summary([r[1] / r[0] for r in shm])))

log = rounds("log")
launch = [r[1] - r[0] for r in log]
lines.append("tmlog session, keys from a file, log restored before every run, median ms")
lines.append("  starting through the key launcher costs %s ms; the corrected ratio takes it off both" % summary(launch))
for i, shape in enumerate(SHAPES):
    floor = [r[2 + 2 * i] for r in log]
    tmlog = [r[3 + 2 * i] for r in log]
    raw = [t / f for t, f in zip(tmlog, floor)]
    corrected = [(t - l) / (f - l) for t, f, l in zip(tmlog, floor, launch)]
    verdict = "   goal <= 1.15: " + goal(statistics.median(corrected), 1.15) if shape == "1M" else ""
    lines.append("  log of %-4s floor %s  tmlog %s  ratio %s  corrected %s%s" % (
        shape, summary(floor), summary(tmlog), summary(raw), summary(corrected), verdict))
for i, shape in ((2, "100M"), (3, "1G")):
    flat = [r[3 + 2 * i] / r[3 + 2] for r in log]
    lines.append("  tmlog on %-4s / on 1M  %s   goal flat (<= 1.05): %s" % (
        shape, summary(flat), goal(statistics.median(flat), 1.05)))

lines.append("  the floors' system calls after their start-up (terminal bytes per write, file writes, fsyncs):")
lines.append("    tmstart: " + open("%s/start.floor" % work).read().split(" start ", 1)[1].strip())
for shape in SHAPES:
    lines.append("    log of %s: %s" % (shape, open("%s/log-%s.floor" % (work, shape)).read().split(" log ", 1)[1].strip()))
lines.append("bytes to the terminal")
for row in bytes_table.splitlines()[1:]:
    name, sent, fewest, ratio_text = row.split("\t")
    lines.append("  %s: %s bytes, fewest %s, ratio %s   goal <= 1.05: %s" % (
        name, sent, fewest, ratio_text, goal(int(sent) / int(fewest), 1.05)))
pty = {name: json.load(open("%s/pty-%s.json" % (work, name))) for name in ("start", "log")}
lines.append("  measured in a pty: tmstart %d bytes in %d reads, tmlog session %d bytes" % (
    pty["start"]["bytes"], len(pty["start"]["pieces"]), pty["log"]["bytes"]))

lines.append("pauses: measured, nominal, error")
pieces = json.load(open("%s/pause.json" % work))["pieces"]
tick = 65536 / 1193180


def after(marker):
    for i, (t, text) in enumerate(pieces):
        if marker in text and i + 1 < len(pieces):
            return (pieces[i + 1][0] - t) * 1000
    return None


for name, marker, ticks in (("16-tick pause (beep + 16 ticks)", "characters.", 20),
                            ("8-tick pause (beep + 8 ticks)", "redo last input", 12)):
    nominal = ticks * tick * 1000
    measured = after(marker)
    if measured is None:
        lines.append("  %s: not seen" % name)
    else:
        lines.append("  %s: %.1f ms against %.1f ms, %+.1f ms   goal within 5 ms: %s" % (
            name, measured, nominal, measured - nominal, goal(abs(measured - nominal), 5)))
print("\n".join(lines))
