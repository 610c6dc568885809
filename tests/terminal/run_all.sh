#!/usr/bin/env bash
# The real tmstart and tmlog in a real terminal (tmux), typed at with real
# keys, with their screens and files checked.
# Usage: run_all.sh TMSTART TMLOG
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
TMSTART=$(realpath "$1")
TMLOG=$(realpath "$2")
need tmux python3

# --- tmstart writes its record and leaves a cleared screen ---------------------
d=$work/start; mkdir -p "$d"
echo "an earlier record" > "$d/TMSTRT.DTA"
start_pane "$d" "$(at '1986-03-07 09:05:29.493' "$TMSTART")"
wait_for_file "$d/status"
start_record "$d/expected" '"03-07-1986","START= 09:05",545'
check "tmstart record" "$(hex "$d/expected")" "$(hex "$d/TMSTRT.DTA")"
screen=$(capture)
check "tmstart leaves the screen cleared" "blank" "$(blank_rows "$screen" "$(seq 1 25)")"
check "tmstart cursor on row 2, shown" "2 1 1" "$(cursor)"
check "tmstart exit status" "0" "$(cat "$d/status")"
check "tmstart gives the terminal back" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"

# --- the last half second of the day ------------------------------------------
d=$work/midnight; mkdir -p "$d"
start_pane "$d" "$(at '1999-12-31 23:59:59.703' "$TMSTART")"
wait_for_file "$d/status"
start_record "$d/expected" '"12-31-1999","START= 24:00",1440'
check "tmstart at 23:59:59.70" "$(hex "$d/expected")" "$(hex "$d/TMSTRT.DTA")"

# --- tmstart cannot replace the record: three lines and the report ------------
d=$work/fail; mkdir -p "$d/TMSTRT.DTA"
start_pane "$d" "$(at '1986-03-07 13:45:00.003' "$TMSTART") 2> ../fail-err"
wait_for_file "$d/status"
screen=$(capture)
check "tmstart failure: date line" "$(pad "                               DATE: 03-07-1986")" "$(row "$screen" 6)"
check "tmstart failure: title" "$(pad "                               WRITING START TIME")" "$(row "$screen" 10)"
check "tmstart failure: start time" "$(pad "                             START TIME = 1:45 P.M.")" "$(row "$screen" 12)"
check "tmstart failure: report on row 14" "$(pad "Disk Media Error at address 0020:0001")" "$(row "$screen" 14)"
check "tmstart failure: cursor two rows below" "16 1 1" "$(cursor)"
check "tmstart failure: exit status" "1" "$(cat "$d/status")"
check "tmstart failure: standard error" \
  "tmstart: TMSTRT.DTA: Is a directory (check the disk and the file, then run tmstart again)" "$(cat "$work/fail-err")"

