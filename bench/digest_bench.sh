#!/usr/bin/env bash
# The cost of the logs' digests: a statement of a generated log of about
# 1 GB by tmreport before the digests, by tmreport now, and `sha256sum` of
# the same log, in one hyperfine run. The statement now should take at most
# 1.1 times the slower of the other two: the digest is worked out beside the
# reading, not after it.
#   bench/digest_bench.sh COMMIT   (a version before the digests; default: HEAD~1)
#   BENCH_RUNS (default 10) runs per command; DIGEST_BENCH_BYTES the log's
#   size; DIGEST_BENCH_DIR where it is made (default /tmp).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing cmake g++ make pkg-config nettle-dev libncurses-dev nlohmann-json3-dev hyperfine git coreutils
before=${1:-HEAD~1}
out=$top/build-bench
runs=${BENCH_RUNS:-10}
. "$top/bench/versions.sh"
work=$(mktemp -d -p "${DIGEST_BENCH_DIR:-/tmp}" digest.XXXXXX)
trap 'drop_before_tree; rm -rf "$work"' EXIT
build_before_and_after "$before" digest-before

g++ -O2 -std=c++20 -o "$work/make_usage_log" "$top/bench/make_usage_log.cpp"
"$work/make_usage_log" "${DIGEST_BENCH_BYTES:-1000000000}" > "$work/PRGTIM.DTA"
log=$work/PRGTIM.DTA
# The digest the statement gives is sha256sum's.
got=$("$out/after/tmreport/tmreport" --format json "$log" | python3 -c 'import json, sys; print(json.load(sys.stdin)["files"][0]["sha256"])')
want=$(sha256sum "$log" | cut -d ' ' -f 1)
[ "$got" == "$want" ] || { echo "digest $got, sha256sum $want" >&2; exit 1; }
echo "on $(df -PT "$work" | awk 'NR == 2 { print $2 }'), load $(cut -d ' ' -f 1-3 /proc/loadavg); before: $before"
echo "log: $(stat -c %s "$log") bytes, $(wc -l < "$log") lines"
hyperfine -N --style=basic --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  "sha256sum $log" "$out/digest-before/tmreport/tmreport $log" "$out/after/tmreport/tmreport $log" 2>&1
python3 - "$work/times.json" <<'PY'
import json, sys
sha, before, after = (r["mean"] for r in json.load(open(sys.argv[1]))["results"])
ratio = after / max(sha, before)
print("now / the slower of sha256sum and before: %.3f (at most 1.1)" % ratio)
sys.exit(0 if ratio <= 1.1 else 1)
PY
