#!/usr/bin/env bash
# Benchmarks against the floor: each program is timed side by side with a
# small static C program that makes only the system calls the program cannot
# do without (bench/floor.c), in one hyperfine run, on one pseudo-terminal,
# in one directory on the disk of the build tree. The commands alternate in
# rounds; every ratio is the median of the ratios of single runs. Printed as
# one table and written to build-bench/bench-results.txt. Not part of the
# tests' pass or fail.
#   BENCH_ROUNDS (default 15) rounds, BENCH_RUNS (default 30) runs per command.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing cmake g++ make pkg-config nettle-dev libgtest-dev libncurses-dev hyperfine timewarrior python3 bsdutils strace
out=$top/build-bench
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$out" -j "$jobs" --target tmstart tmlog terminal_bytes > /dev/null
export TMSTART=$out/tmstart/tmstart TMLOG=$out/tmlog/tmlog FLOOR=$out/floor
cc -O2 -static -Wall -Wextra -Werror -o "$FLOOR" "$top/bench/floor.c" -ltinfo
export ROUNDS=${BENCH_ROUNDS:-15} RUNS=${BENCH_RUNS:-30}

# The work directory is on the disk of the build tree, not in /tmp, which
# may be a memory file system.
work=$(mktemp -d -p "$out" work.XXXXXX)
shm=$(mktemp -d -p /dev/shm 2>/dev/null || true)
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
export WORK=$work SHM=$shm
filesystem=$(df -PT "$work" | awk 'NR == 2 { print $2 " on " $1 }')

# The start record every session reads, made by the real tmstart, and the
# keys of a session with no refusal and no pause: NAME, PROGRAM, an empty
# COMMENTS, no non-business hours and minutes.
mkdir -p "$work/start"
(cd "$work/start" && script -qfec "$TMSTART" /dev/null > /dev/null)
printf 'js\rledger\r\r\r\r' > "$work/keys"

# Usage logs of real records, the mark 40 bytes into the last block, synced
# once so that no dirty cache is left for the timed fsyncs; their length and
# last two blocks are saved so that every run starts from the same log.
python3 "$top/bench/make_logs.py" "$work" 0 1M 100M 1G
for shape in 0 1M 100M 1G; do cp "$work/start/TMSTRT.DTA" "$work/log-$shape/"; done

# What the programs do, system call by system call, gives each floor its
# terminal writes and its file writes and fsyncs.
probe() {  # DIRECTORY TRACE COMMAND...
  local dir=$1 trace=$2
  shift 2
  (cd "$dir" && script -qfec "strace -o $trace -e trace=openat,write,pwrite64,fsync $*" /dev/null > /dev/null)
}
probe "$work/start" "$work/start.trace" "$TMSTART"
export START_FLOOR="$FLOOR start $(python3 "$top/bench/floor_args.py" start "$work/start.trace")"
echo "$START_FLOOR" > "$work/start.floor"
for shape in 0 1M 100M 1G; do
  $FLOOR restore "$work/log-$shape/PRGTIM.DTA" "$work/log-$shape.saved" "$(cat "$work/log-$shape.length")"
  probe "$work" "$work/log-$shape.trace" "$FLOOR with-keys $work/log-$shape $work/keys $TMLOG"
  echo "$FLOOR log $(python3 "$top/bench/floor_args.py" log "$work/log-$shape.trace")" > "$work/log-$shape.floor"
done

# --- timing: all rounds in one pseudo-terminal ------------------------------------
mkdir -p "$work/timew/data"
touch "$work/timew/timewarrior.cfg"
export TIMEWARRIORDB=$work/timew
# The machine's load around the timing, for the table.
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
script -qfec "bash $top/bench/timing.sh" /dev/null > "$work/timing.log" 2>&1 || {
  cat "$work/timing.log"
  exit 1
}
echo "$load_before / $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) processors" > "$work/load"

# --- bytes to the terminal and pauses, in a pseudo-terminal -------------------------
bytes_table=$("$out/bench/terminal_bytes")
mkdir -p "$work/pty"
(cd "$work/pty" && python3 "$top/bench/pty_session.py" -- "$TMSTART") > "$work/pty-start.json"
(cd "$work/pty" && python3 "$top/bench/pty_session.py" --keys 'js\rledger\r\r\r\r' -- "$TMLOG") > "$work/pty-log.json"
# A too-long NAME gives the 16-tick pause; 9 non-business hours, more than
# the few seconds since the start record, give the 8-tick one.
mkdir -p "$work/pause"
(cd "$work/pause" && script -qfec "$TMSTART" /dev/null > /dev/null &&
  python3 "$top/bench/pty_session.py" --gap 0.02 --line-gap 2 \
    --keys 'abcdefghijkl\rjs\rledger\r\r9\r\r\r\r' -- "$TMLOG") > "$work/pause.json"

results=$out/bench-results.txt
python3 "$top/bench/report.py" "$work" "$filesystem" "$bytes_table" | tee "$results"

# Rows of other benchmarks that follow the same rules join the table.
if [ -f "$top/bench/tmreport_bench.sh" ]; then
  bash "$top/bench/tmreport_bench.sh" "$out" "$work" | tee -a "$results"
fi
echo "written to $results"
