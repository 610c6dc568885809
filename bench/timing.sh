#!/usr/bin/env bash
# The timed part of bench/run.sh, run inside one pseudo-terminal: in every
# round one hyperfine run of the start-up commands, one in a memory file
# system and one of the sessions on every log shape, each with its floor.
set -euo pipefail
hyperfine_run() {  # JSON ARGS...
  local json=$1
  shift
  hyperfine -N --output=inherit --style=basic --warmup 5 --runs "$RUNS" --export-json "$json" "$@"
}
timew=()
command -v timew > /dev/null && timew=("timew start bench")
for round in $(seq "$ROUNDS"); do
  (cd "$WORK/start" && hyperfine_run "$WORK/start-$round.json" /bin/true "$START_FLOOR" "$TMSTART" "${timew[@]}")
  if [ -n "$SHM" ]; then
    (cd "$SHM" && hyperfine_run "$WORK/shm-$round.json" "$START_FLOOR" "$TMSTART")
  fi
  # The first two commands give the cost of starting a program through
  # `floor with-keys`, which every session pays.
  args=(--prepare "$FLOOR nothing" "$FLOOR nothing"
        --prepare "$FLOOR nothing" "$FLOOR with-keys $WORK $WORK/keys $FLOOR nothing")
  for shape in 0 1M 100M 1G; do
    restore="$FLOOR restore $WORK/log-$shape/PRGTIM.DTA $WORK/log-$shape.saved $(cat "$WORK/log-$shape.length")"
    args+=(--prepare "$restore" "$FLOOR with-keys $WORK/log-$shape $WORK/keys $(cat "$WORK/log-$shape.floor")"
           --prepare "$restore" "$FLOOR with-keys $WORK/log-$shape $WORK/keys $TMLOG")
  done
  hyperfine_run "$WORK/log-$round.json" "${args[@]}"
done
