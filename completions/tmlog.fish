# fish completion for tmlog.

complete -c tmlog -f
complete -c tmlog -s h -l help -d 'show the help and exit'
complete -c tmlog -s V -l version -d 'show the version and exit'
