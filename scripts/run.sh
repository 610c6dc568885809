#!/usr/bin/env bash
# Builds both programs and runs one of them in the current directory:
#   scripts/run.sh tmstart     when a job begins
#   scripts/run.sh tmlog       when it ends
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing cmake g++ make
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
cmake --build "$top/build-release" -j "$(nproc)" > /dev/null
program=${1:-tmstart}
case "$program" in
  tmstart | tmlog) exec "$top/build-release/$program/$program" ;;
  *) echo "usage: scripts/run.sh tmstart|tmlog" >&2; exit 2 ;;
esac
