#!/usr/bin/env bash
# tmreport on a generated usage log of about 1 GB (some 17 million realistic
# records), side by side in one hyperfine run with `wc -l` on the same file
# (the floor) and with an awk program that computes the same sums (what a
# user would write instead), tmreport with one thread, with all cores and
# with its default; then the resident memory of each. Then a log of 1,000
# records, the common size, with the default threads and with one; the
# statement as an HTML page against the same in text on the 1 GB log; and a
# log of 10^6 distinct names by name in text, JSON and HTML, time and memory.
# Prints rows of the benchmark table.
#   tmreport_bench.sh [BUILD_DIR [WORK_DIR]]   (defaults: build-bench, a
#   fresh directory in it); TMREPORT_BENCH_BYTES sets the log's size.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing cmake g++ make pkg-config nettle-dev libgtest-dev nlohmann-json3-dev hyperfine mawk python3 time
out=${1:-$top/build-bench}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$out" -j "$jobs" --target tmreport make_usage_log > /dev/null
tmreport=$out/tmreport/tmreport
if [ $# -ge 2 ]; then
  work=$(mktemp -d -p "$2" tmreport.XXXXXX)
else
  work=$(mktemp -d -p "$out" tmreport.XXXXXX)
fi
trap 'rm -rf "$work"' EXIT
log=$work/PRGTIM.DTA
"$out/bench/make_usage_log" "${TMREPORT_BENCH_BYTES:-1000000000}" > "$log"
records=$(wc -l < "$log")
size=$(stat -c %s "$log")
cores=$(nproc)
awk_program=$top/bench/usage_sums.awk

# The same sums both ways, or the comparison means nothing.
"$tmreport" --by month,name --format csv "$log" > "$work/tmreport.csv"
mawk -f "$awk_program" "$log" > "$work/awk.txt"
python3 - "$work/tmreport.csv" "$work/awk.txt" <<'PY'
import csv, sys
ours = {}
for row in csv.DictReader(open(sys.argv[1], newline="")):
    if row["row"] == "group":
        ours[row["month"] + " " + row["name"]] = (int(row["records"]), float(row["business_minutes"]),
                                                  float(row["non_business_minutes"]))
theirs = {}
for line in open(sys.argv[2]):
    month, name, count, business, non_business = line.split()
    theirs[month + " " + name] = (int(count), float(business), float(non_business))
if ours != theirs:
    sys.exit("tmreport and awk disagree")
PY

cat "$log" > /dev/null  # in the page cache for every command
hyperfine -N --warmup 1 --runs "${TMREPORT_BENCH_RUNS:-5}" --export-json "$work/times.json" \
  "wc -l $log" \
  "mawk -f $awk_program $log" \
  "$tmreport --threads 1 --by month,name $log" \
  "$tmreport --threads $cores --by month,name $log" \
  "$tmreport --by month,name $log" > "$work/hyperfine.log" 2>&1

# The page against the text statement, on the same log.
hyperfine -N --warmup 1 --runs "${TMREPORT_BENCH_RUNS:-5}" --export-json "$work/html.json" \
  "$tmreport --by month,name $log" \
  "$tmreport --by month,name --format html $log" > "$work/hyperfine-html.log" 2>&1

# The common log: 1,000 records.
small=$work/SMALL.DTA
{ head -n 1000 "$log"; printf '\032'; } > "$small"
hyperfine -N --warmup 20 --runs "${TMREPORT_BENCH_SMALL_RUNS:-300}" --export-json "$work/small.json" \
  "$tmreport --by month,name $small" \
  "$tmreport --threads 1 --by month,name $small" > "$work/hyperfine-small.log" 2>&1

# A group per record: 10^6 distinct names, in text and in JSON.
names=$work/NAMES.DTA
python3 - "$names" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for i in range(10**6):
        f.write(b'"03-14-1988","START= 14:00","N%07d","LEDGER","CLIENT A",30,0\r\n' % i)
    f.write(b"\x1a")
PY
time_rss() { /usr/bin/time -f "%e %M" "$@" 2>&1 > /dev/null | tail -1; }
names_text=$(time_rss "$tmreport" --by name "$names")
names_json=$(time_rss "$tmreport" --by name --format json "$names")
names_html=$(time_rss "$tmreport" --by name --format html "$names")

rss() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1; }
rss_wc=$(rss wc -l "$log")
rss_awk=$(rss mawk -f "$awk_program" "$log")
rss_one=$(rss "$tmreport" --threads 1 --by month,name "$log")
rss_all=$(rss "$tmreport" --threads "$cores" --by month,name "$log")
rss_text=$(rss "$tmreport" --by month,name "$log")
rss_html=$(rss "$tmreport" --by month,name --format html "$log")

