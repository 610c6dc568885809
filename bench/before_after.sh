#!/usr/bin/env bash
# tmlog of two versions side by side with the floor, in one hyperfine run on
# one pseudo-terminal, appending to the same usage logs (1 MB and 100 MB,
# restored before every run) in a directory on the disk of the build tree.
# Shows whether a change costs anything beside the noise.
#   bench/before_after.sh COMMIT   (the version before; default: HEAD~1)
#   BENCH_RUNS (default 40) runs per command.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing cmake g++ make pkg-config nettle-dev libncurses-dev hyperfine python3 bsdutils strace git
before=${1:-HEAD~1}
out=$top/build-bench
runs=${BENCH_RUNS:-40}
mkdir -p "$out"
cmake -S "$top" -B "$out/after" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
cmake --build "$out/after" -j "$(nproc)" --target tmstart tmlog > /dev/null
rm -rf "$out/before-src"
git -C "$top" worktree add -q --detach "$out/before-src" "$before"
trap 'git -C "$top" worktree remove --force "$out/before-src"; rm -rf "${work:-}"' EXIT
cmake -S "$out/before-src" -B "$out/before" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
cmake --build "$out/before" -j "$(nproc)" --target tmlog > /dev/null
floor=$out/floor
cc -O2 -static -Wall -Wextra -Werror -o "$floor" "$top/bench/floor.c" -ltinfo

work=$(mktemp -d -p "$out" work.XXXXXX)
mkdir -p "$work/start"
(cd "$work/start" && script -qfec "$out/after/tmstart/tmstart" /dev/null > /dev/null)
printf 'js\rledger\r\r\r\r' > "$work/keys"
python3 "$top/bench/make_logs.py" "$work" 1M 100M
args=()
for shape in 1M 100M; do
  cp "$work/start/TMSTRT.DTA" "$work/log-$shape/"
  restore="$floor restore $work/log-$shape/PRGTIM.DTA $work/log-$shape.saved $(cat "$work/log-$shape.length")"
  $restore
  (cd "$work" && script -qfec "strace -o $work/$shape.trace -e trace=openat,write,pwrite64,fsync \
    $floor with-keys $work/log-$shape $work/keys $out/after/tmlog/tmlog" /dev/null > /dev/null)
  floor_log="$floor log $(python3 "$top/bench/floor_args.py" log "$work/$shape.trace")"
  args+=(--prepare "$restore" "$floor with-keys $work/log-$shape $work/keys $floor_log"
         --prepare "$restore" "$floor with-keys $work/log-$shape $work/keys $out/before/tmlog/tmlog"
         --prepare "$restore" "$floor with-keys $work/log-$shape $work/keys $out/after/tmlog/tmlog")
done
echo "on $(df -PT "$work" | awk 'NR == 2 { print $2 }'), load $(cut -d ' ' -f 1-3 /proc/loadavg); before: $before"
script -qfec "hyperfine -N --style=basic --warmup 5 --runs $runs ${args[*]@Q}" /dev/null
