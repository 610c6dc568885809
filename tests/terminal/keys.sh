#!/usr/bin/env bash
# What real terminals send, and the state they are left in: resizes while
# typing, pasted CR LF, mouse and reply bytes, Alt keys, slow links, terminal
# modes left on by an earlier program, SIGTERM, Ctrl-Z, Ctrl-S and Ctrl-Q.
# Usage: keys.sh TMLOG
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
TMLOG=$(realpath "$1")
need tmux python3 bash

# A directory with the start-time record of 09:05; tmlog runs at 11:20, so the
# job lasted 135 minutes.
fresh() {
  local d=$work/$1
  mkdir -p "$d"
  start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
  echo "$d"
}
TMLOG_AT=$(at '1988-03-14 11:20:00.003' "$TMLOG")

# expect_record DIR NAME LINE: the usage log holds exactly that one record line.
expect_record() {
  local d=$1 name=$2 line=$3
  start_record "$d/expected" "\"03-14-1988\",\"START= 09:05\",$line"
  check "$name" "$(hex "$d/expected")" "$(hex "$d/PRGTIM.DTA" 2>/dev/null)"
}

field_row() { row "$(capture)" 18; }
# expect_echo NAME ROW TEXT: once the echo line TEXT is shown, it is all of ROW.
expect_echo() {
  wait_for_text "$3"
  check "$1" "$(pad "$3")" "$(row "$(capture)" "$2")"
}
hexkeys() { keys -H "$@"; }

# --- resizes while typing: the keys come back in the order typed ---------------
d=$(fresh resize)
start_pane "$d" "$TMLOG_AT"
wait_for_text "Your NAME"
type_text "ab"
tmuxc resize-window -t t -x 60 -y 20
wait_for_text "tmlog needs 80x25"
screen=$(capture)
check "notice fits 60 columns: first row" "$(pad "tmlog needs 80x25; this terminal is 60x20. Enlarge it or")" "$(row "$screen" 1)"
check "notice fits 60 columns: second row" "$(pad "press Ctrl-C to quit.")" "$(row "$screen" 2)"
type_text "cd"
tmuxc resize-window -t t -x 80 -y 25
wait_for_text "Your NAME"
wait_for_text "ABCD"
check "typed before and during the notice, in order" \
  "$(pad " │       Your NAME, INITIALS, or other ID (Max=11 char.): ABCD_______        │")" "$(field_row)"
type_text "e"; keys Enter
wait_for_text "NAME of PROGRAM"
type_text "led"; keys Enter
wait_for_text "COMMENTS (Max"
keys Enter
wait_for_text "Hrs. <enter>"
tmuxc resize-window -t t -x 70 -y 25
wait_for_text "tmlog needs 80x25; this terminal is 70x25."
type_text "1"; keys Enter
tmuxc resize-window -t t -x 80 -y 25
wait_for_text "Hrs. <enter>"
type_text "5"; keys Enter
wait_for_file "$d/status"
expect_record "$d" "hours and minutes typed across a resize" '"ABCDE","LED","",70,65'

# --- the notice on a terminal too small from the start: Ctrl-C, then a resize ----
# Ctrl-C in the notice ends the run as Ctrl-C in a field does, status included.
d=$(fresh field-break)
start_pane "$d" "$TMLOG_AT"
wait_for_text "Your NAME"
type_text "ab"; keys C-c
wait_for_file "$d/status"
break_status=$(cat "$d/status")
d=$(fresh small-break)
start_sized_pane "$d" 60 20 "$TMLOG_AT"
wait_for_text "tmlog needs 80x25; this terminal is 60x20."
type_text "ab"; keys C-c
wait_for_file "$d/status"
screen=$(capture)
check "break in the notice: *Break* on row 1" "$(pad "*Break*")" "$(row "$screen" 1)"
check "break in the notice: notice cleared" "blank" "$(blank_rows "$screen" "$(seq 2 20)")"
check "break in the notice: cursor on row 2" "2 1 1" "$(cursor)"
check "break in the notice: the status of a break" "$break_status" "$(cat "$d/status")"
check "break in the notice: no record" "absent" "$([ -e "$d/PRGTIM.DTA" ] && echo present || echo absent)"
check "break in the notice: terminal given back" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"

d=$(fresh small-resize)
start_sized_pane "$d" 40 10 "$TMLOG_AT"
wait_for_text "tmlog needs 80x25; this"
screen=$(capture)
check "notice wraps at 40 columns" "tmlog needs 80x25; this terminal is|40x10. Enlarge it or press Ctrl-C to|quit." \
  "$(tmuxc capture-pane -p -t t | head -3 | sed 's/ *$//' | paste -sd'|')"
type_text "js"
tmuxc resize-window -t t -x 80 -y 25
wait_for_text "JS"
keys Enter
expect_echo "after the resize the run goes on" 5 "                                    NAME: JS"