python3 - "$work/times.json" "$size" "$records" "$cores" "$rss_wc" "$rss_awk" "$rss_one" "$rss_all" \
  "$work/small.json" "$names_text" "$names_json" "$work/html.json" "$rss_text" "$rss_html" "$names_html" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
size, records, cores = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rss = [int(x) for x in sys.argv[5:9]]
wc, awk, one, every, default = (r["median"] for r in results)
print(f"tmreport --by month,name on a {size / 1e9:.2f} GB log of {records} records, median of "
      f"{len(results[0]['times'])} runs (machine shared with other work)")
print(f"  wc -l                {wc * 1000:8.0f} ms   max RSS {rss[0] / 1024:6.1f} MB")
print(f"  mawk, the same sums  {awk * 1000:8.0f} ms   max RSS {rss[1] / 1024:6.1f} MB")
print(f"  tmreport, 1 thread   {one * 1000:8.0f} ms   max RSS {rss[2] / 1024:6.1f} MB   "
      f"{one / awk:.3f}x mawk (goal at most 0.1x)")
print(f"  tmreport, {cores} threads {every * 1000:8.0f} ms   max RSS {rss[3] / 1024:6.1f} MB   "
      f"{every / wc:.2f}x wc -l (goal at most 2x)")
print(f"  tmreport, default    {default * 1000:8.0f} ms   {default / every:.2f}x {cores} threads (goal: as fast)")
small = json.load(open(sys.argv[9]))["results"]
by_size, single = (r["median"] for r in small)
print(f"tmreport on a 1,000-record log, median of {len(small[0]['times'])} runs")
print(f"  default threads {by_size * 1000:7.2f} ms, --threads 1 {single * 1000:7.2f} ms: "
      f"{by_size / single:.3f}x (goal at most 1.10x)")
(text_s, text_kb), (json_s, json_kb) = ([float(v) for v in arg.split()] for arg in sys.argv[10:12])
pages = json.load(open(sys.argv[12]))["results"]
text_page, html_page = (r["median"] for r in pages)
rss_text, rss_html = int(sys.argv[13]), int(sys.argv[14])
print(f"tmreport --by month,name --format html on the same log, median of {len(pages[0]['times'])} runs")
print(f"  text {text_page * 1000:8.0f} ms   max RSS {rss_text / 1024:6.1f} MB;  html {html_page * 1000:8.0f} ms   "
      f"max RSS {rss_html / 1024:6.1f} MB:  html/text time {html_page / text_page:.3f}x (goal at most 1.2x)")
html_s, html_kb = (float(v) for v in sys.argv[15].split())
print("tmreport --by name on a log of 10^6 distinct names")
print(f"  text {text_s:6.2f} s  max RSS {text_kb / 1024:7.1f} MB;  json {json_s:6.2f} s  max RSS {json_kb / 1024:7.1f} MB:"
      f"  json/text time {json_s / text_s:.2f}x (goal at most 2x), memory {json_kb / text_kb:.2f}x (goal at most 1.5x)")
print(f"  html {html_s:6.2f} s  max RSS {html_kb / 1024:7.1f} MB:  html/text time {html_s / text_s:.2f}x, "
      f"memory {html_kb / text_kb:.2f}x (goal: as text or less)")
PY
