#!/usr/bin/env bash
# tmedit with the editors people use: vim and nano typed at with real keys in
# an interactive shell in tmux, sed from a script without a terminal. Each
# case starts from a log of three records as tmlog writes them and checks the
# log's and the journal's bytes, the copy, what the terminal shows and the
# exit status; tmlog appends while vim is open, another correction lands
# while vim is open, the undo takes a correction back, and the install waits
# for a lock another process holds.
# Usage: tmedit_editors.sh TMEDIT TMLOG TMREPORT
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/../../scripts/needs.sh"
TMEDIT=$(realpath "$1")
TMLOG=$(realpath "$2")
TMREPORT=$(realpath "$3")
install_missing vim nano
need tmux vim nano sed python3

R1='"03-11-1988","START= 08:30","JS","LEDGER","",90,0'
R2='"03-11-1988","START= 10:15","MK","CAD","",45,15'
R3='"03-12-1988","START= 09:00","JS","WP","",30,0'
R2_PCB='"03-11-1988","START= 10:15","MK","PCB","",45,15'
R4='"03-13-1988","START= 14:00","JS","PAYROLL","",60,0'

# Once a wait of a pane's case has failed, its later waits give up at once
# (shell_pane starts the next case afresh): a case gone astray does not wait
# out each of its steps, and the checks after them still fail.
astray=0
eval "lib_$(declare -f wait_for)"
wait_for() {
  if [ "$astray" = 1 ]; then
    echo "skip waiting for $1 after a failed wait" >&2
    return 1
  fi
  lib_wait_for "$@" || { astray=1; return 1; }
}

# A home of its own, so that no vimrc, nanorc or history of the machine's
# user reaches the editors; vim without any startup file, not compatible
# with vi, with no viminfo; nano without rc files.
home=$work/home
mkdir -p "$home"
VIM='vim -u NONE -N -i NONE'
NANO='nano -I'
# The journal's dates are local time: a zone one hour east of UTC, without
# summer time, gives +0100 whatever the date.
ZONE=CET-1
now() { TZ=$ZONE date '+%Y-%m-%d %H:%M:%S %z'; }
# The time before a run, a second early: a program that reads the clock by
# time() gets the kernel's coarse clock, which may be a tick behind date's,
# and so just before a second's turn the second before.
earlier() { TZ=$ZONE date -d '-1 second' '+%Y-%m-%d %H:%M:%S %z'; }

# log_of FILE RECORD...: the usage log as tmlog writes it: each record and CR
# LF, the end mark 0x1A, zero bytes to the end of its 128-byte block.
log_of() {
  local file=$1 record size
  shift
  { for record in "$@"; do printf '%s\r\n' "$record"; done; printf '\x1a'; } > "$file"
  size=$(stat -c %s "$file")
  head -c $(((128 - size % 128) % 128)) /dev/zero >> "$file"
}

# lines_of FILE LINE...: each line ended by an LF, as the copy holds records.
lines_of() {
  local file=$1
  shift
  printf '%s\n' "$@" > "$file"
}

# text_of FILE: the file's text and a bar, so that its last line end stays.
text_of() { cat "$1" 2>/dev/null && printf '|' || echo "(no file)"; }
# check_lines NAME EXPECTED ACTUAL: ACTUAL, as text_of gives it, is the lines
# of EXPECTED, the last one ended by an LF too.
check_lines() { check "$1" "$2"$'\n|' "$3"; }

# same_bytes NAME EXPECTED_FILE ACTUAL_FILE
same_bytes() { check "$1" "$(hex "$2")" "$(hex "$3" 2>/dev/null || echo "(no file)")"; }

# fresh NAME: a directory with the log of R1 R2 R3 (also kept as "original")
# and an empty directory for the copy.
fresh() {
  local d=$work/$1
  mkdir -p "$d/tmp"
  log_of "$d/PRGTIM.DTA" "$R1" "$R2" "$R3"
  cp "$d/PRGTIM.DTA" "$d/original"
  echo "$d"
}

