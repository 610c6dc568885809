#!/usr/bin/env bash
# TIMELOG_DIR with the real binaries: tmstart run in one directory and tmlog
# typed at in tmux in another both use the data directory's files; tmreport
# and tmedit, run from a third, read and correct the log there; a value that
# is no directory stops each program with the same line and status 1.
# Usage: data_directory.sh TMSTART TMLOG TMREPORT TMEDIT
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
TMSTART=$(realpath "$1")
TMLOG=$(realpath "$2")
TMREPORT=$(realpath "$3")
TMEDIT=$(realpath "$4")
need tmux python3 sed

data=$work/data
mkdir -p "$data" "$work/a" "$work/b" "$work/c"

# --- tmstart in a, tmlog in b: both files in the data directory ---------------
start_pane "$work/a" "TIMELOG_DIR=$data $(at '1988-03-14 09:05:12.003' "$TMSTART")"
wait_for_file "$work/a/status"
check "tmstart exit status" "0" "$(cat "$work/a/status")"
start_record "$work/expected-start" '"03-14-1988","START= 09:05",545'
check "tmstart's record in the data directory" "$(hex "$work/expected-start")" "$(hex "$data/TMSTRT.DTA")"
check "no record where tmstart ran" "absent" "$([ -e "$work/a/TMSTRT.DTA" ] && echo present || echo absent)"

start_pane "$work/b" "TIMELOG_DIR=$data $(at '1988-03-14 11:20:00.003' "$TMLOG")"
wait_for_text "Your NAME"
type_text "js"; keys Enter
wait_for_text "NAME of PROGRAM"
type_text "ledger"; keys Enter
wait_for_text "COMMENTS (Max"
keys Enter
wait_for_text "How much"
keys Enter
type_text "30"; keys Enter
wait_for_file "$work/b/status"
check "tmlog exit status" "0" "$(cat "$work/b/status")"
start_record "$work/expected-log" '"03-14-1988","START= 09:05","JS","LEDGER","",105,30'
check "tmlog's record in the data directory" "$(hex "$work/expected-log")" "$(hex "$data/PRGTIM.DTA")"
check "no log where tmlog ran" "absent" "$([ -e "$work/b/PRGTIM.DTA" ] && echo present || echo absent)"

# --- tmreport in c reads the data directory's log ----------------------------
cd "$work/c" || exit 1
report() { eval "$(at '1988-03-15 08:00:00' "$TMREPORT") --format csv $*"; }
named=$(report "$data/PRGTIM.DTA" 2> "$work/named-err"); named_status=$?
default=$(TIMELOG_DIR=$data report 2> "$work/default-err"); default_status=$?
check "tmreport of the data directory's log: status" "0 0" "$named_status $default_status"
check "tmreport of the data directory's log: the same statement as the log named" "$named" "$default"
check "tmreport of the data directory's log: no message" "" "$(cat "$work/default-err")"
check "tmreport names the log by its path" "1" "$(grep -cF ",file,\"file $data/PRGTIM.DTA: 128 bytes, 1 record, SHA-256 " <<<"$default")"
TIMELOG_DIR= report > /dev/null 2> "$work/empty-err"
check "tmreport with TIMELOG_DIR empty reads the current directory" \
  "tmreport: PRGTIM.DTA: No such file or directory" "$(cat "$work/empty-err")"

# --- tmedit in c corrects it, the journal beside it --------------------------
TIMELOG_DIR=$data VISUAL='sed -i s/LEDGER/PAYROLL/' "$TMEDIT" < /dev/null > "$work/edit-out" 2> "$work/edit-err"
check "tmedit exit status" "0" "$?"
check "tmedit's message names the log's path" \
  "tmedit: $data/PRGTIM.DTA: correction 1 installed, recorded in $data/PRGTIM.JNL" "$(cat "$work/edit-err")"
start_record "$work/expected-edited" '"03-14-1988","START= 09:05","JS","PAYROLL","",105,30'
check "tmedit's corrected log" "$(hex "$work/expected-edited")" "$(hex "$data/PRGTIM.DTA")"
check "tmedit's journal in the data directory" "correction 1 of $data/PRGTIM.DTA" "$(head -n 1 "$data/PRGTIM.JNL")"
check "nothing written where tmedit ran" "" "$(ls -A "$work/c")"
corrected=$(TIMELOG_DIR=$data eval "$(at '1988-03-15 08:00:00' "$TMREPORT")" | grep '^corrected records')
check "tmreport reads the journal in the data directory" \
  "corrected records: 1 (1 correction in $data/PRGTIM.JNL)" "$corrected"

# --- a value that is no directory: one line, status 1, nothing written -------
for bad in "$work/nope" "$data/PRGTIM.DTA"; do
  [ -e "$bad" ] && reason="Not a directory" || reason="No such file or directory"
  before=$(hex "$data/PRGTIM.DTA")
  start_pane "$work/a" "TIMELOG_DIR=$bad $(at '1988-03-16 09:00:00.003' "$TMSTART") 2> ../start-err"
  wait_for_file "$work/a/status"
  check "tmstart, TIMELOG_DIR $bad: status" "1" "$(cat "$work/a/status")"
  check "tmstart, TIMELOG_DIR $bad: message" "tmstart: TIMELOG_DIR '$bad': $reason" "$(cat "$work/start-err")"
  check "tmstart, TIMELOG_DIR $bad: the terminal given back" "$(cat "$work/a/.stty-before")" "$(cat "$work/a/.stty-after")"
  start_pane "$work/b" "TIMELOG_DIR=$bad $(at '1988-03-16 09:00:00.003' "$TMLOG") 2> ../log-err"
  wait_for_file "$work/b/status"
  check "tmlog, TIMELOG_DIR $bad: status" "1" "$(cat "$work/b/status")"
  check "tmlog, TIMELOG_DIR $bad: message" "tmlog: TIMELOG_DIR '$bad': $reason" "$(cat "$work/log-err")"
  check "tmlog, TIMELOG_DIR $bad: the terminal given back" "$(cat "$work/b/.stty-before")" "$(cat "$work/b/.stty-after")"
  TIMELOG_DIR=$bad report > "$work/report-out" 2> "$work/report-err"
  check "tmreport, TIMELOG_DIR $bad: status and output" "1 " "$? $(cat "$work/report-out")"
  check "tmreport, TIMELOG_DIR $bad: message" "tmreport: TIMELOG_DIR '$bad': $reason" "$(cat "$work/report-err")"
  TIMELOG_DIR=$bad VISUAL=true "$TMEDIT" < /dev/null > /dev/null 2> "$work/edit-err"
  check "tmedit, TIMELOG_DIR $bad: status" "1" "$?"
  check "tmedit, TIMELOG_DIR $bad: message" "tmedit: TIMELOG_DIR '$bad': $reason" "$(cat "$work/edit-err")"
  check "TIMELOG_DIR $bad: the log untouched" "$before" "$(hex "$data/PRGTIM.DTA")"
  check "TIMELOG_DIR $bad: no start record" "absent" "$([ -e "$work/a/TMSTRT.DTA" ] && echo present || echo absent)"
done

finish
