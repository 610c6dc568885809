#!/usr/bin/env bash
# Builds the programs and runs one of them in the current directory, with
# any further arguments passed on:
#   scripts/run.sh tmstart                  when a job begins
#   scripts/run.sh tmlog                    when it ends
#   scripts/run.sh tmreport [OPTION]...     the business-use statement
#   scripts/run.sh tmedit [--undo] [LOG]    a correction of the usage log
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  tmstart | tmlog | tmreport | tmedit) ;;
  *) echo "usage: scripts/run.sh tmstart|tmlog|tmreport|tmedit [ARGUMENT...]" >&2; exit 2 ;;
esac
. "$top/scripts/needs.sh"
install_missing cmake g++ make pkg-config nlohmann-json3-dev nettle-dev libncurses-dev
program=$1
shift
build=$top/build-release
binary=$build/$program/$program
# A word before a build that takes a while: none when the program is newer
# than every source file.
if [ ! -f "$build/CMakeCache.txt" ] || [ ! -x "$binary" ] ||
  [ -n "$(find "$top" \( -path "$top/build*" -o -path "$top/.git" \) -prune -o -newer "$binary" \
    \( -name '*.cpp' -o -name '*.h' -o -name CMakeLists.txt \) -print -quit)" ]; then
  echo "building the programs (first run only)..." >&2
fi
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" --target "$program" > /dev/null
exec "$binary" "$@"
