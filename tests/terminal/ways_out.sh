#!/usr/bin/env bash
# The terminal as each way out of tmlog leaves it: the keypad back in its
# normal mode and the cursor's colour given back (the pane's entry,
# tmux-256color, has smkx, rmkx, Cs and Cr), after a normal end, a failure,
# the break key, SIGTERM, SIGHUP, SIGQUIT, and a suspend typed as Ctrl-Z and
# resumed with fg; given back once each time, not written again. Each run is
# typed into an interactive shell with job control, and the pane's output
# bytes are recorded for the last erase's colours and the sequences counted.
# Usage: ways_out.sh TMSTART TMLOG
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
TMSTART=$(realpath "$1")
TMLOG=$(realpath "$2")
need tmux python3 bash

TMLOG_AT=$(at '1988-03-14 11:20:00.003' "$TMLOG")
# The cursor's colour, the text's light grey, and its reset.
CURSOR_ON=$'\e]12;rgb:aa/aa/aa\a'
CURSOR_OFF=$'\e]112\a'

# shell_pane DIR: an interactive bash with job control in a fresh pane, its
# output recorded in DIR/bytes from the start.
shell_pane() {
  local dir=$1
  tmuxc kill-server 2>/dev/null || true
  panes=$((panes + 1))
  SOCKET="timelog-$$-$panes"
  tmuxc -f /dev/null new-session -d -s t -x 80 -y 25 -c "$dir" "env PS1='ready\$ ' bash --norc --noprofile -i"
  wait_for_text 'ready$'
  tmuxc pipe-pane -O -t t "cat >> '$dir/bytes'"
}

# run_in_shell DIR COMMAND: types COMMAND at the shell; its status goes to
# DIR/status. The job is a shell with the program, stopped and resumed whole.
run_in_shell() {
  rm -f "$1/status"
  type_text "sh -c '$2; echo \$? > status'"
  keys Enter
}

keypad() { tmuxc display-message -p -t t '#{keypad_cursor_flag} #{keypad_flag}'; }

fresh() {
  local d=$work/$1
  mkdir -p "$d"
  start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
  echo "$d"
}

# state_after NAME: "keypad ... cursor colour ..." of the terminal as the
# recorded bytes leave it: rmkx after the last smkx, Cr after the last Cs;
# and how often Cs and Cr were sent, since each taking of the terminal is
# given back once, not again by a later handler or the program's end.
state_after() {
  /usr/bin/env python3 - "$1" "$CURSOR_ON" "$CURSOR_OFF" <<'PYTHON'
import sys
data = open(sys.argv[1], "rb").read()
cursor_on, cursor_off = sys.argv[2].encode(), sys.argv[3].encode()
def last(*parts):
    return max(data.rfind(part) for part in parts)
keypad = "application" if last(b"\x1b[?1h", b"\x1b=") > last(b"\x1b[?1l", b"\x1b>") else "normal"
cursor = "set" if data.rfind(cursor_on) > data.rfind(cursor_off) else "given back"
print("keypad %s, cursor colour %s, cursor colour set %d times, given back %d times"
      % (keypad, cursor, data.count(cursor_on), data.count(cursor_off)))
PYTHON
}

# The colours set at the last erase of the bytes: "own" when ESC [ 0 m was
# the last colour change before it.
last_erase_colours() {
  /usr/bin/env python3 - "$1" <<'PYTHON'
import re, sys
data = open(sys.argv[1], "rb").read()
erase = data.rfind(b"\x1b[2J")
changes = re.findall(rb"\x1b\[[0-9;]*m", data[:erase])
print("no erase" if erase < 0 else "own" if changes and changes[-1] in (b"\x1b[0m", b"\x1b[m") else
      "set: " + (changes[-1].decode() if changes else "none"))
PYTHON
}

