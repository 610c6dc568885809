#!/usr/bin/env bash
# Runs the whole suite of the test build N times while two busy loops per core
# run beside it, and reports each run's failed tests and how many runs were
# green. Not part of CI: it shows whether any test fails by chance on a busy
# machine.
# Usage: tests/load_check.sh [--one-core] N
#   --one-core (or LOAD_CHECK_ONE_CORE=1): the suite and two busy loops all
#   pinned to core 0 (taskset -c 0).
#   LOAD_CHECK_JOBS: ctest's -j (default: the number of cores).
# Each run's ctest output is kept in build-test/load-check/run-I.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
one_core=${LOAD_CHECK_ONE_CORE:-0}
if [ "${1:-}" == "--one-core" ]; then
  one_core=1
  shift
fi
runs=${1:-}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [--one-core] N" >&2; exit 2; }
jobs=${LOAD_CHECK_JOBS:-$(nproc)}

build=$top/build-test
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTIMELOG_SANITIZE=ON -DTIMELOG_STATIC=OFF \
  -DTIMELOG_ALL_TESTS=ON > /dev/null
cmake --build "$build" -j "$(nproc)" > /dev/null

pin=()
loops=$((2 * $(nproc)))
if [ "$one_core" == 1 ]; then
  pin=(taskset -c 0)
  loops=2
fi

# The busy loops and a suite still running go away on every exit, also on
# Ctrl-C; a loop whose script is gone (killed outright) ends by itself.
busy=()
suite=
stop() {
  local pid
  [ -z "$suite" ] || kill -- "-$suite" 2> /dev/null || true
  for pid in ${busy[@]+"${busy[@]}"}; do kill "$pid" 2> /dev/null || true; done
  for pid in ${busy[@]+"${busy[@]}"}; do wait "$pid" 2> /dev/null || true; done
  busy=()
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
for _ in $(seq "$loops"); do
  ${pin[@]+"${pin[@]}"} bash -c 'while kill -0 "$1" 2> /dev/null; do :; done' busy $$ &
  busy+=($!)
done

logs=$build/load-check
mkdir -p "$logs"
green=0
began=$(date +%s)
echo "$runs runs of the suite, ctest -j $jobs, $loops busy loops$([ "$one_core" == 1 ] && echo ", all on core 0")"
for run in $(seq "$runs"); do
  log=$logs/run-$run.log
  started=$(date +%s)
  status=0
  # In a process group of its own, so that an interrupted run takes its
  # tests with it; waited for in the background, so that a signal's trap
  # runs at once.
  setsid ${pin[@]+"${pin[@]}"} ctest --test-dir "$build" --output-on-failure -j "$jobs" > "$log" 2>&1 &
  suite=$!
  wait "$suite" || status=$?
  suite=
  took=$(($(date +%s) - started))
  # ctest lists the failed tests after "The following tests FAILED:".
  failed=$(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) .*/\1/p' |
    paste -sd' ' -)
  if [ "$status" -eq 0 ]; then
    green=$((green + 1))
    echo "run $run: green (${took} s)"
  else
    echo "run $run: FAILED ${failed:-(ctest status $status, see $log)} (${took} s)"
  fi
done
echo "$green of $runs runs green ($(($(date +%s) - began)) s)"
