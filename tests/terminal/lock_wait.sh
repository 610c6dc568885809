#!/usr/bin/env bash
# The wait for the log's lock in a real terminal: while another process holds
# it, row 25 says so after a second; Ctrl-C ends the wait with *Break*, status
# 130 and no record; other keys are dropped; SIGTERM ends it with 143.
# Usage: lock_wait.sh TMLOG
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
TMLOG=$(realpath "$1")
need tmux python3 pgrep

notice="Waiting for PRGTIM.DTA: another run is writing it (Ctrl-C to quit)"
earlier='"03-13-1988","START= 08:00","JS","LEDGER","",60,0'

# through_the_dialogue: the five entries, each typed once its prompt shows.
through_the_dialogue() {
  wait_for_text "Your NAME" && type_text js && keys Enter
  wait_for_text "NAME of PROGRAM" && type_text ledger && keys Enter
  wait_for_text "COMMENTS (Max" && keys Enter
  wait_for_text "Hrs. <enter>" && keys Enter
  keys Enter  # the minutes, typed ahead: kept in order
}

for ending in ctrl-c sigterm; do
  d=$work/$ending
  mkdir -p "$d"
  start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
  start_record "$d/PRGTIM.DTA" "$earlier"
  cp "$d/PRGTIM.DTA" "$d/before"
  hold_lock "$d/PRGTIM.DTA"
  start_pane "$d" "$(at "1988-03-14 11:20:00.003" "$TMLOG")"
  through_the_dialogue
  wait_for_text "$notice"
  screen=$(capture)
  check "$ending: the notice on row 25 from column 1" "$(pad "$notice")" "$(row "$screen" 25)"
  check "$ending: the dialogue's rows kept" "$(pad "                                   COMMENTS:")" "$(row "$screen" 11)"
  if [ "$ending" == ctrl-c ]; then
    type_text 'x9'
    keys Enter
    keys C-c
  else
    kill -TERM "$(program_pid)"
  fi
  wait_for_file "$d/status"
  screen=$(capture)
  check "$ending: row 25 cleared" "$(pad "")" "$(row "$screen" 25)"
  if [ "$ending" == ctrl-c ]; then
    check "ctrl-c: status" "130" "$(cat "$d/status")"
    check "ctrl-c: the word after the last entry" "$(pad "*Break*")" "$(row "$screen" 20)"
  else
    check "sigterm: status" "143" "$(cat "$d/status")"
    check "sigterm: the shell's word on the row below" "Terminated " "$(row "$screen" 21 | cut -c1-11)"
    check "sigterm: no word" "$(pad "")" "$(row "$screen" 20)"
  fi
  # The shell says "Terminated" on the blank row the run left.
  check "$ending: the cursor below" "$([ "$ending" == ctrl-c ] && echo 21 || echo 22) 1 1" "$(cursor)"
  check "$ending: the terminal's modes given back" "$(cat "$d/.stty-before")" "$(cat "$d/.stty-after")"
  check "$ending: the log as it was" "$(hex "$d/before")" "$(hex "$d/PRGTIM.DTA")"
  kill "$holder"
  wait "$holder" 2>/dev/null
done

finish
