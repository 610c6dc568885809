# bash completion for tmstart, tmlog, tmreport and tmedit. Installed once
# under each program's name, as bash-completion loads a command's file by its
# name.

_timelog_tmreport() {
  local cur prev words cword split
  _init_completion -s || return
  local periods="today yesterday this-week last-week this-month last-month this-quarter last-quarter this-year last-year"
  case $prev in
    --by)
      # One key, or two told apart by a comma: the first is completed with no
      # space, as a comma may follow; the second is any key but the first;
      # there is no third.
      local keys="day week weekday month quarter year name program file"
      case $cur in
        *,*,*) ;;
        *,*)
          local first=${cur%%,*} others=" $keys "
          others=${others/ $first / }
          COMPREPLY=($(compgen -P "$first," -W "$others" -- "${cur#*,}")) ;;
        *) COMPREPLY=($(compgen -W "$keys" -- "$cur")) && compopt -o nospace ;;
      esac
      return ;;
    --format) COMPREPLY=($(compgen -W "text csv json html" -- "$cur")); return ;;
    --color) COMPREPLY=($(compgen -W "auto always never" -- "$cur")); return ;;
    --units) COMPREPLY=($(compgen -W "hm hours minutes" -- "$cur")); return ;;
    --period | -p | --from | --to) COMPREPLY=($(compgen -W "$periods" -- "$cur")); return ;;
    --year | --month | --year-start | --name | --program | --windows | --threads | --title) return ;;
  esac
  $split && return
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--from= --to= --period= -p --year= --month= --year-start= --name= --program= --by= --format=
      --records --windows= --check --chart --fill --strict --threads= --color= --title= --units= --no-signature --help -h --version -V" -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi
  _filedir
}
complete -F _timelog_tmreport tmreport

_timelog_tmstart_tmlog() {
  local cur prev words cword
  _init_completion || return
  COMPREPLY=($(compgen -W "--help -h --version -V" -- "$cur"))
}
complete -F _timelog_tmstart_tmlog tmstart tmlog

# tmedit corrects one log at a time: its options, and a file until one is named.
_timelog_tmedit() {
  local cur prev words cword
  _init_completion || return
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--undo --help -h --version -V" -- "$cur"))
    return
  fi
  local word
  for word in "${words[@]:1:cword-1}"; do
    [[ $word == -* ]] || return
  done
  _filedir
}
complete -F _timelog_tmedit tmedit
