#!/usr/bin/env bash
# tmstart and tmlog in real terminal emulators on a virtual X display (Xvfb
# with a window manager): st, xterm, urxvt, and GNU screen with its defaults
# inside xterm. Each gets a whole session typed with real key events
# (xdotool), editing keys included; the records are checked byte for byte,
# and pixels read off the window: blank rows are black while tmlog runs, and
# after each program ends they are the terminal's own background again, and
# the cursor its own colour, as read before the first program started.
# Usage: emulators.sh TMSTART TMLOG [st|xterm|urxvt|screen]
#        emulators.sh --install (only the packages it needs, when missing)
# The binaries must be linked dynamically (libfaketime sets their clock).
# Exit status: 0 all checks passed, 1 a check failed, 77 no X server could
# be started (nothing checked), 2 a wrong argument.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/needs.sh"
install_missing xvfb openbox xdotool imagemagick x11-utils xterm stterm rxvt-unicode screen \
  ncurses-term xfonts-base fonts-dejavu-core faketime strace procps
[ "${1:-}" != --install ] || exit 0
. "$here/lib.sh"
need Xvfb openbox xdotool import xprop xwininfo xterm st urxvt screen strace
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 TMSTART TMLOG [st|xterm|urxvt|screen]" >&2; exit 2; }
TMSTART=$(realpath "$1")
TMLOG=$(realpath "$2")
emulators=${3:-st xterm urxvt screen}
case "$emulators" in
  st | xterm | urxvt | screen | "st xterm urxvt screen") ;;
  *) echo "usage: $0 TMSTART TMLOG [st|xterm|urxvt|screen]" >&2; exit 2 ;;
esac

# The X server, the window manager and a terminal still open go on every
# exit, by their pids.
xvfb= wm= terminal_pid=
stop_all() {
  local pid
  for pid in $terminal_pid $wm $xvfb; do kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null; done
  rm -rf "$work"
}
trap stop_all EXIT

# --- the X server and the window manager -----------------------------------------
# Xvfb picks a free display and names it on the descriptor given. Where it
# cannot start at all, nothing here can be checked: the script says so and
# skips.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
deadline=$(( ${EPOCHREALTIME/./} + WAIT_SECONDS * 1000000 ))
until [ -s "$work/display" ]; do
  if ended "$xvfb" || [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; then
    echo "SKIP: the X server (Xvfb) could not start: it $(ended "$xvfb" && echo ended || echo "named no display in $WAIT_SECONDS s"); its output:"
    tail -5 "$work/xvfb.log"
    exit 77
  fi
  sleep 0.05
done
export DISPLAY=:$(head -1 "$work/display")
# A window manager that ends before it is ready is started again, its output
# kept, so that a busy machine's slow start is waited out, not taken as a fault.
start_wm() { openbox >> "$work/openbox.log" 2>&1 & wm=$!; }
start_wm
wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && return 0
  ended "$wm" && start_wm
  return 1
}
wait_for "the window manager (openbox) to start on $DISPLAY" wm_ready || { tail -5 "$work/openbox.log"; exit 1; }

# xdotool can wait for ever on a window manager that never answers: each call
# gets the deadline of a wait.
xdo() { timeout "$WAIT_SECONDS" xdotool "$@" || { echo "FAIL xdotool $* did not finish in $WAIT_SECONDS s"; failures=$((failures + 1)); }; }

