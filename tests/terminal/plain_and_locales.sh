#!/usr/bin/env bash
# The real programs without a screen (pipes, a dumb terminal, tmlog | cat)
# and in other locales (C, ISO-8859-1) and without colours, with the bytes
# sent to the terminal checked.
# Usage: plain_and_locales.sh TMSTART TMLOG
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
TMSTART=$(realpath "$1")
TMLOG=$(realpath "$2")
need tmux python3 localedef

run_at() {  # run_at TIME COMMAND...: runs COMMAND at TIME, in the C.UTF-8 locale
  local time=$1
  shift
  env -u NO_COLOR LC_ALL=C.UTF-8 LD_PRELOAD="$FAKETIME_LIB" FAKETIME="$time" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC \
    ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "$@"
}
# Bytes below 0x20 other than the line feed, as hex.
odd_bytes() { od -An -tx1 -v "$1" | tr -s ' ' '\n' | grep -E '^[01][0-9a-f]$' | grep -vx 0a | sort -u | tr '\n' ' '; }
# Bytes from 0x80 to 0x9F, as hex.
c1_bytes() { od -An -tx1 -v "$1" | tr -s ' ' '\n' | grep -E '^[89][0-9a-f]$' | sort -u | tr '\n' ' '; }
has_bytes() { python3 -c 'import sys; sys.exit(0 if bytes.fromhex(sys.argv[2]) in open(sys.argv[1], "rb").read() else 1)' "$1" "$2" && echo yes || echo no; }

