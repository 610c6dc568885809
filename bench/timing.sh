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
# Every other round runs the commands in the opposite order, so that drift
# within a round favours none of them.
in_order() {  # ROUND WORDS...: the words, reversed in even rounds
  local round=$1
  shift
  local words=("$@") i
  if [ $((round % 2)) -eq 0 ]; then
    for ((i = ${#words[@]} - 1; i >= 0; i--)); do printf '%s\0' "${words[i]}"; done
  else
    printf '%s\0' "${words[@]}"
  fi
}
for round in $(seq "$ROUNDS"); do
  mapfile -d '' start < <(in_order "$round" /bin/true "$START_FLOOR" "$TMSTART" "${timew[@]}")
  (cd "$WORK/start" && hyperfine_run "$WORK/start-$round.json" "${start[@]}")
  if [ -n "$SHM" ]; then
    mapfile -d '' start < <(in_order "$round" "$START_FLOOR" "$TMSTART")
    (cd "$SHM" && hyperfine_run "$WORK/shm-$round.json" "${start[@]}")
  fi
  # Each command with its own preparation. The first two give the cost of
  # starting a program through `floor with-keys`, which every session pays.
  pairs=("$FLOOR nothing" "$FLOOR nothing"
         "$FLOOR nothing" "$FLOOR with-keys $WORK $WORK/keys $FLOOR nothing")
  for shape in 0 1M 100M 1G; do
    restore="$FLOOR restore $WORK/log-$shape/PRGTIM.DTA $WORK/log-$shape.saved $(cat "$WORK/log-$shape.length")"
    pairs+=("$restore" "$FLOOR with-keys $WORK/log-$shape $WORK/keys $(cat "$WORK/log-$shape.floor")"
            "$restore" "$FLOOR with-keys $WORK/log-$shape $WORK/keys $TMLOG")
  done
  args=()
  mapfile -d '' order < <(in_order "$round" $(seq 0 2 $((${#pairs[@]} - 2))))
  for i in "${order[@]}"; do args+=(--prepare "${pairs[i]}" "${pairs[i + 1]}"); done
  hyperfine_run "$WORK/log-$round.json" "${args[@]}"
done
