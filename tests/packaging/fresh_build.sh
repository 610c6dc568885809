#!/usr/bin/env bash
# The programs build and install on a machine without GoogleTest: configure
# as if it were missing, build, install under a scratch prefix and run the
# installed programs.
# Usage: fresh_build.sh SOURCE_DIR
set -u
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if ! cmake -S "$source" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  fail "configure without GoogleTest"
fi
grep -q "the tests are skipped" "$work/configure.log" && grep -q "libgtest-dev" "$work/configure.log" ||
  fail "the configure output names no package to install for the tests"
cmake --build "$work/build" -j 4 > "$work/build.log" 2>&1 || { tail -20 "$work/build.log"; fail "build without GoogleTest"; }
cmake --install "$work/build" --prefix "$work/prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
for program in tmstart tmlog; do
  [ "$("$work/prefix/bin/$program" --version 2>&1)" == "$program 1.0.0" ] || fail "installed $program does not run"
done
for page in "$source"/man/*.[1-9]; do
  name=$(basename "$page")
  [ -f "$work/prefix/share/man/man${name##*.}/$name" ] || fail "manual page $name not installed"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures packaging check(s) failed"
  exit 1
fi
echo "built, installed and ran without GoogleTest"
