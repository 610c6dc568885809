# Sourced by the before-and-after benchmarks: the Release tmreport of this
# tree in $out/after, and of revision $1 in $out/$2, built from a detached
# worktree $out/$2-src that drop_before_tree removes again.
# Needs $top and $out.
build_before_and_after() {
  local rev=$1 name=$2
  mkdir -p "$out"
  cmake -S "$top" -B "$out/after" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
  cmake --build "$out/after" -j "$(nproc)" --target tmreport > /dev/null
  before_tree=$out/$name-src
  rm -rf "$before_tree"
  git -C "$top" worktree prune
  git -C "$top" worktree add -q --detach "$before_tree" "$rev"
  cmake -S "$before_tree" -B "$out/$name" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF > /dev/null
  cmake --build "$out/$name" -j "$(nproc)" --target tmreport > /dev/null
}

drop_before_tree() {
  if [ -n "${before_tree:-}" ]; then git -C "$top" worktree remove --force "$before_tree"; fi
}