session_lines='03-14-1988
Please note: COMMAS are NOT permitted in data entries
Your NAME, INITIALS, or other ID (Max=11 char.):
NAME: JS
NAME of PROGRAM you were using (Max=12 char):
PROGRAM: LEDGER
COMMENTS (Max=24 char.  Hit <enter> to SKIP):
COMMENTS:
Elapsed time for LEDGER:  2 Hrs. 15 Min.
How much of this time was for NON-BUSINESS purposes?
Hrs. <enter>
Min. <enter>
Hitting <enter> twice
credits ALL of the use-time
as `BUSINESS USE'"'"

expected_log() {  # expected_log FILE NAME NONBUSINESS BUSINESS: one record in one block
  printf '"03-14-1988","START= 09:05","%s","LEDGER","",%s,%s\r\n\x1a' "$2" "$4" "$3" > "$1"
  head -c $((128 - $(stat -c %s "$1"))) /dev/zero >> "$1"
}

# --- no terminal at all: keys from a pipe, the dialogue as plain lines ---------
d=$work/pipes; mkdir -p "$d"
(cd "$d" && run_at "1988-03-14 09:05:00.003" "$TMSTART" > out-start < /dev/null; echo $? > status-start)
check "pipes: tmstart's lines" "DATE: 03-14-1988
WRITING START TIME
START TIME = 9:05 A.M." "$(cat "$d/out-start")"
check "pipes: tmstart's status" "0" "$(cat "$d/status-start")"
# Keys from a pipe are taken as they are: the capitals are typed.
(cd "$d" && printf 'JS\rLEDGER\r\r\r30\r' | run_at "1988-03-14 11:20:00.003" "$TMLOG" > out-log; echo $? > status-log)
check "pipes: tmlog's lines" "$session_lines" "$(cat "$d/out-log")"
check "pipes: no byte below 0x20 but the line feed" "" "$(odd_bytes "$d/out-log")"
check "pipes: tmlog's status" "0" "$(cat "$d/status-log")"
expected_log "$d/expected" JS 30 105
check "pipes: the record" "$(hex "$d/expected")" "$(hex "$d/PRGTIM.DTA")"

# A control code typed into a field goes out as its glyph, or as '?' in ASCII.
for locale in C.UTF-8 C; do
  rm -f "$d/PRGTIM.DTA"
  (cd "$d" && printf '\001JS\rLEDGER\r\r\r\r' | run_at "1988-03-14 11:20:00.003" env LC_ALL=$locale "$TMLOG" > out-$locale)
  case $locale in C.UTF-8) want="NAME: ☺JS" ;; *) want="NAME: ?JS" ;; esac
  check "pipes, $locale: a typed control code in the echo line" "$want" "$(sed -n 4p "$d/out-$locale")"
  check "pipes, $locale: no byte below 0x20 but the line feed" "" "$(odd_bytes "$d/out-$locale")"
done

(cd "$d" && printf 'js\rled' | run_at "1988-03-14 11:20:00.003" "$TMLOG" > out-break 2> err-break; echo $? > status-break)
check "pipes: end of keys ends as the break key" "*Break*" "$(tail -1 "$d/out-break")"
check "pipes: break status" "130" "$(cat "$d/status-break")"
(cd "$d" && rm TMSTRT.DTA && run_at "1988-03-14 11:20:00.003" "$TMLOG" < /dev/null > out-fail 2> err-fail; echo $? > status-fail)
check "pipes: the report as a line" "File not found at address 0020:0003" "$(cat "$d/out-fail")"
check "pipes: the failure on standard error" \
  "tmlog: TMSTRT.DTA: No such file or directory (run tmstart when the job begins)" "$(cat "$d/err-fail")"
check "pipes: failure status" "1" "$(cat "$d/status-fail")"

# --- tmlog | cat: the terminal keeps its line mode and echo ----------------------
d=$work/cat; mkdir -p "$d"
start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
start_pane "$d" "$(at '1988-03-14 11:20:00.003' "$TMLOG") | cat"
wait_for_text "Your NAME, INITIALS, or other ID (Max=11 char.):"
type_text "js"; keys Enter
wait_for_text "NAME: JS"
type_text "ledgx"; keys BSpace; type_text "er"; keys Enter  # the terminal's own erase
wait_for_text "PROGRAM: LEDGER"
keys Enter
wait_for_text "How much"
keys Enter; type_text "30"; keys Enter
wait_for_file "$d/status"
expected_log "$d/expected" JS 30 105
check "tmlog | cat: the record" "$(hex "$d/expected")" "$(hex "$d/PRGTIM.DTA")"
screen=$(capture)
check "tmlog | cat: typed line echoed by the terminal" "js" "$(row "$screen" 4 | sed 's/ *$//')"
check "tmlog | cat: the echo line follows" "NAME: JS" "$(row "$screen" 5 | sed 's/ *$//')"
check "tmlog | cat: terminal modes kept" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"

# --- TERM=dumb or no TERM: plain lines on the terminal, no escape sequence -------
for term in TERM=dumb "env -u TERM"; do
  d=$work/dumb-${term##* }; mkdir -p "$d"
  start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
  # Ctrl-C in line mode signals the pane's shell too: it waits on.
  start_pane "$d" "trap : INT; until [ -e go ]; do sleep 0.02; done; $(at '1988-03-14 11:20:00.003' "$term" "$TMLOG")"
  tmuxc pipe-pane -o -t t "cat >> $d/wire"
  touch "$d/go"
  wait_for_text "Your NAME, INITIALS, or other ID (Max=11 char.):"
  type_text "js"; keys Enter
  wait_for_text "NAME of PROGRAM"
  keys C-c
  wait_for_file "$d/status"
  check "$term: break status" "130" "$(cat "$d/status")"
  # (after the ^C the terminal echoes)
  check "$term: *Break* ends the last line" "*Break*" "$(capture | grep -F '*Break*' | sed 's/ *$//' | grep -oF '*Break*')"
  check "$term: no escape sequence sent" "no" "$(has_bytes "$d/wire" 1b)"
  check "$term: terminal modes kept" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"
done

# --- other locales and NO_COLOR: a whole session, the bytes on the wire -------------
locales=$work/locales; mkdir -p "$locales"
localedef -i en_US -f ISO-8859-1 "$locales/en_US.ISO-8859-1" 2> "$work/localedef.err" ||
  { echo "FAIL localedef"; cat "$work/localedef.err"; failures=$((failures + 1)); }

# wire_session NAME ENVIRONMENT NAMEKEYS...: tmlog typed at through a session,
# with every byte it sends kept in $d/wire.
wire_session() {
  local name=$1 environment=$2
  shift 2
  d=$work/$name; mkdir -p "$d"
  start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
  start_pane "$d" "until [ -e go ]; do sleep 0.02; done; $(at '1988-03-14 11:20:00.003' "$environment" "$TMLOG")"
  tmuxc pipe-pane -o -t t "cat >> $d/wire"
  touch "$d/go"
  wait_for_text "Your NAME, INITIALS, or other ID (Max=11 char.):"
  "$@"; keys Enter
  wait_for_text "NAME of PROGRAM"
  type_text "ledger"; keys Enter
  wait_for_text "COMMENTS (Max"
  keys Enter
  wait_for_text "How much"
  keys Enter; type_text "30"; keys Enter
  wait_for_file "$d/status"
}

wire_session ascii LC_ALL=C type_text "js"
expected_log "$d/expected" JS 30 105
check "LC_ALL=C: the record" "$(hex "$d/expected")" "$(hex "$d/PRGTIM.DTA")"
check "LC_ALL=C: no byte above 0x7F sent" "" "$(od -An -tx1 -v "$d/wire" | tr -s ' ' '\n' | grep -E '^[89a-f][0-9a-f]$' | sort -u | tr '\n' ' ')"
check "LC_ALL=C: the frame's corner and line in the line-drawing set" "yes" "$(has_bytes "$d/wire" 1b28306c7171)"
check "LC_ALL=C: status" "0" "$(cat "$d/status")"

# é typed as its ISO-8859-1 byte comes into the record as code page 437's.
wire_session latin1 "LOCPATH=$locales LC_ALL=en_US.ISO-8859-1" keys -H e9 73
printf '"03-14-1988","START= 09:05","\x82S","LEDGER","",105,30\r\n\x1a' > "$d/expected"
head -c $((128 - $(stat -c %s "$d/expected"))) /dev/zero >> "$d/expected"
check "ISO-8859-1: the typed e acute in the record" "$(hex "$d/expected")" "$(hex "$d/PRGTIM.DTA")"
check "ISO-8859-1: no byte from 0x80 to 0x9F sent" "" "$(c1_bytes "$d/wire")"
check "ISO-8859-1: the echo line in ISO-8859-1" "yes" "$(has_bytes "$d/wire" "$(printf 'NAME: ' | od -An -tx1 | tr -d ' \n')e953")"
check "ISO-8859-1: the frame in the line-drawing set" "yes" "$(has_bytes "$d/wire" 1b28306c7171)"

wire_session nocolour NO_COLOR=1 type_text "js"
check "NO_COLOR: no colour sent" "" "$(grep -aoE $'\x1b\\[0;[0-9;]*[34][0-7]' "$d/wire" | head -3)"
check "NO_COLOR: the highlight in reverse video" "yes" \
  "$(grep -aqE $'\x1b\\[([0-9]*;)*7m' "$d/wire" && echo yes || echo no)"
expected_log "$d/expected" JS 30 105
check "NO_COLOR: the record" "$(hex "$d/expected")" "$(hex "$d/PRGTIM.DTA")"

finish
