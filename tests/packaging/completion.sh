#!/usr/bin/env bash
# Shell completion as installed: bash (through bash-completion's loader),
# zsh (compinit, typed in a tmux pane) and fish (complete -C, and typed in a
# pane) each complete every option the programs' --help names, and tmreport's
# one or two group keys, the first with no space and the second after a
# comma, and its formats; tmreport and tmedit complete file names,
# tmedit only until one log is named.
# Usage: completion.sh BUILD_DIR
set -u
build=$(realpath "$1")
work=$(mktemp -d)
trap 'tmux -L "timelog-completion-$$" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
share=$work/prefix/share
export PATH="$work/prefix/bin:$PATH"

# The words each shell offers for the line LINE (the last word is completed).
bash_offers() {
  XDG_DATA_HOME=$share bash --norc -c '
    . /usr/share/bash-completion/bash_completion
    # Outside of a completion the builtin refuses: the words are followed by
    # (nospace) when a space is not to follow them.
    compopt() { [[ " $* " == *" -o nospace "* ]] && nospace=1; return 0; }
    nospace=0
    read -ra COMP_WORDS <<< "$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_LINE=$1 COMP_POINT=${#1} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _completion_loader "${COMP_WORDS[0]}"
    function=$(complete -p "${COMP_WORDS[0]}" | grep -oE -- "-F [^ ]+" | cut -c4-)
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2> /dev/null
    printf "%s\n" "${COMPREPLY[@]}"
    [ $nospace = 0 ] || echo "(nospace)"' bash "$1" | sed 's/=$//'
}
fish_offers() {
  HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_DIRS=$share:/usr/share fish -c "complete -C '$1'" | cut -f1 | sed 's/^--[a-z-]*=//'
}
# zsh in a tmux pane: type the line, Tab, and read the screen.
socket=timelog-completion-$$
mkdir "$work/zsh"
cat > "$work/zsh/.zshrc" << RC
PS1='%% '
fpath=($share/zsh/vendor-completions \$fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' list-prompt ''
LISTMAX=0
RC
tmux -L "$socket" -f /dev/null new-session -d -s zsh -x 150 -y 60 \
  "cd '$work/zsh' && env -i HOME='$work/zsh' ZDOTDIR='$work/zsh' TERM=xterm PATH='$PATH' zsh -i"
# fish too, for what complete -C does not show: whether a space follows.
mkdir -p "$work/fish/config/fish"
cat > "$work/fish/config/fish/config.fish" << 'RC'
set -g fish_greeting
set -g fish_autosuggestion_enabled 0
function fish_prompt; echo -n '% '; end
RC
tmux -L "$socket" new-session -d -s fish -x 150 -y 60 \
  "cd '$work/fish' && env -i HOME='$work/fish' XDG_CONFIG_HOME='$work/fish/config' XDG_DATA_DIRS='$share:/usr/share' TERM=xterm PATH='$PATH' fish -i"
screen_shows() {  # waits up to 60 s for the pattern on the screen
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    tmux -L "$socket" capture-pane -p -t "$pane" | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
for pane in fish zsh; do
  screen_shows '^%' || fail "$pane gave no prompt"
done
cleared() {  # an empty line, the prompt alone on the screen
  tmux -L "$socket" send-keys -t "$pane" C-u C-l
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(tmux -L "$socket" capture-pane -p -t "$pane" | grep .)" = "%" ] && return 0
    sleep 0.1
  done
  fail "$pane did not clear its line"
}
zsh_offers() {  # LINE and a pattern that shows zsh answered
  cleared
  tmux -L "$socket" send-keys -t "$pane" -l "$1"
  tmux -L "$socket" send-keys -t "$pane" Tab
  screen_shows "$2" || fail "$pane: no answer to '$1'"
  tmux -L "$socket" capture-pane -p -t "$pane" | tail -n +2 | grep -oE -- '(^|[ ,])[-A-Za-z]+' | tr -d ' ,'
}

# Keys typed into the pane on an empty line, a Tab for each "<Tab>".
typed() {
  local piece shown
  cleared
  for piece in "$@"; do
    if [ "$piece" = "<Tab>" ]; then
      tmux -L "$socket" send-keys -t "$pane" Tab
      sleep 0.5
    else
      tmux -L "$socket" send-keys -t "$pane" -l "$piece"
    fi
  done
}

# Each shell's offers for a line hold the words expected.
expect() {  # SHELL LINE WORD...
  local shell=$1 line=$2 offers
  shift 2
  if [ "$shell" = zsh ]; then offers=$(zsh_offers "$line" "$1"); else offers=$("${shell}_offers" "$line"); fi
  for word in "$@"; do
    grep -qxF -- "$word" <<< "$offers" || fail "$shell: '$line' does not offer $word (offers: $(echo $offers))"
  done
}
# A program's own options: those of its usage line and of its option list
# (the lines that begin with blanks and a dash, up to the column of their
# text), not one of another program that its text names, as tmedit's names
# "tmreport --check".
for program in tmstart tmlog tmreport tmedit; do
  options=$("$program" --help | sed -nE '1p; s/^ +(-.*)/\1/p' | sed -E 's/  .*//' |
    grep -oE -- '(^|[][ ,|])--?[A-Za-z][A-Za-z-]*' | sed 's/^[][ ,|]//' | sort -u)
  [ -n "$options" ] || fail "$program --help names no option"
  for shell in bash zsh fish; do
    # zsh lists an option's long name and short name on one row.
    expect "$shell" "$program -" $options
  done
done
for shell in bash fish; do
  expect $shell "tmreport --by month,n" month,name
  expect $shell "tmreport --format " text csv json html
  expect $shell "tmreport --format=c" csv
  expect $shell "tmreport --color " auto always never
  expect $shell "tmreport --period this-" this-week this-month this-quarter this-year
  expect $shell "tmreport -p last-q" last-quarter
  expect $shell "tmreport --from y" yesterday
done
expect zsh "tmreport --format " csv html json text
cleared
tmux -L "$socket" send-keys -t "$pane" -l "tmreport --by month,n"
tmux -L "$socket" send-keys -t "$pane" Tab
screen_shows '^% tmreport --by month,name' || fail "zsh did not complete 'tmreport --by month,n' to month,name"
# --by takes one key or two different ones: the first is completed with no
# space, so that a comma may follow; after the comma come the other keys;
# after two keys nothing. Bash shows its words and whether a space is kept
# from them, fish its words, which end in a comma also for the first key.
# fish falls back to words that merely hold the letters typed, in order:
# only the words that begin with what is typed count, and bash's marker.
expect_only() {  # SHELL LINE WORD...: the words offered, and no others
  local shell=$1 line=$2 offers typed=${2##* }
  shift 2
  typed=${typed#--*=}
  if [ "$shell" = zsh ]; then
    offers=$(zsh_offers "$line" "$1")
  else
    offers=$("${shell}_offers" "$line" | awk -v typed="$typed" 'index($0, typed) == 1 || $0 == "(nospace)"')
  fi
  [ "$(sort <<< "$offers" | grep .)" = "$(printf '%s\n' "$@" | sort | grep .)" ] ||
    fail "$shell: '$line' offers $(echo $offers), not $*"
}
expect_only bash "tmreport --by m" month "(nospace)"
expect_only bash "tmreport --by=wee" week weekday "(nospace)"
expect_only fish "tmreport --by m" month month,
for shell in bash fish; do
  expect_only $shell "tmreport --by month," month,day month,week month,weekday month,quarter month,year \
    month,name month,program month,file
  expect_only $shell "tmreport --by month,m"
  expect_only $shell "tmreport --by day,d"
  expect_only $shell "tmreport --by month,name,"
  expect_only $shell "tmreport --by month,name,d"
done
pane=zsh
expect_only zsh "tmreport --by month," day week weekday quarter year name program file
# As typed: a key, a comma, the second key with its space; the first key not
# again, and no third.
for pane in zsh fish; do
  typed "tmreport --by m" "<Tab>" ",n" "<Tab>" "X"
  screen_shows '^% tmreport --by month,name X$' || fail "$pane: 'tmreport --by m<Tab>,n<Tab>X' typed is not 'tmreport --by month,name X'"
  typed "tmreport --by=quar" "<Tab>" ",wee" "<Tab>" "X"
  screen_shows '^% tmreport --by=quarter,week' || fail "$pane: 'tmreport --by=quar<Tab>,wee<Tab>' typed is not 'tmreport --by=quarter,week'"
  # Nothing offered: neither inserted nor listed below the line.
  typed "tmreport --by month,m" "<Tab>" "X"
  screen_shows '^% tmreport --by month,mX$' && [ "$(tmux -L "$socket" capture-pane -p -t "$pane" | grep -c .)" = 1 ] ||
    fail "$pane: 'tmreport --by month,m<Tab>' offered the first key again"
  typed "tmreport --by month,name," "<Tab>" "X"
  screen_shows '^% tmreport --by month,name,X$' && [ "$(tmux -L "$socket" capture-pane -p -t "$pane" | grep -c .)" = 1 ] ||
    fail "$pane: 'tmreport --by month,name,<Tab>' offered a third key"
done
pane=zsh

# Files for tmreport's logs and tmedit's one log.
touch "$work/usage-log.dta" "$work/zsh/usage-log.dta"
for program in tmreport tmedit "tmedit --undo"; do
  expect bash "$program $work/usage-l" "$work/usage-log.dta"
  expect fish "$program $work/usage-l" "$work/usage-log.dta"
done
cleared
tmux -L "$socket" send-keys -t "$pane" -l "tmedit usage-l"
tmux -L "$socket" send-keys -t "$pane" Tab
screen_shows '^% tmedit usage-log\.dta' || fail "zsh did not complete 'tmedit usage-l' to usage-log.dta"
# tmedit takes one log: once it is named, no second file is offered.
for shell in bash fish; do
  offers=$("${shell}_offers" "tmedit $work/usage-log.dta $work/usage-l")
  [ -z "$offers" ] || fail "$shell: a second log offered after tmedit's first: $(echo $offers)"
done

[ "$failures" -eq 0 ] || { echo "$failures completion check(s) failed"; exit 1; }
echo "bash, zsh and fish complete every option, tmreport's values and the logs"