# --- reading pixels ----------------------------------------------------------------
# measure_cells WINDOW: where the window's 80x25 cells are. urxvt draws them
# in a child window beside its scroll bar, xterm in a child window as large
# as its own, st in the window itself; around the cells is an inner border,
# what is left of the width and the height over a multiple of 80 and 25.
# Sets area (left, top, width, height), cell_width and cell_height.
measure_cells() {
  local width height child x=0 y=0
  read -r width height < <(xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
  child=$(xwininfo -children -id "$1" | awk 'NF > 1 && $(NF-1) ~ /^[0-9]+x[0-9]+[+][0-9]+[+][0-9]+$/ {print $(NF-1)}' | sort -n | tail -1)
  if [[ "$child" =~ ^([0-9]+)x([0-9]+)[+]([0-9]+)[+]([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt $((width / 2)) ]; then
    width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  fi
  cell_width=$((width / 80)) cell_height=$((height / 25))
  area=($((x + width % 80 / 2)) $((y + height % 25 / 2)) $((cell_width * 80)) $((cell_height * 25)))
}
# span_colour WINDOW ROW FIRST LAST: the colour (#RRGGBB) of the middle scan
# line of row ROW from column FIRST to column LAST (counted from 1), or
# "mixed:" and the colours found when the line is not of one colour.
span_colour() {
  local window=$1 row=$2 first=$3 last=$4 colours
  colours=$(import -window "$window" -depth 8 -crop "$(((last - first + 1) * cell_width))x1+$((area[0] + (first - 1) * cell_width))+$((area[1] + (row - 1) * cell_height + cell_height / 2))" txt:- 2> /dev/null |
    awk 'NR > 1 {print $3}' | sort -u | paste -sd, -)
  case "$colours" in
    "") echo "unreadable" ;;
    *,*) echo "mixed:$colours" ;;
    *) echo "$colours" ;;
  esac
}
# row_colour WINDOW ROW: the colour of a blank row, clear of the cursor (in
# the first column before the programs and after them).
row_colour() { span_colour "$1" "$2" 3 78; }
# The cursor's cell, row 2 column 1, before the programs and after each.
cursor_colour() { span_colour "$1" 2 1 1; }
# rows_colour WINDOW ROWS...: the one colour of all the rows, else each row's.
rows_colour() {
  local window=$1 row all=() unique
  shift
  for row in "$@"; do all+=("$(row_colour "$window" "$row")"); done
  unique=$(printf '%s\n' "${all[@]}" | sort -u)
  if [ "$(wc -l <<<"$unique")" -eq 1 ]; then echo "$unique"; else
    for row in "$@"; do printf 'row %s %s; ' "$row" "${all[0]}"; all=("${all[@]:1}"); done
    echo
  fi
}
# expect_rows NAME WINDOW COLOUR ROWS...: the rows turn COLOUR (the terminal
# draws a moment after the program writes); after the deadline, a failure
# with the colours they show.
rows_are() { [ "$(rows_colour "$2" "${@:3}")" == "$1" ]; }
expect_rows() {
  local name=$1 window=$2 colour=$3
  shift 3
  if wait_for "rows $* to turn $colour ($name)" rows_are "$colour" "$window" "$@" 2> /dev/null; then
    echo "ok   $name"
  else
    echo "FAIL $name: rows $* are $(rows_colour "$window" "$@") after $WAIT_SECONDS s, not $colour"
  fi
}

# --- a session in one emulator -------------------------------------------------------
BLACK="#000000"
# Rows blank on tmlog's first screen: the top, the middle, near the bottom.
BLANK_ROWS=(1 12 22)

# The session's keys: each field typed with editing keys whose effect shows
# in the record, and each typed once tmlog has shown its prompt.
#   PROGRAM: "ledxger", Left x4, Delete                    -> LEDGER
#   COMMENTS: "month ndzz", Left x4, Insert, "e", End,
#             Backspace, Left, Ctrl-End                      -> MONTH END
# A key that does nothing, or the wrong thing, leaves another record: with
# Insert lost "MONTH ED", with End lost "MONTH", with Backspace or Ctrl-End
# lost "MONTH ENDZ". The minutes are typed on the keypad.
EXPECTED_RECORD='"03-14-1988","START= 09:05","JS","LEDGER","MONTH END",105,30'

# The program's reads and writes are traced with every byte as \xNN.
# wait_for_shown TRACE TEXT: until the program has written TEXT to the
# terminal in one write.
escaped() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n' | sed 's/../\\x&/g'; }
written() { grep '^write(1, ' "$1" 2> /dev/null | grep -qF -- "$(escaped "$2")"; }
wait_for_shown() { wait_for "tmlog to show: $2" written "$1" "$2"; }
# The keys tmlog read, one read after another: what the emulator sent.
keys_read() { grep -o '^read(0, "[^"]*"' "$1" | sed 's/^read(0, "//; s/"$//; s/\\x/ /g' | paste -sd'|' -; }

# found TITLE: the window of that title is mapped; its id in $window.
found() { window=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -1) && [ -n "$window" ]; }
one_colour() { [[ "$(rows_colour "$@")" == "#"* ]]; }
cursor_shown() { local colour; colour=$(cursor_colour "$1"); [[ "$colour" == "#"* && "$colour" != "$2" ]]; }
cursor_is() { [ "$(cursor_colour "$1")" == "$2" ]; }
# expect_cursor NAME WINDOW COLOUR: the cursor's cell turns COLOUR.
expect_cursor() {
  if wait_for "the cursor to turn $3 ($1)" cursor_is "$2" "$3" 2> /dev/null; then
    echo "ok   $1"
  else
    echo "FAIL $1: the cursor's cell is $(cursor_colour "$2") after $WAIT_SECONDS s, not $3"
  fi
}

