#!/usr/bin/env bash
# The last line of scripts/test.sh: the ctest summaries read from real ctest
# runs (all passed; failed, not run and skipped together), summed over the
# logs, and a log without a summary refused.
# Usage: test_summary.sh SOURCE_DIR
set -u
. "$1/scripts/ctest_summary.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A project of its own per run: NAME and COMMAND pairs; a command that exits
# 77 is a skipped test.
ctest_run() {  # LOG NAME COMMAND...
  local log=$1 dir=$work/$(basename "$1" .txt)
  shift
  mkdir -p "$dir"
  {
    echo 'cmake_minimum_required(VERSION 3.16)'
    echo 'project(summary NONE)'
    echo 'enable_testing()'
    while [ $# -gt 1 ]; do
      echo "add_test(NAME $1 COMMAND $2)"
      echo "set_tests_properties($1 PROPERTIES SKIP_RETURN_CODE 77)"
      shift 2
    done
  } > "$dir/CMakeLists.txt"
  cmake -S "$dir" -B "$dir/build" > /dev/null || fail "cmake for $log"
  ctest --test-dir "$dir/build" --output-on-failure > "$log" 2> /dev/null
}
ctest_run "$work/passed.txt" one true two true three true
ctest_run "$work/mixed.txt" good true bad false skipped "sh -c \"exit 77\"" missing /nonexistent/program \
  other_skipped "sh -c \"exit 77\"" other_good true
grep -q "^100% tests passed, 0 tests failed out of 3$" "$work/passed.txt" || fail "no summary in: $(cat "$work/passed.txt")"
grep -q "tests failed out of 6$" "$work/mixed.txt" || fail "no summary in: $(cat "$work/mixed.txt")"
echo "no summary here" > "$work/none.txt"

while IFS='|' read -r logs want; do
  # $logs split into the log names on purpose.
  got=$(cd "$work" && run_summary $logs)
  [ "$got" = "$want" ] || fail "run_summary $logs: '$got', not '$want'"
done << 'CASES'
passed.txt|3 passed, 0 failed
mixed.txt|2 passed, 2 failed, 2 skipped
passed.txt mixed.txt|5 passed, 2 failed, 2 skipped
mixed.txt passed.txt mixed.txt|7 passed, 4 failed, 4 skipped
CASES
(cd "$work" && run_summary passed.txt none.txt > /dev/null) && fail "a log without a summary was counted"

[ "$failures" -eq 0 ] || { echo "$failures summary check(s) failed"; exit 1; }
echo "the summaries of ctest's runs counted together"
