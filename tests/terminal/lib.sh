# Helpers for driving the real binaries in a detached 80x25 tmux pane, with
# the clock set by libfaketime and the monotonic clock left real.
set -u

# The build finds libfaketime for the machine's architecture; run by hand,
# the first one installed.
if [ -z "${FAKETIME_LIB:-}" ]; then
  for FAKETIME_LIB in /usr/lib/*/faketime/libfaketime.so.1; do break; done
fi
SOCKET="timelog-$$"
failures=0

# A work directory for the script's runs, taken away with its tmux server at
# the end.
work=$(mktemp -d)
trap 'tmuxc kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# need TOOL...: the tools the script uses besides libfaketime, or it stops.
need() {
  local tool
  for tool in "$@"; do command -v "$tool" > /dev/null || { echo "missing $tool"; exit 1; }; done
  [ -r "$FAKETIME_LIB" ] || { echo "missing libfaketime ($FAKETIME_LIB)"; exit 1; }
}

tmuxc() { tmux -L "$SOCKET" "$@"; }

# start_pane DIR COMMAND...: runs COMMAND in DIR in a fresh pane; when it ends
# its exit status goes to DIR/status and the pane keeps showing its screen.
# Each pane gets a server of its own: a server being killed never takes the
# next pane with it.
panes=0
start_pane() { start_sized_pane "$1" 80 25 "${@:2}"; }

# start_sized_pane DIR COLUMNS ROWS COMMAND...
start_sized_pane() {
  local dir=$1 columns=$2 rows=$3
  shift 3
  tmuxc kill-server 2>/dev/null || true
  panes=$((panes + 1))
  SOCKET="timelog-$$-$panes"
  rm -f "$dir/status"
  tmuxc -f /dev/null new-session -d -s t -x "$columns" -y "$rows" -c "$dir" \
    "sh -c 'stty -g > .stty-before; $*; echo \$? > status; stty -g > .stty-after; exec sleep 600'"
}

# The pid of the program in the pane: the last of the pane's line of
# processes. Depending on the user's shell, tmux's own shell may stand
# between the pane and the command's shell, so the depth is not fixed.
program_pid() {
  local pid child
  pid=$(tmuxc display-message -p -t t '#{pane_pid}')
  while child=$(pgrep -o -P "$pid"); do pid=$child; done
  echo "$pid"
}

# at TIME PROGRAM: the program's command with the clock frozen at TIME (UTC),
# in a UTF-8 locale with colours unless the rest of the command says else.
at() {
  local time=$1
  shift
  echo "env -u NO_COLOR LC_ALL=C.UTF-8 LD_PRELOAD=$FAKETIME_LIB FAKETIME=\"$time\" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 $*"
}

start_record() {  # start_record FILE LINE: one 128-byte block holding LINE (ASCII), as the programs write it
  { printf '%s\r\n\x1a' "$2"; head -c $((128 - ${#2} - 3)) /dev/zero; } > "$1"
}

wait_for_file() {
  local file=$1 tries=0
  while [ ! -s "$file" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then
      echo "FAIL timed out waiting for $file" >&2
      failures=$((failures + 1))
      return 1
    fi
    sleep 0.05
  done
}

# wait_for_text TEXT: until the pane shows TEXT somewhere.
wait_for_text() {
  local tries=0
  until tmuxc capture-pane -p -t t | grep -qF -- "$1"; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then
      echo "FAIL timed out waiting for: $1" >&2
      failures=$((failures + 1))
      capture >&2
      return 1
    fi
    sleep 0.05
  done
}

# The pane's 25 rows, each padded to 80 characters.
capture() {
  tmuxc capture-pane -p -N -t t | /usr/bin/env python3 -c '
import sys
rows = sys.stdin.read().split("\n")[:25]
rows += [""] * (25 - len(rows))
for row in rows:
    print(row.ljust(80))
'
}

# cursor: "row column visible", counted from 1.
cursor() {
  tmuxc display-message -p -t t '#{cursor_y} #{cursor_x} #{cursor_flag}' | awk '{print $1 + 1, $2 + 1, $3}'
}

keys() { tmuxc send-keys -t t "$@"; }
type_text() { tmuxc send-keys -t t -l "$1"; }

check() {
  local name=$1 expected=$2 actual=$3
  if [ "$expected" == "$actual" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | head -20
    failures=$((failures + 1))
  fi
}

# row N of a capture
row() { sed -n "${2}p" <<<"$1"; }

# pad TEXT to 80 columns
pad() { /usr/bin/env python3 -c 'import sys; print(sys.argv[1].ljust(80))' "$1"; }

blank_rows() {
  local capture=$1 rows=$2 r
  for r in $rows; do
    [ "$(row "$capture" "$r")" == "$(pad "")" ] || { echo "row $r not blank"; return; }
  done
  echo "blank"
}

hex() { od -An -tx1 -v "$1" | tr -s ' \n' ' '; }

finish() {
  tmuxc kill-server 2>/dev/null || true
  if [ "$failures" -ne 0 ]; then
    echo "$failures terminal check(s) failed"
    exit 1
  fi
  echo "all terminal checks passed"
}
