#!/usr/bin/env bash
# tmreport of two versions side by side with the floor (`wc -l` of the same
# log) in one hyperfine run: a statement by month and name and a --check of
# a generated log of about 100 MB, and a statement of a log of 1,000
# records, the common size. Shows whether a change costs anything beside
# the noise.
#   bench/report_before_after.sh COMMIT   (the version before; default: HEAD~1)
#   BENCH_RUNS (default 20) runs per command; TMREPORT_BENCH_BYTES the large
#   log's size.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing cmake g++ make pkg-config nettle-dev libncurses-dev nlohmann-json3-dev hyperfine git
before=${1:-HEAD~1}
out=$top/build-bench
runs=${BENCH_RUNS:-20}
. "$top/bench/versions.sh"
trap 'drop_before_tree; rm -rf "${work:-}"' EXIT
build_before_and_after "$before" before

work=$(mktemp -d -p "$out" report.XXXXXX)
g++ -O2 -std=c++20 -o "$work/make_usage_log" "$top/bench/make_usage_log.cpp"
"$work/make_usage_log" "${TMREPORT_BENCH_BYTES:-100000000}" > "$work/large.DTA"
"$work/make_usage_log" 60000 > "$work/small.DTA"
args=()
for log in large small; do
  file=$work/$log.DTA
  args+=("wc -l $file")
  for version in before after; do
    args+=("$out/$version/tmreport/tmreport --by month,name $file")
  done
done
for version in before after; do
  args+=("$out/$version/tmreport/tmreport --check $work/large.DTA")
done
echo "on $(df -PT "$work" | awk 'NR == 2 { print $2 }'), load $(cut -d ' ' -f 1-3 /proc/loadavg); before: $before"
echo "large log: $(wc -l < "$work/large.DTA") lines; small: $(wc -l < "$work/small.DTA") lines"
hyperfine -N --style=basic --warmup 3 --runs "$runs" "${args[@]}" 2>&1
