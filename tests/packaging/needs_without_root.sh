#!/usr/bin/env bash
# Without root and without sudo, the scripts' installer names the missing
# Debian packages to ask for and stops, instead of failing on a missing sudo.
# Usage: needs_without_root.sh SOURCE_DIR   (as root it becomes nobody; as
# another user it runs as that user, unless sudo would let it install)
set -u
if [ "$(id -u)" -eq 0 ]; then
  as_user=(runuser -u nobody --)
elif sudo -n true 2>/dev/null; then
  echo "SKIP this user may use sudo, so the installer would not stop"; exit 77
else
  as_user=()
fi
# The script goes where nobody can read it, whatever the checkout's modes.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
install -m 644 "$(realpath "$1")/scripts/needs.sh" "$scratch/needs.sh"
out=$scratch/out
# A package that is installed (bash) is not named; a missing one is.
${as_user[@]+"${as_user[@]}"} env PATH=/usr/bin:/bin bash -c ". '$scratch/needs.sh'; install_missing bash timelog-no-such-package" > "$out" 2>&1 < /dev/null
status=$?
failures=0
[ "$status" -ne 0 ] || { echo "FAIL the installer went on without the package"; failures=1; }
grep -q "ask the administrator to run: apt-get install timelog-no-such-package$" "$out" ||
  { echo "FAIL the packages to ask for are not named:"; cat "$out"; failures=1; }
grep -q "sudo" "$out" && { echo "FAIL sudo mentioned:"; cat "$out"; failures=1; }
[ "$failures" -eq 0 ] && echo "without root: the missing package named, status $status"
exit "$failures"
