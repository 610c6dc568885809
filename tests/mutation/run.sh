#!/usr/bin/env bash
# Puts each planted fault of tests/mutation/mutants.txt in turn into one
# scratch copy of the tree, builds it incrementally and runs the tests the
# row expects to catch the fault; only when they all pass does the whole
# suite run, to confirm a survivor. The file is put back before the next
# fault. Not part of CI: run it before a change to product code is called
# done.
#
# Usage: tests/mutation/run.sh [OPTION]... [ROW | FROM-TO | PATTERN]...
#   ROW, FROM-TO     rows by number (the table's rows counted from 1)
#   PATTERN          rows whose file, fault, tests or note match this
#                    extended regular expression; no selector: every row
#   --sanitize       the test build with the address and undefined-behaviour
#                    sanitizers (default: the plain Debug test build, faster,
#                    with the same tests)
#   --dir DIR        scratch directory, kept between runs so that the next
#                    run builds incrementally (default build-mutation/ at the
#                    top of the tree); one run at a time uses it
#   -j N             build and test jobs (default: the number of cores)
#   --timeout S      ctest's timeout for a test without one of its own
#                    (default 300); each ctest run is also stopped after 3 x S
#   --no-baseline    skip the first run of the whole suite without a fault
#   --all-tests      the whole suite includes the packaging checks (they look
#                    at the build, the manual pages and the package list, not
#                    at what the programs do, and take long)
#   --keep-going     rows whose find text is missing or stands twice count as
#                    not applicable instead of stopping the run before it starts
#   --check          only check the chosen rows' find texts, build nothing
#
# Per fault it prints "killed by TEST...", "survived", "build failed" or
# "not applicable", then a score line. Exit status: 0 when every fault not
# marked equivalent is killed, 1 otherwise, 2 for a usage or table error.
set -uo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
table=$top/tests/mutation/mutants.txt
rows_tool=$top/tests/mutation/mutants.py
scratch=$top/build-mutation
jobs=$(nproc)
timeout=300
sanitize=OFF
baseline=1
keep_going=0
check_only=0
packaging='^(manual_pages|build_without_gtest|packages_without_root)$'
selectors=()

usage() { sed -n '2,/^set -uo/{/^#/s/^# \{0,1\}//p}' "$0"; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --dir) scratch=$2; shift ;;
    -j) jobs=$2; shift ;;
    --timeout) timeout=$2; shift ;;
    --no-baseline) baseline=0 ;;
    --all-tests) packaging='^$' ;;
    --keep-going) keep_going=1 ;;
    --check) check_only=1 ;;
    -h | --help) usage ;;
    -*) echo "run.sh: unknown option $1" >&2; usage ;;
    *) selectors+=("$1") ;;
  esac
  shift
done

# The rows chosen: number, file, tests, fault, note.
listing=$(python3 "$rows_tool" list "$top" "$table" "${selectors[@]}") || exit 2
if ! python3 "$rows_tool" check "$top" "$table" "${selectors[@]}"; then
  [ "$check_only" = 1 ] && exit 1
  if [ "$keep_going" = 0 ]; then
    echo "run.sh: fix the rows above (or run with --keep-going); nothing was run" >&2
    exit 2
  fi
fi
[ "$check_only" = 1 ] && { echo "every chosen row's find text stands once"; exit 0; }

src=$scratch/src
build=$scratch/build-$([ "$sanitize" = ON ] && echo sanitize || echo debug)
logs=$scratch/logs
mkdir -p "$src" "$logs"
exec 9> "$scratch/lock"
flock -n 9 || { echo "run.sh: another run is using $scratch (--dir gives another)" >&2; exit 2; }
started=$(date +%s)

# The working tree (uncommitted and new files too) copied over the scratch
# copy; only files that differ are written, so the build stays incremental.
sync_tree() {
  local list=$scratch/files
  (cd "$top" && git ls-files -z --cached --others --exclude-standard) > "$list"
  while IFS= read -r -d '' name; do
    [ -f "$top/$name" ] || continue
    if ! cmp -s "$top/$name" "$src/$name"; then
      mkdir -p "$(dirname "$src/$name")"
      cp --preserve=mode "$top/$name" "$src/$name"
    fi
  done < "$list"
  # Files gone from the tree go from the copy too.
  (cd "$src" && find . -type f -printf '%P\0') | while IFS= read -r -d '' name; do
    grep -qzxF -- "$name" "$list" || rm -f "$src/$name"
  done
}

build_tree() {
  cmake --build "$build" -j "$jobs" > "$1" 2>&1
}