# --- a whole session: tmstart, then tmlog typed at through the phases ----------
d=$work/session; mkdir -p "$d"
start_pane "$d" "$(at '1988-03-14 09:05:12.003' "$TMSTART")"
wait_for_file "$d/status"
start_record "$d/expected-start" '"03-14-1988","START= 09:05",545'
check "session: tmstart's record" "$(hex "$d/expected-start")" "$(hex "$d/TMSTRT.DTA")"
start_pane "$d" "$(at '1988-03-14 11:20:00.003' "$TMLOG")"
wait_for_text "Your NAME"
screen=$(capture)
check "tmlog header" "$(pad "                                    03-14-1988")" "$(row "$screen" 2)"
check "tmlog banner" "$(pad "              Please note: COMMAS are NOT permitted in data entries")" "$(row "$screen" 25)"
check "tmlog frame top" "$(pad " ┌───────────────────────────────────────────────────────────────────────────┐")" "$(row "$screen" 16)"
check "tmlog NAME prompt" "$(pad " │       Your NAME, INITIALS, or other ID (Max=11 char.): ___________        │")" "$(row "$screen" 18)"
check "tmlog frame bottom" "$(pad " └───────────────────────────────────────────────────────────────────────────┘")" "$(row "$screen" 19)"
check "tmlog cursor at the guide" "18 59 1" "$(cursor)"
type_text "js"; keys Enter
wait_for_text "NAME of PROGRAM"
screen=$(capture)
check "tmlog NAME echo" "$(pad "                                    NAME: JS")" "$(row "$screen" 5)"
# Real editing keys: Backspace, Left, Del, Ins, End, Home (refused), Right.
type_text "ledgx"; keys BSpace; type_text "er"; keys Left Left Left DC; type_text "g"; keys End Home; keys Enter
wait_for_text "COMMENTS (Max"
screen=$(capture)
check "tmlog PROGRAM echo after editing" "$(pad "                                 PROGRAM: LEDGR")" "$(row "$screen" 8)"
type_text "abcdef"; keys Left Left Left Left Right IC; type_text "xy"; keys C-End; keys Enter
wait_for_text "How much"
screen=$(capture)
check "tmlog COMMENTS echo" "$(pad "                                 COMMENTS: ABCXY")" "$(row "$screen" 11)"
check "tmlog elapsed line" "$(pad "                     Elapsed time for LEDGR:  2 Hrs. 15 Min.")" "$(row "$screen" 15)"
check "tmlog help line" "$(pad "                                as \`BUSINESS USE'")" "$(row "$screen" 23)"
keys Enter
type_text "30"; keys Enter
wait_for_file "$d/status"
start_record "$d/expected" '"03-14-1988","START= 09:05","JS","LEDGR","ABCXY",105,30'
check "tmlog usage log record" "$(hex "$d/expected")" "$(hex "$d/PRGTIM.DTA")"
check "tmlog leaves the screen cleared" "blank" "$(blank_rows "$(capture)" "$(seq 1 25)")"
check "tmlog cursor on row 2" "2 1 1" "$(cursor)"
check "tmlog gives the terminal back" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"
check "tmlog leaves TMSTRT.DTA unchanged" "$(hex "$d/TMSTRT.DTA")" "$(start_record "$d/again" '"03-14-1988","START= 09:05",545'; hex "$d/again")"

# --- a too-long NAME: message, pause, redrawn frame -----------------------------
# The pause is measured between the program's own writes (strace's times):
# the one that shows the message and the one that blanks its row again.
d=$work/toolong; mkdir -p "$d"
start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
start_pane "$d" "strace -qq -ttt -o writes -e trace=write -e signal=none -xx -s 65536 $(at '1988-03-14 11:20:00.003' "$TMLOG")"
wait_for_text "Your NAME"
type_text "abcdefghijkl"; keys Enter
wait_for_text "Too many characters"
screen=$(capture)
check "too-long message on row 22" "$(pad "                       Too many characters.  Limit is 11")" "$(row "$screen" 22)"
wait_for_no_text "Too many characters"
screen=$(capture)
check "message gone after the pause" "$(pad "")" "$(row "$screen" 22)"
# The beep's 4 ticks and 16 more: 20 ticks of 65536/1193180 s, 1.0985 s.
check "message stood through the pause, neither cut short nor stretched (1.0985 s)" "yes" "$(/usr/bin/env python3 - "$d/writes" <<'PYTHON'
import re, sys
shown = blanked = None
for line in open(sys.argv[1]):
    time, call = line.split(" ", 1)
    if not call.startswith("write(1, "):
        continue
    data = bytes.fromhex(re.match(r'write\(1, "((?:\\x[0-9a-f]{2})*)"', call).group(1).replace("\\x", ""))
    if shown is None and b"Too many characters" in data:
        shown = float(time)
    elif shown is not None and re.search(rb"\x1b\[22;24H {33}", data):
        blanked = float(time)
        break
if shown is None or blanked is None:
    print("no: the writes that show and blank the message not found")
else:
    stood = blanked - shown
    print("yes" if 1.0985 - 0.1 <= stood <= 1.0985 + 0.3 else "no: %.3f s" % stood)
PYTHON
)"
# The break key.
type_text "ab"; keys C-c
wait_for_file "$d/status"
screen=$(capture)
check "break shows *Break* below the entry" "*Break*" "$(row "$screen" 19 | cut -c1-7)"
check "break writes no record" "absent" "$([ -e "$d/PRGTIM.DTA" ] && echo present || echo absent)"
check "break gives the terminal back" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"
check "break: exit status 130" "130" "$(cat "$d/status")"

# --- tmlog without a start-time record --------------------------------------------
d=$work/nostart; mkdir -p "$d"
start_pane "$d" "$(at '1988-03-14 11:20:00.003' "$TMLOG") 2> err"
wait_for_file "$d/status"
screen=$(capture)
check "missing start record reported on row 2" "$(pad "File not found at address 0020:0003")" "$(row "$screen" 2)"
check "missing start record: cursor on row 4" "4 1 1" "$(cursor)"
check "missing start record: exit status 1" "1" "$(cat "$d/status")"
check "missing start record: standard error names the file" \
  "tmlog: TMSTRT.DTA: No such file or directory (run tmstart when the job begins)" "$(cat "$d/err")"

# The same line lands on the terminal below the report, once it is given back.
start_pane "$d" "$(at '1988-03-14 11:20:00.003' "$TMLOG")"
wait_for_file "$d/status"
check "missing start record: the line on the terminal, row 4" \
  "$(pad "tmlog: TMSTRT.DTA: No such file or directory (run tmstart when the job begins)")" "$(row "$(capture)" 4)"

# --- a terminal too small: a notice, then the screen once it is large enough ------
d=$work/small; mkdir -p "$d"
start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
start_sized_pane "$d" 60 20 "$(at '1988-03-14 11:20:00.003' "$TMLOG")"
wait_for_text "tmlog needs 80x25"
type_text "js"  # typed while the notice stands: kept
tmuxc resize-window -t t -x 80 -y 25
wait_for_text "Your NAME"
keys Enter
wait_for_text "NAME of PROGRAM"
wait_for_text "NAME: JS"
check "small terminal: keys kept, screen drawn" "$(pad "                                    NAME: JS")" "$(row "$(capture)" 5)"

# --- SIGTERM in a field, and a suspend and resume ------------------------------------
d=$work/signals; mkdir -p "$d"
start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
start_pane "$d" "$(at '1988-03-14 11:20:00.003' "$TMLOG")"
wait_for_text "Your NAME"
type_text "smi"
wait_for_text "SMI_"
pid=$(program_pid)
# Each signal taken, and the program back at its wait for keys, before the next.
kill -TSTP "$pid"; wait_for_idle "$pid"
kill -CONT "$pid"; wait_for_idle "$pid"
type_text "th"; keys Enter
wait_for_text "NAME: SMITH"
kill -TERM "$pid"
wait_for_file "$d/status"
check "SIGTERM: ended by the signal" "143" "$(cat "$d/status")"
check "SIGTERM: no record" "absent" "$([ -e "$d/PRGTIM.DTA" ] && echo present || echo absent)"
check "SIGTERM: terminal given back" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"
check "SIGTERM: cursor shown" "1" "$(cursor | cut -d' ' -f3)"

# SIGHUP while the NAME is typed: the same, with the status of SIGHUP.
start_pane "$d" "$(at '1988-03-14 11:20:00.003' "$TMLOG")"
wait_for_text "Your NAME"
type_text "smi"
wait_for_text "SMI_"
kill -HUP "$(program_pid)"
wait_for_file "$d/status"
check "SIGHUP: ended by the signal" "129" "$(cat "$d/status")"
check "SIGHUP: terminal given back" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"

# --- the options answer, anything else is refused, and no file is touched ---------
d=$work/options; mkdir -p "$d"
start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
cp "$d/TMSTRT.DTA" "$d/before"
for args in "--help" "-h" "--version" "-V" "extra" "-x" "--help extra" "--"; do
  for program in "$TMSTART" "$TMLOG"; do
    name=$(basename "$program")
    # A terminal for standard input and output, so a dialogue would start.
    start_pane "$d" "$program $args > out 2> err"
    wait_for_file "$d/status"
    case "$args" in
      --help | -h) expected="0 Usage: $name [--help | --version] err:" ;;
      --version | -V) expected="0 $name 1.0.0 err:" ;;
      *) expected="2  err:usage: $name [--help | --version]" ;;
    esac
    check "$name $args: status, standard output and error" "$expected" \
      "$(cat "$d/status") $(head -1 "$d/out") err:$(sed -n 2p "$d/err")"
  done
done
check "the arguments touch no file" "$(hex "$d/before")" "$(hex "$d/TMSTRT.DTA")"
check "the arguments create no file" "TMSTRT.DTA before err out status" "$(ls "$d" | tr '\n' ' ' | sed 's/ $//')"

finish