# expect_soon NAME EXPECTED COMMAND...: what COMMAND says of the pane's
# state or of its recorded bytes. Both follow the program's writes a little
# later (tmux reads the pane, then copies to the file), so this waits until
# COMMAND says EXPECTED or the deadline has passed, then checks.
expect_soon() {
  local name=$1 expected=$2 deadline=$(( ${EPOCHREALTIME/./} + WAIT_SECONDS * 1000000 ))
  shift 2
  until [ "$("$@")" == "$expected" ] || [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; do sleep 0.02; done
  check "$name" "$expected" "$("$@")"
}

# expect_way_out NAME DIR STATUS: the run has ended with STATUS, and left the
# terminal's keypad and cursor colour as they were.
# From the NAME question on: JS, LEDGER, no comments, 30 minutes not business use.
answer_every_question() {
    type_text "js"; keys Enter
    wait_for_text "NAME of PROGRAM"
    type_text "ledger"; keys Enter
    wait_for_text "COMMENTS (Max"
    keys Enter
    wait_for_text "Hrs. <enter>"
    keys Enter
    type_text "30"; keys Enter
}

expect_way_out() {
  local name=$1 d=$2 status=$3
  wait_for_file "$d/status"
  check "$name: exit status" "$status" "$(cat "$d/status")"
  expect_soon "$name: keypad back in its normal mode" "0 0" keypad
  expect_soon "$name: the bytes give the keypad and the cursor colour back" \
    "keypad normal, cursor colour given back, cursor colour set 1 times, given back 1 times" state_after "$d/bytes"
}

# --- a whole session -----------------------------------------------------------------
d=$(fresh normal)
shell_pane "$d"
run_in_shell "$d" "$TMLOG_AT"
wait_for_text "Your NAME"
expect_soon "while running: keypad in application mode" "1 1" keypad
expect_soon "while running: the cursor in the text's colour" \
    "keypad application, cursor colour set, cursor colour set 1 times, given back 0 times" state_after "$d/bytes"
answer_every_question
expect_way_out "normal end" "$d" 0
check "normal end: the record" "yes" "$([ -s "$d/PRGTIM.DTA" ] && echo yes || echo no)"
expect_soon "normal end: the last erase in the terminal's own colours" own last_erase_colours "$d/bytes"

# tmstart, which reads no keys, leaves its cleared screen in the terminal's
# colours too, and never sets the keypad.
d=$work/start; mkdir -p "$d"
shell_pane "$d"
run_in_shell "$d" "$(at '1988-03-14 09:05:12.003' "$TMSTART")"
wait_for_file "$d/status"
check "tmstart: exit status" "0" "$(cat "$d/status")"
expect_soon "tmstart: the last erase in the terminal's own colours" own last_erase_colours "$d/bytes"
check "tmstart: the keypad never set" "no" "$(grep -qF $'\e[?1h' "$d/bytes" && echo yes || echo no)"

# --- a failure at the end: the usage log cannot be written ------------------------------
d=$(fresh failure)
mkdir "$d/PRGTIM.DTA"
shell_pane "$d"
run_in_shell "$d" "$TMLOG_AT 2> err"
wait_for_text "Your NAME"
answer_every_question
expect_way_out "failure" "$d" 1

# --- the break key, and the signals that end a run ---------------------------------------
for way in "break C-c 130" "SIGTERM TERM 143" "SIGHUP HUP 129" "SIGQUIT QUIT 131"; do
  read -r name how status <<<"$way"
  d=$(fresh "$name")
  shell_pane "$d"
  run_in_shell "$d" "$TMLOG_AT"
  wait_for_text "Your NAME"
  type_text "smi"
  wait_for_text "SMI_"
  if [ "$how" == C-c ]; then keys C-c; else kill "-$how" "$(program_pid)"; fi
  expect_way_out "$name" "$d" "$status"
done

# --- Ctrl-Z: the terminal given back while stopped, taken again on fg ----------------------
d=$(fresh suspend)
shell_pane "$d"
run_in_shell "$d" "$TMLOG_AT"
wait_for_text "Your NAME"
type_text "smi"
wait_for_text "SMI_"
pid=$(program_pid)
keys C-z
wait_for "tmlog to stop" in_state "$pid" T
wait_for_text "Stopped"
expect_soon "stopped: keypad back in its normal mode" "0 0" keypad
expect_soon "stopped: the bytes give the keypad and the cursor colour back" \
    "keypad normal, cursor colour given back, cursor colour set 1 times, given back 1 times" state_after "$d/bytes"
type_text "fg"; keys Enter
wait_for_text "Your NAME"
expect_soon "resumed: keypad in application mode again" "1 1" keypad
expect_soon "resumed: the cursor in the text's colour again" \
    "keypad application, cursor colour set, cursor colour set 2 times, given back 1 times" state_after "$d/bytes"
type_text "th"; keys Enter
wait_for_text "NAME: SMITH"
keys C-c
wait_for_file "$d/status"
check "suspended and resumed: exit status of the break" "130" "$(cat "$d/status")"
expect_soon "suspended and resumed: keypad back in its normal mode" "0 0" keypad
expect_soon "suspended and resumed: the bytes give the keypad and the cursor colour back" \
    "keypad normal, cursor colour given back, cursor colour set 2 times, given back 2 times" state_after "$d/bytes"

finish