# Runs ctest with the given selection; prints the names of the tests that
# failed or timed out, one a line. Returns ctest's status.
run_tests() {
  local log=$1
  shift
  timeout -k 30 $((3 * timeout)) ctest --test-dir "$build" -j "$jobs" --timeout "$timeout" --no-tests=error \
    --output-on-failure "$@" > "$log" 2>&1
  local status=$?
  sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log"
  [ "$status" = 124 ] && echo "(ctest stopped after $((3 * timeout)) s)"
  return "$status"
}

echo "faults in $(git -C "$top" describe --always --dirty) copied to $src, build $build, logs $logs"
sync_tree
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTIMELOG_STATIC=OFF -DTIMELOG_ALL_TESTS=ON \
  -DTIMELOG_SANITIZE="$sanitize" > "$logs/configure.log" 2>&1 || { cat "$logs/configure.log"; exit 2; }
build_tree "$logs/build.log" || { tail -30 "$logs/build.log"; echo "run.sh: the tree does not build without a fault" >&2; exit 2; }

# Every row's tests must name at least one test.
while IFS=$'\t' read -r number file tests fault note; do
  if ! ctest --test-dir "$build" -N -R "$tests" | grep -c '^ *Test *#' > /dev/null; then
    echo "run.sh: row $number ($fault): no test matches $tests" >&2
    exit 2
  fi
done <<< "$listing"

if [ "$baseline" = 1 ]; then
  echo "the whole suite without a fault..."
  if ! failed=$(run_tests "$logs/baseline.log" -E "$packaging"); then
    echo "run.sh: the suite fails without a fault (see $logs/baseline.log):" $failed >&2
    echo "a fault 'killed' by it would mean nothing; fix that first or run with --no-baseline" >&2
    exit 2
  fi
fi

mutated=""
restore() {
  if [ -n "$mutated" ]; then
    cp "$scratch/original" "$src/$mutated"  # a new time stamp: the next build sees the change
    mutated=""
  fi
}
trap 'restore; exit 130' INT TERM

killed=() survived=() build_failed=() not_applicable=() equivalent_survived=()
total=0
while IFS=$'\t' read -r -u 3 number file tests fault note; do
  total=$((total + 1))
  row_started=$(date +%s)
  log=$logs/row-$number
  equivalent=""
  [[ "$note" == equivalent* ]] && equivalent=" (marked ${note%%:*})"
  if ! python3 "$rows_tool" check "$src" "$table" "$number" 2> "$log.check.log"; then
    result="not applicable: $(cat "$log.check.log")"
    not_applicable+=("$number")
  else
    changed=$(python3 "$rows_tool" locate "$src" "$table" "$number")
    cp "$src/$changed" "$scratch/original"
    mutated=$changed
    python3 "$rows_tool" apply "$src" "$table" "$number" > /dev/null
    if ! build_tree "$log.build.log"; then
      result="build failed (see $log.build.log)"
      build_failed+=("$number")
    elif failed=$(run_tests "$log.tests.log" -R "$tests"); then
      if failed=$(run_tests "$log.suite.log" -E "($tests)|$packaging"); then
        result="survived$equivalent"
        if [ -n "$equivalent" ]; then equivalent_survived+=("$number"); else survived+=("$number"); fi
      elif [ -n "$failed" ]; then
        result="killed by $(echo $failed) (outside its tests $tests)$equivalent"
        killed+=("$number")
      else
        result="not applicable: ctest failed without naming a test (see $log.suite.log)"
        not_applicable+=("$number")
      fi
    elif [ -n "$failed" ]; then
      result="killed by $(echo $failed)$equivalent"
      killed+=("$number")
    else
      result="not applicable: ctest failed without naming a test (see $log.tests.log)"
      not_applicable+=("$number")
    fi
    restore
  fi
  printf 'row %2d  %-48s  %s  (%d s)\n' "$number" "$fault" "$result" $(($(date +%s) - row_started))
done 3<<< "$listing"

build_tree "$logs/build.log"  # leaves the scratch build without a fault
minutes=$(( ($(date +%s) - started + 30) / 60 ))
echo "score: killed ${#killed[@]} / $total; survived ${#survived[@]}${survived:+ (rows ${survived[*]})};" \
  "equivalent and survived ${#equivalent_survived[@]}${equivalent_survived:+ (rows ${equivalent_survived[*]})};" \
  "build failed ${#build_failed[@]}${build_failed:+ (rows ${build_failed[*]})};" \
  "not applicable ${#not_applicable[@]}${not_applicable:+ (rows ${not_applicable[*]})}; $minutes min"
[ ${#survived[@]} -eq 0 ] && [ ${#build_failed[@]} -eq 0 ] && [ ${#not_applicable[@]} -eq 0 ]
