#!/usr/bin/env bash
# scripts/run.sh says on standard error that it builds, before it does, and
# says nothing when the build is up to date. Works on a copy of the sources.
# Usage: run_message.sh SOURCE_DIR
set -u
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/src" -xf -
failures=0
message="building the programs (first run only)..."
# Runs tmstart --version and checks its standard error against $1.
run() {
  local expected=$1 what=$2
  (cd "$work" && src/scripts/run.sh tmstart --version > out 2> err)
  grep -q "^tmstart " "$work/out" || { echo "FAIL $what: tmstart did not run"; cat "$work/err"; failures=$((failures + 1)); return; }
  if [ "$(cat "$work/err")" != "$expected" ]; then
    echo "FAIL $what: standard error was:"; cat "$work/err"; failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}
run "$message" "first run builds and says so"
run "" "up to date: nothing said"
touch "$work/src/tmstart/main.cpp"
run "$message" "after a source change it says so again"
run "" "then nothing again"
[ "$failures" -eq 0 ] || exit 1
