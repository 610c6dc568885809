# The one line that ends scripts/test.sh: the tests of several ctest runs
# counted together. Sourced.

# A ctest run's counts from its standard output: "PASSED FAILED SKIPPED".
# The summary line is "N% tests passed, F tests failed out of T", where a
# skipped test counts as passed; each skipped one is named with "(Skipped)"
# under "The following tests did not run:". Fails when there is no summary.
ctest_counts() {  # LOG
  awk '
    /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ { failed = $4; total = $NF; found = 1; skipped = 0 }
    /^The following tests did not run:$/ { listed = 1; next }
    listed && !/^[ \t]/ { listed = 0 }
    listed && / \(Skipped\)$/ { skipped++ }
    END { if (!found) exit 1; print total - failed - skipped, failed, skipped }' "$1"
}

# "N passed, N failed", and ", N skipped" when any were, for the runs' logs
# together; fails when a log has no summary.
run_summary() {  # LOG...
  local passed=0 failed=0 skipped=0 counts p f s log
  for log in "$@"; do
    counts=$(ctest_counts "$log") || { echo "no ctest summary in $log"; return 1; }
    read -r p f s <<< "$counts"
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  done
  local line="$passed passed, $failed failed"
  [ "$skipped" -eq 0 ] || line+=", $skipped skipped"
  echo "$line"
}
