#!/usr/bin/env bash
# Builds everything and runs every test: the plain build with warnings as
# errors, then the tests under the address and undefined-behaviour sanitizers,
# including the terminal tests of the real binaries in tmux, and the fuzz
# targets; ends with one line, "N passed, N failed" (", N skipped").
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing cmake g++ make pkg-config libgtest-dev nlohmann-json3-dev nettle-dev libncurses-dev libvterm-dev tmux faketime python3 python3-pyte strace procps clang-14 libclang-rt-14-dev locales mandoc groff-base man-db bash-completion zsh fish dpkg-dev fakeroot file lintian
# The HTML page in a browser, its print read back.
install_missing python3-html5lib chromium poppler-utils fonts-dejavu-core
# The real terminal emulators on a virtual X display, as their test names them.
"$top/tests/terminal/emulators.sh" --install
jobs=$(nproc)

cmake -S "$top" -B "$top/build" > /dev/null
cmake --build "$top/build" -j "$jobs"
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
cmake --build "$top/build-release" -j "$jobs"
# The run command passes its arguments on to the program (in a scratch
# directory, where a run that took none would leave its record).
scratch=$(mktemp -d)
answer=$(cd "$scratch" && "$top/scripts/run.sh" tmstart --version)
rm -rf "$scratch"
[[ "$answer" == "tmstart "* ]] || { echo "scripts/run.sh tmstart --version answered: $answer"; exit 1; }

cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=Debug -DTIMELOG_SANITIZE=ON -DTIMELOG_STATIC=OFF -DTIMELOG_ALL_TESTS=ON > /dev/null
cmake --build "$top/build-test" -j "$jobs"

# The fuzz targets, built with clang, each run for a fixed short time.
CXX=clang++-14 cmake -S "$top" -B "$top/build-fuzz" -DTIMELOG_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$top/build-fuzz" -j "$jobs"

# Both suites run, also after a failure in the first; the last line counts
# their tests together, and the status is 1 when any failed.
. "$top/scripts/ctest_summary.sh"
status=0
test_log=$top/build-test/test-log.txt
ctest --test-dir "$top/build-test" --output-on-failure -j "$jobs" | tee "$test_log" || status=1
fuzz_log=$top/build-fuzz/fuzz-log.txt
if ctest --test-dir "$top/build-fuzz" --output-on-failure -j "$jobs" -V > "$fuzz_log" 2>&1; then
  grep -E "Done [0-9]+ runs|tests passed" "$fuzz_log"
else
  cat "$fuzz_log"
  status=1
fi
run_summary "$test_log" "$fuzz_log" || status=1
exit "$status"
