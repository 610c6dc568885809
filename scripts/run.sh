#!/usr/bin/env bash
# Builds the programs and runs one of them in the current directory, with
# any further arguments passed on:
#   scripts/run.sh tmstart                  when a job begins
#   scripts/run.sh tmlog                    when it ends
#   scripts/run.sh tmreport [OPTION]...     the business-use statement
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  tmstart | tmlog | tmreport) ;;
  *) echo "usage: scripts/run.sh tmstart|tmlog|tmreport [ARGUMENT...]" >&2; exit 2 ;;
esac
. "$top/scripts/needs.sh"
install_missing cmake g++ make nlohmann-json3-dev
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
cmake --build "$top/build-release" -j "$(nproc)" > /dev/null
program=$1
shift
exec "$top/build-release/$program/$program" "$@"
