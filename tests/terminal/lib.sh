# Helpers for driving the real binaries in a detached 80x25 tmux pane, with
# the clock set by libfaketime and the monotonic clock left real.
set -u

# The build finds libfaketime for the machine's architecture; run by hand,
# the first one installed.
if [ -z "${FAKETIME_LIB:-}" ]; then
  for FAKETIME_LIB in /usr/lib/*/faketime/libfaketime.so.1; do break; done
fi
# The script runs in a mount namespace of its own with an empty /dev/shm:
# libfaketime names its semaphore and shared memory by the process id and
# takes them away only at a normal end, so a run killed by a signal leaves
# them behind, and a later process with the same id whose memory object is
# still there (its semaphore gone) ends at once with status 1 ("shm_open
# failed: File exists"). Without the right to make a namespace (not root)
# the script runs as it is.
if [ "${TIMELOG_PRIVATE_SHM:-}" != 1 ] && unshare --mount true 2> /dev/null; then
  export TIMELOG_PRIVATE_SHM=1
  exec unshare --mount --propagation private -- sh -c \
    'mount -t tmpfs -o size=64m,mode=1777 tmpfs /dev/shm && exec "$0" "$@"' bash "$0" "$@"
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
  # The status is written last: once it is there, so are the modes after.
  tmuxc -f /dev/null new-session -d -s t -x "$columns" -y "$rows" -c "$dir" \
    "sh -c 'stty -g > .stty-before; $*; s=\$?; stty -g > .stty-after; echo \$s > status; exec sleep 600'"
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
program_env="LC_ALL=C.UTF-8 LD_PRELOAD=$FAKETIME_LIB TZ=UTC ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"
at() {
  local time=$1
  shift
  echo "env -u NO_COLOR $program_env FAKETIME=\"$time\" FAKETIME_DONT_FAKE_MONOTONIC=1 $*"
}

# at_clock FILE PROGRAM: as at, but both clocks, the monotonic one too, follow
# what FILE says, read afresh at each look: "@1988-03-14 11:20:00.003" runs
# from that time on, "1988-03-14 11:20:00.003" stands still there. With
# set_clock the test stops the program's time and moves it on, whatever the
# machine's load does to real time.
at_clock() {
  local file=$1
  shift
  echo "env -u NO_COLOR -u FAKETIME $program_env FAKETIME_TIMESTAMP_FILE=$file FAKETIME_NO_CACHE=1 $*"
}
set_clock() {  # set_clock FILE TIME
  echo "$2" > "$1.new" && mv "$1.new" "$1"
}

start_record() {  # start_record FILE LINE: one 128-byte block holding LINE (ASCII), as the programs write it
  { printf '%s\r\n\x1a' "$2"; head -c $((128 - ${#2} - 3)) /dev/zero; } > "$1"
}

# How long a wait may take before it counts as failed: long, for a machine
# that is busy with other builds and tests.
WAIT_SECONDS=${WAIT_SECONDS:-60}

# wait_for WHAT COMMAND...: until COMMAND succeeds; after WAIT_SECONDS a
# failure saying that WHAT did not happen.
wait_for() {
  local what=$1 deadline
  shift
  deadline=$(( ${EPOCHREALTIME/./} + WAIT_SECONDS * 1000000 ))
  until "$@"; do
    if [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; then
      echo "FAIL timed out after $WAIT_SECONDS s waiting for $what" >&2
      failures=$((failures + 1))
      return 1
    fi
    sleep 0.02
  done
}

wait_for_file() { wait_for "$1 to be written" test -s "$1"; }

# hold_lock FILE: another process takes FILE's lock and keeps it; its pid in
# $holder once the lock is taken.
hold_lock() {
  rm -f "$work/locked"
  /usr/bin/env python3 -c '
import fcntl, sys, time
log = open(sys.argv[1], "rb")
fcntl.flock(log, fcntl.LOCK_EX)
open(sys.argv[2], "w").write("locked")
time.sleep(600)' "$1" "$work/locked" &
  holder=$!
  wait_for_file "$work/locked"
}

# wait_for_text TEXT: until the pane shows TEXT somewhere.
shows() { tmuxc capture-pane -p -t t | grep -qF -- "$1"; }
wait_for_text() { wait_for "the screen to show: $1" shows "$1" || { capture >&2; return 1; }; }
# wait_for_no_text TEXT: until TEXT is gone from the pane.
shows_no() { ! shows "$1"; }
wait_for_no_text() { wait_for "the screen to lose: $1" shows_no "$1" || { capture >&2; return 1; }; }

# The state letter of a process (R, S, T, Z, ...), or "gone".
process_state() {
  local stat
  stat=$(cat "/proc/$1/stat" 2> /dev/null) || { echo gone; return; }
  stat=${stat##*) }
  echo "${stat%% *}"
}
in_state() { [ "$(process_state "$1")" == "$2" ]; }
ended() { case $(process_state "$1") in gone | Z) return 0 ;; *) return 1 ;; esac; }
wait_for_exit() { wait_for "process $1 to end" ended "$1"; }

# Whether a process waits for input, with no signal left for it to take:
# asleep in poll, and nothing pending for it or its thread.
idle() {
  local pending
  in_state "$1" S && grep -q poll "/proc/$1/wchan" 2> /dev/null || return 1
  pending=$(awk '/^(SigPnd|ShdPnd):/ {print $2}' "/proc/$1/status" | sort -u)
  [ "$pending" == 0000000000000000 ]
}
wait_for_idle() { wait_for "process $1 to take its signals and wait for keys again" idle "$1"; }

# wait_for_line FILE PATTERN: until a line of FILE matches the extended
# regular expression PATTERN (a trace line, for example).
has_line() { grep -qE -- "$2" "$1" 2> /dev/null; }
wait_for_line() { wait_for "a line matching $2 in $1" has_line "$1" "$2"; }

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
