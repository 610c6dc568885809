# fish completion for tmedit.

# tmedit corrects one log at a time: a file until one is named.
function __tmedit_needs_log
    for word in (commandline -opc)[2..-1]
        string match -q -- '-*' $word; or return 1
    end
end

complete -c tmedit -f
complete -c tmedit -n __tmedit_needs_log -F
complete -c tmedit -l undo -d 'take back the last correction still in force'
complete -c tmedit -s h -l help -d 'show the help and exit'
complete -c tmedit -s V -l version -d 'show the version and exit'