# The environment tmedit runs in, here and in the panes.
run_env=(env -u VISUAL -u EDITOR "HOME=$home" "TZ=$ZONE" LOGNAME=tmtester LC_ALL=C.UTF-8)

# The login name the journal should show: the terminal's, else LOGNAME.
login_name() { logname < "$1" 2>/dev/null || echo tmtester; }

# shell_pane DIR VARIABLE=VALUE...: an interactive bash with job control in
# DIR, in a fresh pane, its TMPDIR the directory's tmp, tmedit on its PATH,
# and the variables given (the editor).
shell_pane() {
  local dir=$1 settings="" setting
  shift
  for setting in "$@"; do settings+=" $(printf '%q' "$setting")"; done
  tmuxc kill-server 2>/dev/null || true
  panes=$((panes + 1))
  SOCKET="timelog-$$-$panes"
  astray=0
  tmuxc -f /dev/null new-session -d -s t -x 80 -y 25 -c "$dir" \
    "${run_env[*]} TMPDIR=$dir/tmp PATH=$(dirname "$TMEDIT"):$PATH HISTFILE= PS1='ready\$ '$settings bash --norc --noprofile -i"
  wait_for_text 'ready$'
}

# run_tmedit DIR: types the tmedit command at the shell; its status goes to
# DIR/status.
run_tmedit() {
  rm -f "$1/status"
  type_text "tmedit; echo \$? > status"
  keys Enter
}

# messages: what tmedit wrote on the terminal, each line whole (a long one
# joined across the rows it wraps over), trailing blanks dropped: the lines
# between the command typed and the next prompt, or the screen's end.
messages() {
  tmuxc capture-pane -p -J -t t | sed 's/ *$//' |
    awk 'started && /^ready\$/ {exit} started {print} /^ready\$ tmedit/ {started = 1}'
}

