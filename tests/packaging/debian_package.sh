#!/usr/bin/env bash
# scripts/package.sh builds a Debian package that holds what it should, as
# Debian lays it out, and lintian finds no error in it. As root (CI, a
# throwaway machine) it is also installed with apt-get, man finds the page,
# and apt-get remove leaves nothing behind; as another user that part is
# left out, and the contents are checked unpacked with dpkg -x instead.
# Usage: debian_package.sh SOURCE_DIR
set -u
source=$(realpath "$1")
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

"$source/scripts/package.sh" "$work/build" > "$work/package.log" 2>&1 || { cat "$work/package.log"; exit 1; }
debs=("$work"/build/timelog_*_*.deb)
deb=${debs[0]}
version=$(sed -n 's/^project(timelog .*VERSION \([0-9.]*\)).*/\1/p' "$source/CMakeLists.txt")
[ "${#debs[@]}" -eq 1 ] && [ "$(basename "$deb")" = "timelog_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file: ${debs[*]##*/}"

# The files, exactly.
expected="usr/bin/tmedit usr/bin/tmlog usr/bin/tmreport usr/bin/tmstart
usr/share/bash-completion/completions/tmedit usr/share/bash-completion/completions/tmlog
usr/share/bash-completion/completions/tmreport usr/share/bash-completion/completions/tmstart
usr/share/doc/timelog/changelog.gz usr/share/doc/timelog/copyright
usr/share/fish/vendor_completions.d/tmedit.fish usr/share/fish/vendor_completions.d/tmlog.fish
usr/share/fish/vendor_completions.d/tmreport.fish usr/share/fish/vendor_completions.d/tmstart.fish
usr/share/lintian/overrides/timelog
usr/share/man/man1/tmedit.1.gz usr/share/man/man1/tmlog.1.gz usr/share/man/man1/tmreport.1.gz
usr/share/man/man1/tmstart.1.gz
usr/share/man/man5/timelog-files.5.gz
usr/share/zsh/vendor-completions/_timelog"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
diff <(tr ' ' '\n' <<< "$expected" | sort) <(echo "$files") > "$work/files.diff" ||
  { fail "the package's files differ from the expected ones (< expected, > packed):"; cat "$work/files.diff"; }
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print }' | grep . && fail "files not owned by root"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = timelog ] || fail "Package: $(field Package)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -z "$(field Depends)" ] || fail "Depends on $(field Depends), though the programs are static"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description: $(field Description)"
# It names each program and the HTML page.
for word in tmstart tmlog tmreport tmedit "HTML page"; do
  field Description | tr '\n' ' ' | sed 's/  */ /g' | grep -qwF -- "$word" || fail "the description does not name $word"
done

# Unpacked: static stripped programs that run, pages man shows without a
# warning, a readable changelog, the override's reason.
dpkg-deb -x "$deb" "$work/root"
for program in tmstart tmlog tmreport tmedit; do
  kind=$(file -b "$work/root/usr/bin/$program")
  grep -q "statically linked" <<< "$kind" && grep -q ", stripped" <<< "$kind" || fail "$program: $kind"
  [ "$("$work/root/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
done
for page in "$work"/root/usr/share/man/man*/*.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > "$work/page.txt")
  [ -z "$warnings" ] && [ -s "$work/page.txt" ] || fail "$(basename "$page"): $warnings"
done
gzip -dc "$work/root/usr/share/doc/timelog/changelog.gz" | grep -q "^timelog ($version)" || fail "changelog.gz"
grep -q "system calls" "$work/root/usr/share/lintian/overrides/timelog" || fail "the override gives no reason"

# lintian: no error, no warning.
lintian "$deb" > "$work/lintian.txt" 2>&1
status=$?
grep -E "^[EW]: " "$work/lintian.txt" && fail "lintian reports the above"
[ "$status" -eq 0 ] || { cat "$work/lintian.txt"; fail "lintian status $status"; }
echo "lintian: $(grep -c . "$work/lintian.txt") line(s), status $status"

# Installed and removed for real, as root only.
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is not installed (its contents were checked unpacked)"
elif dpkg-query -W -f='${Status}' timelog 2> /dev/null | grep -q "install ok installed"; then
  echo "timelog is installed on this machine already: not installed and removed again"
else
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600)
  # The directories that were not there before must go with the package.
  for path in $files; do
    directory=$(dirname "/$path")
    while [ "$directory" != / ]; do [ -d "$directory" ] || echo "$directory"; directory=$(dirname "$directory"); done
  done | sort -u > "$work/new_directories"
  if "${apt[@]}" install "$deb" > "$work/apt.log" 2>&1; then
    trap '"${apt[@]}" remove timelog > /dev/null 2>&1; rm -rf "$work"' EXIT
    dpkg -L timelog | sort > "$work/listed"
    for path in $files; do grep -qxF "/$path" "$work/listed" || fail "dpkg -L lacks /$path"; done
    [ "$(man -w tmlog)" = /usr/share/man/man1/tmlog.1.gz ] || fail "man -w tmlog: $(man -w tmlog 2>&1)"
    MANWIDTH=80 man tmlog 2>&1 | grep -q "^NAME" || fail "man tmlog shows no page"
    [ "$(/usr/bin/tmreport --version)" = "tmreport $version" ] || fail "installed tmreport does not run"
    "${apt[@]}" remove timelog > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
    dpkg-query -W -f='${Status}' timelog 2> /dev/null | grep -q "installed\|config-files" &&
      fail "after remove: $(dpkg-query -W -f='${Status}' timelog)"
    left=0
    for path in $files; do [ -e "/$path" ] && { fail "left behind: /$path"; left=1; }; done
    while read -r directory; do [ -e "$directory" ] && { fail "left behind: $directory"; left=1; }; done < "$work/new_directories"
    [ "$left" -eq 0 ] && echo "installed with apt-get, man tmlog shown, removed without a trace"
  else
    cat "$work/apt.log"
    fail "apt-get install $deb"
  fi
fi

[ "$failures" -eq 0 ] || { echo "$failures package check(s) failed"; exit 1; }
echo "the Debian package holds what it should"