# --- CR LF pasted into a whole session ------------------------------------------
d=$(fresh crlf)
start_pane "$d" "$TMLOG_AT"
wait_for_text "Your NAME"
hexkeys $(printf 'bob\r\nled\r\nnote\r\n1\r\n0\r\n' | od -An -tx1 -v)
wait_for_file "$d/status"
expect_record "$d" "CR LF paste: one Enter per line" '"BOB","LED","NOTE",75,60'

# --- mouse, replies, Alt keys and a slow link while typing ------------------------
# The earlier program left mouse reporting, the SGR encoding, a scroll region
# and origin mode on. The program's clocks are set by $d/clock (the slow link
# below stops them and moves them on) and its reads are traced.
d=$(fresh modes)
set_clock "$d/clock" '@1988-03-14 11:20:00.003'
start_pane "$d" "printf \"\\033[?1000h\\033[?1002h\\033[?1006h\\033[?1004h\\033[5;20r\\033[?6h\"; strace -qq -o reads -e trace=read -e signal=none -xx $(at_clock "$d/clock" "$TMLOG")"
wait_for_text "Your NAME"
check "mouse reporting and origin mode switched off" "0 0" \
  "$(tmuxc display-message -p -t t '#{mouse_any_flag} #{origin_flag}')"
screen=$(capture)
check "origin mode left on: the date on row 2" "$(pad "                                    03-14-1988")" "$(row "$screen" 2)"
check "scroll region left on: the banner on row 25" \
  "$(pad "              Please note: COMMAS are NOT permitted in data entries")" "$(row "$screen" 25)"
type_text "abc"
hexkeys 1b 5b 3c 30 3b 31 30 3b 35 4d 1b 5b 3c 30 3b 31 30 3b 35 6d  # SGR click
hexkeys 1b 5b 4d 20 30 25                                            # X10 click
hexkeys 1b 5b 3f 36 34 3b 31 63                                      # device attributes reply
hexkeys 1b 5d 31 31 3b 72 67 62 3a 30 2f 30 2f 30 07                 # OSC colour reply
hexkeys 1b 78                                                        # Alt+x
hexkeys 1b 1b 5b 44                                                  # rxvt Alt+Left
type_text "d"  # typed: once it shows, everything before it has been read
wait_for_text "ABCD_"
check "nothing the terminal sent is typed" \
  "$(pad " │       Your NAME, INITIALS, or other ID (Max=11 char.): ABCD_______        │")" "$(field_row)"
# Left arrow over a slow link: ESC read alone, then [D read 60 ms later by the
# program's clock, which stands still in between however slow the machine is.
set_clock "$d/clock" '1988-03-14 11:20:30.003'
hexkeys 1b
wait_for_line "$d/reads" '^read\(0, "\\x1b", [0-9]+\) += 1$'
set_clock "$d/clock" '1988-03-14 11:20:30.063'
type_text "[D"; type_text "x"
keys Enter
expect_echo "ESC, 60 ms, [D is Left" 5 "                                   NAME: ABCX"
set_clock "$d/clock" '@1988-03-14 11:20:31.003'
type_text "led"; keys Enter
wait_for_text "COMMENTS (Max"
type_text "note"
hexkeys 1b 0d                                                        # Alt+Enter
type_text "s"  # still in the comment
keys Enter
expect_echo "Alt+Enter neither wipes nor ends the comment" 11 "                                 COMMENTS: NOTES"

# --- each terminal's keys, in both keypad modes -------------------------------------
# The bytes each terminal sends, as measured with real key events (tmux:
# send-keys), typed as one session: "ledxger", Left x4, Del; "monthend",
# Left x3, Ins, a blank, End, "!!!", Left x3, Ctrl-End, "x", Backspace; then
# the hours and minutes with the keypad's digits and Enter.
# Columns: terminal Left Del Ins End Ctrl-End keypad-Enter hours minutes figures
while read -r terminal left del ins end ctrl_end enter hours minutes figures <&3; do
  d=$(fresh "keys-$terminal")
  start_pane "$d" "$TMLOG_AT"
  wait_for_text "Your NAME"
  l3=$left$left$left
  session="6a730d 6c656478676572 $l3$left $del 0d 6d6f6e7468656e64 $l3 $ins 20 $end 212121 $l3 $ctrl_end 787f 0d"
  session+=" $hours $enter $minutes $enter"
  hexkeys $(tr -d ' ' <<<"$session" | sed 's/../& /g')
  wait_for_file "$d/status"
  expect_record "$d" "$terminal: a session typed with its keys" "\"JS\",\"LEDGER\",\"MONTH END\",$figures"
