# fish completion for tmstart.

complete -c tmstart -f
complete -c tmstart -s h -l help -d 'show the help and exit'
complete -c tmstart -s V -l version -d 'show the version and exit'