session() {
  local emulator=$1 d=$work/$1 title="timelog-$1-$$" window before cursor terminal
  mkdir -p "$d"
  mkfifo "$d/step"
  # The terminal's command: each program waits for the test's go, so that the
  # colours before are read before anything is drawn, and the terminal
  # closes on a third go, once the screen left behind is checked. The cursor
  # waits on row 2, where the programs leave it.
  cat > "$d/run.sh" <<EOF
cd "$d" || exit 1
echo
read _ < step
$(at '1988-03-14 09:05:12.003' "$TMSTART")
echo \$? > start-status
read _ < step
strace -qq -o trace -e trace=read,write -e signal=none -xx -s 65536 $(at '1988-03-14 11:20:00.003' "$TMLOG")
echo \$? > status
read _ < step
EOF
  case "$emulator" in
    st) terminal=(st -t "$title" -g 80x25 -e sh "$d/run.sh") ;;
    xterm) terminal=(xterm -T "$title" -geometry 80x25 -e sh "$d/run.sh") ;;
    urxvt) terminal=(urxvt -title "$title" -geometry 80x25 -e sh "$d/run.sh") ;;
    screen)
      # screen's defaults, but for the notice at start that waits for a key,
      # and ending with its window rather than staying on detached when the
      # test is stopped early.
      printf 'startup_message off\nautodetach off\n' > "$d/screenrc"
      mkdir -m 700 "$d/sockets"
      terminal=(env SCREENDIR="$d/sockets" xterm -T "$title" -geometry 80x25 -e screen -c "$d/screenrc" sh "$d/run.sh")
      ;;
  esac
  echo "--- $emulator"
  LC_ALL=C.UTF-8 "${terminal[@]}" > "$d/terminal.log" 2>&1 &
  terminal_pid=$!
  if ! wait_for "the $emulator window to appear" found "$title"; then
    cat "$d/terminal.log"
    kill "$terminal_pid" 2> /dev/null && wait "$terminal_pid"
    terminal_pid=
    return
  fi
  xdo windowactivate --sync "$window"
  measure_cells "$window"
  wait_for "the $emulator window to show one colour in rows ${BLANK_ROWS[*]}" one_colour "$window" "${BLANK_ROWS[@]}"
  before=$(rows_colour "$window" "${BLANK_ROWS[@]}")
  wait_for "the $emulator window to show its cursor on row 2" cursor_shown "$window" "$before"
  cursor=$(cursor_colour "$window")
  echo "     $emulator's own background: $before, its cursor: $cursor"
  case "$emulator" in
    # Their own black on white: a program leaving black behind would show.
    xterm | urxvt | screen) check "$emulator starts with a light background" "yes" "$([ "$before" != "$BLACK" ] && echo yes || echo "no: $before")" ;;
  esac

  # tmstart writes its record and gives the terminal its colours back.
  timeout "$WAIT_SECONDS" sh -c 'echo > "$1"' sh "$d/step"
  wait_for_file "$d/start-status"
  start_record "$d/expected-start" '"03-14-1988","START= 09:05",545'
  check "$emulator: tmstart's record" "$(hex "$d/expected-start")" "$(hex "$d/TMSTRT.DTA" 2> /dev/null)"
  check "$emulator: tmstart's exit status" "0" "$(cat "$d/start-status" 2> /dev/null)"
  expect_rows "$emulator: the terminal's background back after tmstart" "$window" "$before" "${BLANK_ROWS[@]}"
  expect_cursor "$emulator: the cursor in its own colour after tmstart" "$window" "$cursor"

  # tmlog: a black screen while it runs, the session typed, the record.
  timeout "$WAIT_SECONDS" sh -c 'echo > "$1"' sh "$d/step"
  wait_for_shown "$d/trace" "Your NAME"
  expect_rows "$emulator: blank rows black while tmlog runs" "$window" "$BLACK" "${BLANK_ROWS[@]}"
  xdo windowactivate --sync "$window"
  xdo type --delay 40 -- js
  xdo key Return
  wait_for_shown "$d/trace" "NAME of PROGRAM"
  xdo type --delay 40 -- ledxger
  xdo key --delay 40 Left Left Left Left Delete Return
  wait_for_shown "$d/trace" "COMMENTS (Max"
  xdo type --delay 40 -- "month ndzz"
  xdo key --delay 40 Left Left Left Left Insert
  xdo type --delay 40 -- e
  xdo key --delay 40 End BackSpace Left ctrl+End Return
  wait_for_shown "$d/trace" "How much"
  xdo key Return
  # The minutes on the keypad: in its application mode the keypad's Enter
  # sends ESC O M.
  xdo key --delay 40 KP_3 KP_0 KP_Enter
  wait_for_file "$d/status"
  start_record "$d/expected" "$EXPECTED_RECORD"
  check "$emulator: the record typed" "$(hex "$d/expected")" "$(hex "$d/PRGTIM.DTA" 2> /dev/null)"
  if [ "$(hex "$d/expected")" != "$(hex "$d/PRGTIM.DTA" 2> /dev/null)" ]; then
    echo "     logged: $(head -c 100 "$d/PRGTIM.DTA" 2> /dev/null | tr -d '\r\0\032')"
    echo "     keys read: $(keys_read "$d/trace")"
  fi
  check "$emulator: tmlog's exit status" "0" "$(cat "$d/status" 2> /dev/null)"
  expect_rows "$emulator: the terminal's background back after tmlog" "$window" "$before" "${BLANK_ROWS[@]}"
  expect_cursor "$emulator: the cursor in its own colour after tmlog" "$window" "$cursor"
  timeout "$WAIT_SECONDS" sh -c 'echo > "$1"' sh "$d/step"
  wait_for "the $emulator window to close once its command ended" ended "$terminal_pid"
  kill "$terminal_pid" 2> /dev/null
  wait "$terminal_pid" 2> /dev/null
  terminal_pid=
}

for emulator in $emulators; do session "$emulator"; done
finish