done 3<<'TABLE'
xterm        1b5b44 1b5b337e 1b5b327e 1b5b46   1b5b313b3546 0d     31     3135         60,75
xterm-smkx   1b4f44 1b5b337e 1b5b327e 1b4f46   1b5b313b3546 0d     31     3135         60,75
st           1b5b44 1b5b50   1b5b3468 1b5b347e 1b5b4a       0d     31     3135         60,75
st-smkx      1b4f44 1b5b337e 1b5b327e 1b5b347e 1b5b313b3546 0d     1b4f72 1b4f74       11,124
urxvt        1b5b44 1b5b337e 1b5b327e 1b5b387e 1b5b385e     0d     31     3135         60,75
urxvt-smkx   1b4f44 1b5b337e 1b5b327e 1b5b387e 1b5b385e     0d     1b4f71 1b4f711b4f75 60,75
screen       1b5b44 1b5b337e 1b5b327e 1b5b347e 1b5b313b3546 0d     31     3135         60,75
screen-smkx  1b4f44 1b5b337e 1b5b327e 1b5b347e 1b5b313b3546 1b4f4d 31     3135         60,75
tmux         1b5b44 1b5b337e 1b5b327e 1b5b347e 1b5b313b3546 0a     31     3135         60,75
tmux-smkx    1b4f44 1b5b337e 1b5b327e 1b5b347e 1b5b313b3546 1b4f4d 1b4f71 1b4f711b4f75 60,75
TABLE

# --- Backspace sends 0x7F where the erase character is ^H --------------------------
d=$(fresh erase)
start_pane "$d" "stty erase ^H; $TMLOG_AT"
wait_for_text "Your NAME"
type_text "abc"; keys BSpace; keys Enter
expect_echo "0x7F is Backspace with erase ^H" 5 "                                    NAME: AB"

# --- SIGTERM: the shell's prompt starts on a blank row --------------------------------
d=$(fresh term)
start_pane "$d" "$TMLOG_AT"
wait_for_text "Your NAME"
type_text "abc"
wait_for_text "ABC_"
pid=$(program_pid)
kill -TERM "$pid"
wait_for_file "$d/status"
screen=$(capture)
check "SIGTERM: ended by the signal" "143" "$(cat "$d/status")"
check "SIGTERM: the field as it was" \
  "$(pad " │       Your NAME, INITIALS, or other ID (Max=11 char.): ABC________        │")" "$(row "$screen" 18)"
check "SIGTERM: no word" "$(pad " └───────────────────────────────────────────────────────────────────────────┘")" "$(row "$screen" 19)"
# The shell's own word for the signal lands at column 1 of the row below.
check "SIGTERM: the shell's next line on a blank row" "$(pad "Terminated")" "$(row "$screen" 20)"
check "SIGTERM: terminal given back" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"
check "SIGTERM: no record" "absent" "$([ -e "$d/PRGTIM.DTA" ] && echo present || echo absent)"

# --- Ctrl-Z in a shell with job control, fg, and the redraw ---------------------------
# (bash goes on with the rest of a command line when its job stops: the status
# file is written at the stop, so the run's end is waited for by its process.)
d=$(fresh suspend)
tmuxc kill-server 2>/dev/null || true
panes=$((panes + 1))
SOCKET="timelog-$$-$panes"
tmuxc -f /dev/null new-session -d -s t -x 80 -y 25 -c "$d" "env PS1='$ ' bash --norc --noprofile -i"
wait_for_text '$'
type_text "$TMLOG_AT; echo \$? > status"; keys Enter
wait_for_text "Your NAME"
type_text "ab"
wait_for_text "AB_"
pid=$(program_pid)
keys C-z
wait_for_text "Stopped"
check "Ctrl-Z stops the program" "T" "$(process_state "$pid")"
type_text "fg"; keys Enter
# The redraw clears the shell's lines.
wait_for_no_text "Stopped"
wait_for_text "AB_"
check "fg redraws the screen with the field as it was" \
  "$(pad " │       Your NAME, INITIALS, or other ID (Max=11 char.): AB_________        │")" "$(field_row)"
type_text "c"; keys Enter
expect_echo "typing goes on after fg" 5 "                                    NAME: ABC"
# Keys from a pipe: 0x1A is no suspend key, even where there is job control,
# and letters come as they are, with no case swap.
keys C-c
wait_for_exit "$pid"
type_text "printf 'a\\032b\\rled\\r\\r\\r\\r' | $TMLOG_AT > /dev/null; echo \$? > piped"; keys Enter
wait_for_file "$d/piped"
expect_record "$d" "0x1A from a pipe is refused, not a suspend; no case swap" '"ab","led","",135,0'

# Without job control Ctrl-Z is refused and the run goes on.
d=$(fresh nojobs)
start_pane "$d" "$TMLOG_AT"
wait_for_text "Your NAME"
type_text "ab"; keys C-z; type_text "c"; keys Enter
expect_echo "Ctrl-Z without job control: refused, the line kept" 5 "                                    NAME: ABC"

# Ctrl-S and Ctrl-Q are no flow control in raw mode: the terminal's output
# goes on, and both are typed as the characters of their codes.
d=$(fresh flow)
start_pane "$d" "$TMLOG_AT"
wait_for_text "Your NAME"
type_text "ab"; keys C-s; type_text "c"; keys C-q; type_text "d"; keys Enter
expect_echo "Ctrl-S and Ctrl-Q: typed, the output never stopped" 5 "                                  NAME: AB‼C◄D"

finish
