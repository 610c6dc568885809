#!/usr/bin/env bash
# Every manual page lints clean with mandoc and groff, and man renders it at
# 80 columns without a warning (a line it cannot adjust, for one): no output.
# Usage: man_lint.sh MAN_DIR
set -u
failures=0
pages=("$1"/*.[1-9])
[ -e "${pages[0]}" ] || { echo "FAIL no manual pages in $1"; exit 1; }
for page in "${pages[@]}"; do
  out=$( { mandoc -Tlint -W warning "$page"; groff -man -ww -z "$page"
    MANWIDTH=80 man --warnings -l "$page" > /dev/null; } 2>&1)
  if [ -n "$out" ]; then
    echo "FAIL $(basename "$page")"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $(basename "$page")"
  fi
done
[ "$failures" -eq 0 ] || exit 1