# the_copy DIR: the name of the only copy in DIR/tmp, or the files there.
the_copy() {
  local copies=("$1"/tmp/tmedit-*-PRGTIM.DTA.txt)
  if [ ${#copies[@]} -eq 1 ] && [ -f "${copies[0]}" ]; then echo "${copies[0]}"; else ls -A "$1/tmp"; fi
}

# row_is N TEXT: row N of the pane is TEXT and blanks.
row_is() { [ "$(row "$(capture)" "$1")" == "$(pad "$2")" ]; }

# vim_shows ROW TEXT: wait until vim's row ROW is TEXT.
vim_shows() { wait_for "row $1 to be $2" row_is "$1" "$2" || capture >&2; }
# The records copied, on vim's first rows.
wait_for_vim_copy() { vim_shows 1 "$R1" && vim_shows 2 "$R2" && vim_shows 3 "$R3"; }
# An ex command typed on vim's command line, seen there whole, and run. On a
# busy machine a key typed while vim reads the terminal can be lost: a
# command line not seen within 10 s is typed once more.
cmdline_is() { [[ "$(row "$(capture)" 25)" == "$(pad ":$1")" ]]; }
ex() {
  local deadline=$((SECONDS + 10))
  type_text ":$1"
  until cmdline_is "$1" || [ "$SECONDS" -gt "$deadline" ]; do sleep 0.05; done
  if ! cmdline_is "$1"; then
    keys Escape
    type_text ":$1"
  fi
  wait_for "vim's command line to show :$1" cmdline_is "$1"
  keys Enter
}
# Escape typed, and vim back in normal mode.
escape() { keys Escape; wait_for_no_text "-- INSERT --"; }

# check_journal NAME FILE EXPECTED BEFORE AFTER [BEFORE AFTER]...: the
# journal is EXPECTED with each date line, in the form of timelog-files(5),
# standing for the local time of its correction's run, which is between its
# BEFORE and AFTER.
check_journal() {
  local name=$1 file=$2 expected=$3 dates date from to verdict i=0
  shift 3
  local windows=("$@")
  mapfile -t dates < <(sed -n 's/^date: //p' "$file" 2>/dev/null)
  check "$name: one date per correction" "$(($# / 2))" "${#dates[@]}"
  for date in "${dates[@]}"; do
    from=${windows[i * 2]} to=${windows[i * 2 + 1]} verdict=ok
    if [[ ! $date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ \+0100$ ]] ||
      [[ $date < $from ]] || [[ $date > $to ]]; then
      verdict="$date, not between $from and $to"
    fi
    i=$((i + 1))
    check "$name: date $i in local time, when it ran" ok "$verdict"
  done
  check_lines "$name: journal" "$expected" "$(sed 's/^date: .*/date: (when)/' "$file" 2>/dev/null && printf '|' || echo "(no journal)")"
}

# entry N USER [undoes: M] HUNK-LINE...: a journal entry with its date line
# left to check_journal.
entry() {
  local n=$1 user=$2
  shift 2
  printf '%s\n' "correction $n of PRGTIM.DTA" "date: (when)" "user: $user" "$@" "end of correction $n"
}

no_leftovers() {
  check "$1: no copy left" "" "$(ls -A "$2/tmp")"
  check "$1: no new file left beside the log" "" "$(cd "$2" && ls -d PRGTIM.DTA.new* 2>/dev/null)"
}

# --- 1. vim changes a field ---------------------------------------------------
d=$(fresh vim-field)
shell_pane "$d" "VISUAL=$VIM" EDITOR=false
before=$(earlier)
run_tmedit "$d"
wait_for_vim_copy
copy=$(the_copy "$d")
lines_of "$d/expected-copy" "$R1" "$R2" "$R3"
same_bytes "vim: the copy holds the records, one a line, LF ends" "$d/expected-copy" "$copy"
check "vim: the copy is its owner's alone" 600 "$(stat -c %a "$copy")"
ex '2s/CAD/PCB/'
vim_shows 2 "$R2_PCB"
ex wq
wait_for_file "$d/status"
after=$(now)
check "vim: status" 0 "$(cat "$d/status")"
check "vim: what tmedit says" "tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL" "$(messages)"
log_of "$d/expected" "$R1" "$R2_PCB" "$R3"
same_bytes "vim: the corrected log" "$d/expected" "$d/PRGTIM.DTA"
user=$(login_name "$(tmuxc display-message -p -t t '#{pane_tty}')")
field_entry=$(entry 1 "$user" "@@ -2 +2 @@" "-$R2" "+$R2_PCB")
check_journal "vim" "$d/PRGTIM.JNL" "$field_entry" "$before" "$after"
no_leftovers "vim" "$d"
field_dir=$d
field_window=("$before" "$after")

# --- 2. vim deletes a record and adds one in one session ----------------------
d=$(fresh vim-delete-add)
shell_pane "$d" "VISUAL=$VIM"
before=$(earlier)
run_tmedit "$d"
wait_for_vim_copy
type_text 2G
type_text dd
vim_shows 2 "$R3"
type_text o
wait_for_text "-- INSERT --"
type_text "$R4"
escape
vim_shows 3 "$R4"
ex wq
wait_for_file "$d/status"
after=$(now)
check "vim delete and add: status" 0 "$(cat "$d/status")"
check "vim delete and add: what tmedit says" "tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL" "$(messages)"
log_of "$d/expected" "$R1" "$R3" "$R4"
same_bytes "vim delete and add: the corrected log" "$d/expected" "$d/PRGTIM.DTA"
# Two hunks, the unchanged R3 between them: line 2 removed (after line 1
# of the new log), and a record added after line 3, which became line 3.
check_journal "vim delete and add" "$d/PRGTIM.JNL" \
  "$(entry 1 "$user" "@@ -2 +1,0 @@" "-$R2" "@@ -3,0 +3 @@" "+$R4")" "$before" "$after"
no_leftovers "vim delete and add" "$d"

# --- 3. nano, named by EDITOR, changes a field ---------------------------------
d=$(fresh nano-field)
shell_pane "$d" "EDITOR=$NANO"
before=$(earlier)
run_tmedit "$d"
wait_for_text "$R3"
wait_for_text "[ Read 3 lines ]"
keys C-w
wait_for_text "Search:"
type_text CAD
keys Enter
wait_for_no_text "Search:"
keys DC DC DC
type_text PCB
wait_for_text "$R2_PCB"
keys C-o
wait_for_text "File Name to Write:"
keys Enter
wait_for_text "Wrote 3 lines"
keys C-x
wait_for_file "$d/status"
after=$(now)
check "nano: status" 0 "$(cat "$d/status")"
check "nano: what tmedit says" "tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL" "$(messages)"
log_of "$d/expected" "$R1" "$R2_PCB" "$R3"
same_bytes "nano: the corrected log" "$d/expected" "$d/PRGTIM.DTA"
check_journal "nano" "$d/PRGTIM.JNL" "$field_entry" "$before" "$after"
no_leftovers "nano" "$d"
tmuxc kill-server 2>/dev/null || true

# run_script DIR NAME ARGUMENT...: tmedit from a script, standard input not
# a terminal, the editor in EDITOR or VISUAL as EDITOR_TEXT and VISUAL_TEXT
# give it; its output in DIR/NAME.out and DIR/NAME.err, its status in
# DIR/NAME.status.
run_script() {
  local d=$1 name=$2
  shift 2
  (cd "$d" && "${run_env[@]}" "TMPDIR=$d/tmp" ${EDITOR_TEXT:+"EDITOR=$EDITOR_TEXT"} ${VISUAL_TEXT:+"VISUAL=$VISUAL_TEXT"} \
    "$TMEDIT" "$@" < /dev/null > "$d/$name.out" 2> "$d/$name.err")
  echo $? > "$d/$name.status"
}
script_user=$(login_name /dev/null)

# --- 4. sed from a script, without a terminal ----------------------------------
# A directory whose name has a blank: the copy's name reaches sed whole.
d=$(fresh "sed script")
before=$(earlier)
EDITOR_TEXT='sed -i 3d' run_script "$d" sed
after=$(now)
check "sed: status" 0 "$(cat "$d/sed.status")"
check_lines "sed: standard error" "tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL" "$(text_of "$d/sed.err")"
check "sed: nothing on standard output" "" "$(cat "$d/sed.out")"
log_of "$d/expected" "$R1" "$R2"
same_bytes "sed: the corrected log" "$d/expected" "$d/PRGTIM.DTA"
check_journal "sed" "$d/PRGTIM.JNL" "$(entry 1 "$script_user" "@@ -3 +2,0 @@" "-$R3")" "$before" "$after"
no_leftovers "sed" "$d"

# nonsense_in_vim: line 2 made nonsense, saved, and the question asked.
nonsense_in_vim() {
  wait_for_vim_copy
  type_text 2G
  type_text cc
  wait_for_text "-- INSERT --"
  type_text nonsense
  escape
  ex wq
  wait_for_text "What now?"
}
question="What now? (e)dit again, e(x)it without saving"

# --- 5. a bad line: edited again, then given up ---------------------------------
d=$(fresh bad-line-edit-again)
shell_pane "$d" "VISUAL=$VIM"
before=$(earlier)
run_tmedit "$d"
nonsense_in_vim
copy=$(the_copy "$d")
check "bad line: the line named and the question asked" "$copy:2: not 7 fields
$question" "$(messages)"
lines_of "$d/expected-copy" "$R1" nonsense "$R3"
same_bytes "bad line: the copy as the editor left it" "$d/expected-copy" "$copy"
same_bytes "bad line: the log untouched while asked" "$d/original" "$d/PRGTIM.DTA"
type_text e
keys Enter
# vim again on the copy as it was left, the bad line in it
vim_shows 2 nonsense
vim_shows 3 "$R3"
type_text 2G
type_text cc
wait_for_text "-- INSERT --"
type_text "$R2_PCB"
escape
ex wq
wait_for_file "$d/status"
after=$(now)
check "bad line, edited again: status" 0 "$(cat "$d/status")"
check "bad line, edited again: what tmedit says" "$copy:2: not 7 fields
$question e
tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL" "$(messages)"
log_of "$d/expected" "$R1" "$R2_PCB" "$R3"
same_bytes "bad line, edited again: the corrected log" "$d/expected" "$d/PRGTIM.DTA"
check_journal "bad line, edited again" "$d/PRGTIM.JNL" "$field_entry" "$before" "$after"
no_leftovers "bad line, edited again" "$d"

d=$(fresh bad-line-exit)
shell_pane "$d" "VISUAL=$VIM"
run_tmedit "$d"
nonsense_in_vim
copy=$(the_copy "$d")
# An answer that is neither e nor x asks again.
type_text q
keys Enter
wait_for "the question asked again" test "$(messages | grep -c '^What now?')" == 2
type_text x
keys Enter
wait_for_file "$d/status"
check "bad line, exit: status" 1 "$(cat "$d/status")"
check "bad line, exit: what tmedit says" "$copy:2: not 7 fields
$question q
$question x
tmedit: PRGTIM.DTA is untouched" "$(messages)"
same_bytes "bad line, exit: the log untouched" "$d/original" "$d/PRGTIM.DTA"
check "bad line, exit: no journal" "" "$(cd "$d" && ls PRGTIM.JNL 2>/dev/null)"
no_leftovers "bad line, exit" "$d"

# --- 6. Ctrl-C at the question ----------------------------------------------------
d=$(fresh bad-line-ctrl-c)
shell_pane "$d" "VISUAL=$VIM"
run_tmedit "$d"
nonsense_in_vim
copy=$(the_copy "$d")
keys C-c
wait_for_file "$d/status"
check "Ctrl-C at the question: status" 130 "$(cat "$d/status")"
# The terminal echoes the Ctrl-C after the question as ^C.
said=$(messages)
check "Ctrl-C at the question: the line named, then the question" "$copy:2: not 7 fields
$question" "$(sed -n '1,2p' <<< "$said" | sed 's/ *^C$//')"
check "Ctrl-C at the question: the copy named" "tmedit: PRGTIM.DTA is untouched; your copy is kept in $copy" \
  "$(sed -n '3,$p' <<< "$said")"
lines_of "$d/expected-copy" "$R1" nonsense "$R3"
same_bytes "Ctrl-C at the question: the copy kept as edited" "$d/expected-copy" "$copy"
same_bytes "Ctrl-C at the question: the log untouched" "$d/original" "$d/PRGTIM.DTA"
check "Ctrl-C at the question: no journal" "" "$(cd "$d" && ls PRGTIM.JNL 2>/dev/null)"

# --- 7. tmlog appends while vim is open -------------------------------------------
d=$(fresh tmlog-meanwhile)
start_record "$d/TMSTRT.DTA" '"03-14-1988","START= 09:05",545'
# tmlog at 11:20 after a start at 09:05, no non-business time: 135 minutes.
RT='"03-14-1988","START= 09:05","JS","LEDGER","",135,0'
shell_pane "$d" "VISUAL=$VIM"
before=$(earlier)
run_tmedit "$d"
wait_for_vim_copy
# tmlog in a second pane of the same server, typed at while vim waits.
tmuxc new-session -d -s u -x 80 -y 25 -c "$d" \
  "sh -c '$(at "1988-03-14 11:20:00.003" "$TMLOG"); echo \$? > tmlog-status; exec sleep 600'"
u_shows() { tmuxc capture-pane -p -t u | grep -qF -- "$1"; }
u_wait() { wait_for "tmlog to show: $1" u_shows "$1"; }
u_wait "Your NAME" && tmuxc send-keys -t u -l js && tmuxc send-keys -t u Enter
u_wait "NAME of PROGRAM" && tmuxc send-keys -t u -l ledger && tmuxc send-keys -t u Enter
u_wait "COMMENTS (Max" && tmuxc send-keys -t u Enter
u_wait "Hrs. <enter>" && tmuxc send-keys -t u Enter
tmuxc send-keys -t u Enter
wait_for_file "$d/tmlog-status"
check "tmlog meanwhile: tmlog's status" 0 "$(cat "$d/tmlog-status")"
log_of "$d/expected" "$R1" "$R2" "$R3" "$RT"
same_bytes "tmlog meanwhile: tmlog appended while vim was open" "$d/expected" "$d/PRGTIM.DTA"
ex '2s/CAD/PCB/'
vim_shows 2 "$R2_PCB"
ex wq
wait_for_file "$d/status"
after=$(now)
check "tmlog meanwhile: status" 0 "$(cat "$d/status")"
check "tmlog meanwhile: what tmedit says" "tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL" "$(messages)"
log_of "$d/expected" "$R1" "$R2_PCB" "$R3" "$RT"
same_bytes "tmlog meanwhile: the edited records, then tmlog's" "$d/expected" "$d/PRGTIM.DTA"
check_journal "tmlog meanwhile" "$d/PRGTIM.JNL" "$field_entry" "$before" "$after"
no_leftovers "tmlog meanwhile" "$d"

# --- 8. another correction installed while vim is open ----------------------------
d=$(fresh another-correction)
shell_pane "$d" "VISUAL=$VIM"
run_tmedit "$d"
wait_for_vim_copy
copy=$(the_copy "$d")
before=$(earlier)
EDITOR_TEXT='sed -i 1d' run_script "$d" second
after=$(now)
check "another correction: the second's status" 0 "$(cat "$d/second.status")"
check_lines "another correction: the second installed" \
  "tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL" "$(text_of "$d/second.err")"
ex '3s/WP/DOC/'
ex wq
wait_for_file "$d/status"
check "another correction: the first's status" 1 "$(cat "$d/status")"
check "another correction: the first refused" \
  "tmedit: PRGTIM.DTA: changed by another correction while you edited; your copy is kept in $copy" "$(messages)"
lines_of "$d/expected-copy" "$R1" "$R2" "${R3/WP/DOC}"
same_bytes "another correction: the first's copy kept as edited" "$d/expected-copy" "$copy"
log_of "$d/expected" "$R2" "$R3"
same_bytes "another correction: the log as the second left it" "$d/expected" "$d/PRGTIM.DTA"
check_journal "another correction" "$d/PRGTIM.JNL" "$(entry 1 "$script_user" "@@ -1 +0,0 @@" "-$R1")" "$before" "$after"
check "another correction: only the first's copy left" "$(basename "$copy")" "$(ls -A "$d/tmp")"
tmuxc kill-server 2>/dev/null || true

# --- 9. the undo of case 1 -----------------------------------------------------------
# The undo runs no editor: one that fails would end it with status 1.
d=$field_dir
before=$(earlier)
VISUAL_TEXT=false run_script "$d" undo --undo
after=$(now)
check "undo: status" 0 "$(cat "$d/undo.status")"
check_lines "undo: standard error" "tmedit: PRGTIM.DTA: correction 2 installed, recorded in PRGTIM.JNL" "$(text_of "$d/undo.err")"
same_bytes "undo: the log as before the correction" "$d/original" "$d/PRGTIM.DTA"
check_journal "undo" "$d/PRGTIM.JNL" "$field_entry
$(entry 2 "$script_user" "undoes: 1" "@@ -2 +2 @@" "-$R2_PCB" "+$R2")" "${field_window[@]}" "$before" "$after"
no_leftovers "undo" "$d"
(cd "$d" && "$TMREPORT" --check --strict PRGTIM.DTA > report-out 2> report-err)
check "undo: tmreport --check --strict status" 0 "$?"
check "undo: tmreport --check names no damaged line" "" "$(cat "$d/report-err")"
check "undo: tmreport --check finds no anomaly" "no anomalies" "$(grep -x 'no anomalies' "$d/report-out")"

# --- 10. a bad edit by sed without a terminal --------------------------------------
d=$(fresh sed-bad)
EDITOR_TEXT='sed -i 2s/.*/bad/' run_script "$d" sed
copy=$(the_copy "$d")
check "sed bad: status" 1 "$(cat "$d/sed.status")"
check_lines "sed bad: standard error" "$copy:2: not 7 fields
tmedit: PRGTIM.DTA is untouched; your copy is kept in $copy" "$(text_of "$d/sed.err")"
lines_of "$d/expected-copy" "$R1" bad "$R3"
same_bytes "sed bad: the copy kept as edited" "$d/expected-copy" "$copy"
same_bytes "sed bad: the log untouched" "$d/original" "$d/PRGTIM.DTA"
check "sed bad: no journal" "" "$(cd "$d" && ls PRGTIM.JNL 2>/dev/null)"

# --- 11. the install waits for another run's lock --------------------------------
notice="Waiting for PRGTIM.DTA: another run is writing it (Ctrl-C to quit)"
for ending in given-back ctrl-c; do
  d=$(fresh "lock-$ending")
  shell_pane "$d" "VISUAL=$VIM"
  before=$(earlier)
  run_tmedit "$d"
  wait_for_vim_copy
  hold_lock "$d/PRGTIM.DTA"
  ex '2s/CAD/PCB/'
  ex wq
  wait_for_text "$notice"
  if [ "$ending" == given-back ]; then
    kill "$holder"
  else
    keys C-c
  fi
  wait_for_file "$d/status"
  after=$(now)
  if [ "$ending" == given-back ]; then
    check "lock given back: status" 0 "$(cat "$d/status")"
    check "lock given back: the wait said, then the install" "$notice
tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL" "$(messages)"
    log_of "$d/expected" "$R1" "$R2_PCB" "$R3"
    same_bytes "lock given back: the corrected log" "$d/expected" "$d/PRGTIM.DTA"
    check_journal "lock given back" "$d/PRGTIM.JNL" "$field_entry" "$before" "$after"
    no_leftovers "lock given back" "$d"
  else
    kill "$holder"
    check "Ctrl-C in the wait: status" 130 "$(cat "$d/status")"
    check "Ctrl-C in the wait: the wait said" "$notice" "$(messages | head -1)"
    same_bytes "Ctrl-C in the wait: the log untouched" "$d/original" "$d/PRGTIM.DTA"
    check "Ctrl-C in the wait: no journal" "" "$(cd "$d" && ls PRGTIM.JNL 2>/dev/null)"
    copy=$(the_copy "$d")
    check "Ctrl-C in the wait: the edit kept and named" \
      "tmedit: PRGTIM.DTA is untouched; your copy is kept in $copy" "$(messages | sed -n 2p | sed 's/^^C//')"
    lines_of "$d/expected-copy" "$R1" "$R2_PCB" "$R3"
    same_bytes "Ctrl-C in the wait: the copy as edited" "$d/expected-copy" "$copy"
  fi
  wait "$holder" 2>/dev/null
done

# --- 12. Ctrl-C inside the editor is the editor's ----------------------------------
# A Ctrl-C typed while vim runs a shell command reaches every process of the
# terminal's job: vim takes it, and so must everything between it and
# tmedit, so that the edit saved afterwards is installed.
d=$(fresh vim-interrupt)
shell_pane "$d" "VISUAL=$VIM"
before=$(earlier)
run_tmedit "$d"
wait_for_vim_copy
ex '!cat'
sleep 0.5
keys C-c
wait_for_text "Press ENTER"
keys Enter
ex '2s/CAD/PCB/'
vim_shows 2 "$R2_PCB"
ex wq
wait_for_file "$d/status"
after=$(now)
check "Ctrl-C in vim: status" 0 "$(cat "$d/status")"
log_of "$d/expected" "$R1" "$R2_PCB" "$R3"
same_bytes "Ctrl-C in vim: the corrected log" "$d/expected" "$d/PRGTIM.DTA"
check_journal "Ctrl-C in vim" "$d/PRGTIM.JNL" "$field_entry" "$before" "$after"

finish
