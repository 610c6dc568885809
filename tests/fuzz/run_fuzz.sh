#!/usr/bin/env bash
# run_fuzz.sh TARGET SEEDS SECONDS: fuzzes for SECONDS from the seeds, into a
# scratch corpus so the checked-in seeds stay as they are.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
"$1" -max_total_time="$3" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$scratch" "$2" > "$scratch/log" 2>&1 || status=$?
grep -E "^Done|stat::number_of_executed_units|ERROR|runtime error|SUMMARY" "$scratch/log" || true
[ "$status" -eq 0 ] || tail -40 "$scratch/log"
exit "$status"
