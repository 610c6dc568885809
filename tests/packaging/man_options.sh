#!/usr/bin/env bash
# Every option a program's --help names is described in its manual page's
# OPTIONS, the exit statuses of --help are those of its EXIT STATUS, and an
# install puts each manual page in place exactly once.
# Usage: man_options.sh SOURCE_DIR BUILD_DIR PROGRAM...   (the built programs)
set -u
source=$(realpath "$1")
build=$(realpath "$2")
shift 2
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

for program in "$@"; do
  name=$(basename "$program")
  # The OPTIONS section as man shows it, one long line per paragraph.
  section=$(MANWIDTH=1000 man -l "$source/man/$name.1" 2>/dev/null | sed -n '/^OPTIONS$/,/^[A-Z]/p')
  [ -n "$section" ] || { fail "$name.1 has no OPTIONS"; continue; }
  options=$("$program" --help | grep -oE -- '(^|[][ ,|])--?[A-Za-z][A-Za-z-]*' | sed 's/^[][ ,|]//' | sort -u)
  [ -n "$options" ] || fail "$name --help names no option"
  for option in $options; do
    grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<< "$section" || fail "$name.1 OPTIONS lacks $option"
  done
  echo "$name: $(wc -w <<< "$options") options of --help checked"
  # The exit statuses of --help's last paragraph (those in parentheses are
  # examples) are the tags of EXIT STATUS, such as 2, 128+n or "143, 129".
  said=$("$program" --help | sed -n '/^Exit status:/,/^$/p' | tr '\n' ' ' | sed -E 's/\([^)]*\)//g' |
    grep -oE '(^|[ ,])[0-9]+(\+n)?' | tr -d ' ,' | sort -u)
  tags=$(MANWIDTH=1000 man -l "$source/man/$name.1" 2>/dev/null | sed -n '/^EXIT STATUS$/,/^[A-Z]/p' |
    grep -oE '^ {7}[0-9]+(\+n)?(, [0-9]+)*( {2,}|$)' | grep -oE '[0-9]+(\+n)?' | sort -u)
  [ "$said" = "$tags" ] || fail "$name --help gives the exit statuses $(echo $said), its page's EXIT STATUS $(echo $tags)"
done

# Installed into a scratch prefix, the manifest names each page once.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix/install.log" 2>&1 || { cat "$prefix/install.log"; fail "install"; }
for page in "$source"/man/*.[1-9]; do
  page=$(basename "$page")
  count=$(grep -c "/share/man/man${page##*.}/$page$" "$build/install_manifest.txt")
  [ "$count" -eq 1 ] || fail "$page installed $count times"
  count=$(grep -c "Installing: .*/$page$\|Up-to-date: .*/$page$" "$prefix/install.log")
  [ "$count" -eq 1 ] || fail "$page installed $count times by cmake --install"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "every option described, every page installed once"
