#!/usr/bin/env bash
# Makes the README's sample statement: a year of one small office's usage
# log, its text statement on standard output and its HTML page shot by
# headless Chromium into doc/statement-page.png. Not part of the tests.
#   scripts/sample_page.sh [TMREPORT]   (default: build-release's, built first)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/needs.sh"
install_missing python3 chromium fonts-dejavu-core
if [ $# -ge 1 ]; then
  tmreport=$1
else
  cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
  cmake --build "$top/build-release" -j "$(nproc)" --target tmreport > /dev/null
  tmreport=$top/build-release/tmreport/tmreport
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two people, a few programs, some private use; the same log every time.
python3 - "$work/PRGTIM.DTA" <<'PY'
import datetime, random, sys
rng = random.Random(1988)
lines = []
day = datetime.date(2024, 1, 1)
while day.year == 2024:
    if day.weekday() < 5 and rng.random() < 0.6:
        name = rng.choice(["JS", "JS", "MK"])
        program = rng.choice(["LEDGER", "LEDGER", "PAYROLL", "WP", "GAMES"])
        minutes = rng.randrange(20, 180)
        private = minutes if program == "GAMES" else min(minutes, rng.choice([0, 0, 0, 10, 15, 30]))
        lines.append('"%s","START= %02d:%02d","%s","%s","",%d,%d\r\n'
                     % (day.strftime("%m-%d-%Y"), rng.randrange(8, 17), rng.randrange(60), name, program,
                        minutes - private, private))
    day += datetime.timedelta(days=1)
data = "".join(lines).encode() + b"\x1a"
open(sys.argv[1], "wb").write(data + b"\0" * ((128 - len(data) % 128) % 128))
PY

args=(--year 2024 --by quarter,name --windows 30)
(cd "$work" && "$tmreport" "${args[@]}")
(cd "$work" && "$tmreport" "${args[@]}" --title "Smith Consulting" --format html > page.html)
mkdir -p "$top/doc"
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run --user-data-dir="$work/profile" \
  --window-size=960,720 --screenshot="$top/doc/statement-page.png" "file://$work/page.html" 2> /dev/null
echo "wrote $top/doc/statement-page.png"
