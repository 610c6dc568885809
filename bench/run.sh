#!/usr/bin/env bash
# Benchmarks, side by side in one run, printed as one table and written to
# build-bench/bench-results.txt. Not part of the tests' pass or fail.
#   - start-up: tmstart against /bin/true and `timew start`, in a pseudo-terminal
#   - bytes sent to the terminal against the fewest that draw the same screens
#   - appending to usage logs of 0, 1 MB, 100 MB and 1 GB (sparse)
#   - the 16-tick and 8-tick pauses against their nominal length
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing cmake g++ make libgtest-dev hyperfine timewarrior faketime python3 bsdutils
out=$top/build-bench
cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$out" -j "$(nproc)" --target tmstart tmlog terminal_bytes > /dev/null
TMSTART=$out/tmstart/tmstart
TMLOG=$out/tmlog/tmlog
FAKE="env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$out/bench-results.txt
: > "$results"
line() { printf '%s\n' "$*" | tee -a "$results"; }
median_ms() { python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print(" ".join("%.2f" % (x["median"]*1000) for x in r))' "$1"; }

# --- start-up -------------------------------------------------------------------
mkdir -p "$work/start" "$work/timew/data"
touch "$work/timew/timewarrior.cfg"
(cd "$work/start" && TIMEWARRIORDB=$work/timew script -qfec \
  "hyperfine -N --warmup 20 --runs 300 --output=inherit --export-json $work/start.json \
     '/bin/true' '$TMSTART' 'timew start bench'" /dev/null > "$work/start.log")
read -r t_true t_start t_timew < <(median_ms "$work/start.json")
# The same in a memory file system, where the record's fsync costs nothing.
shm=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
(cd "$shm" && script -qfec "hyperfine -N --warmup 20 --runs 300 --output=inherit --export-json $work/shm.json \
     '$TMSTART'" /dev/null > /dev/null)
rm -rf "$shm"
t_shm=$(median_ms "$work/shm.json")
ratio_true=$(python3 -c "print('%.2f' % ($t_start / $t_true))")
ratio_timew=$(python3 -c "print('%.2f' % ($t_start / $t_timew))")

# --- bytes to the terminal ------------------------------------------------------
bytes_table=$("$out/bench/terminal_bytes")
(cd "$work/start" && python3 "$top/bench/pty_session.py" -- $FAKE FAKETIME='1988-03-14 09:05:00.003' "$TMSTART") > "$work/pty-start.json"
(cd "$work/start" && python3 "$top/bench/pty_session.py" --keys 'js\rledger\r\r\r30\r' -- \
  $FAKE FAKETIME='1988-03-14 11:20:00.003' "$TMLOG") > "$work/pty-log.json"
pty_bytes() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["bytes"])' "$1"; }

# --- appending to logs of several sizes ------------------------------------------
mkdir -p "$work/append"
cp "$work/start/TMSTRT.DTA" "$work/append/"
append_rows=()
for size in 0 1M 100M 1G; do
  prepare="rm -f PRGTIM.DTA"
  [ "$size" != 0 ] && prepare="rm -f PRGTIM.DTA; truncate -s $size PRGTIM.DTA"
  (cd "$work/append" && hyperfine --warmup 3 --runs 30 --prepare "$prepare" --export-json "$work/append-$size.json" \
    "printf 'js\\rledger\\r\\r\\r\\r' | $TMLOG > /dev/null" > /dev/null 2>&1)
  append_rows+=("$size $(median_ms "$work/append-$size.json")")
done

# --- pause accuracy -------------------------------------------------------------
mkdir -p "$work/pause"
cp "$work/start/TMSTRT.DTA" "$work/pause/"
(cd "$work/pause" && python3 "$top/bench/pty_session.py" --gap 0.02 --line-gap 2 \
  --keys 'abcdefghijkl\rjs\rledger\r\r9\r\r\r\r' -- $FAKE FAKETIME='1988-03-14 11:20:00.003' "$TMLOG") > "$work/pause.json"
pauses=$(python3 - "$work/pause.json" <<'PY'
import json, sys
pieces = json.load(open(sys.argv[1]))["pieces"]
tick = 65536 / 1193180
def after(marker, ticks):
    for i, (t, text) in enumerate(pieces):
        if marker in text:
            return (pieces[i + 1][0] - t) * 1000, ticks * tick * 1000
    return None, ticks * tick * 1000
for name, marker, ticks in (("16-tick pause (beep + 16 ticks)", "characters.", 20),
                            ("8-tick pause (beep + 8 ticks)", "redo last input", 12)):
    measured, nominal = after(marker, ticks)
    print("%s\t%.1f ms\t%.1f ms\t%+.1f ms" % (name, measured, nominal, measured - nominal))
PY
)

# --- the table --------------------------------------------------------------------
line "start-up, median (pseudo-terminal)"
line "  /bin/true            ${t_true} ms"
line "  tmstart              ${t_start} ms   (${ratio_true}x /bin/true; goal 1.5x)"
line "  timew start          ${t_timew} ms   (tmstart is ${ratio_timew}x of it; goal at most 0.2x)"
line "  tmstart, no fsync    ${t_shm} ms   (in a memory file system: $(python3 -c "print('%.2f' % ($t_shm / $t_true))")x /bin/true)"
line "bytes to the terminal"
while IFS=$'\t' read -r name sent fewest ratio; do
  [ "$name" = run ] && continue
  line "  $name: $sent bytes, fewest $fewest, ratio $ratio   (goal for tmlog 1.3x)"
done <<<"$bytes_table"
line "  measured in a pty: tmstart $(pty_bytes "$work/pty-start.json") bytes, tmlog session $(pty_bytes "$work/pty-log.json") bytes"
line "appending one record, median"
for row in "${append_rows[@]}"; do
  set -- $row
  line "  log of $1: $2 ms"
done
line "pauses: measured, nominal, error (goal under 5 ms)"
while IFS=$'\t' read -r name measured nominal error; do
  line "  $name: $measured against $nominal, $error"
done <<<"$pauses"
echo "written to $results"
