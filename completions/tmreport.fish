# fish completion for tmreport.

set -l periods 'today yesterday this-week last-week this-month last-month this-quarter last-quarter this-year last-year'

# One group key, or two told apart by a comma. The first is offered also
# with its comma, so that fish stops after the key with no space and a second
# may follow; the second is any key but the first; there is no third.
function __tmreport_group_keys
    set -l typed (string split , -- (string replace -r -- '^--by=' '' (commandline -ct)))
    set -l keys day week weekday month quarter year name program file
    switch (count $typed)
        case 1
            for key in $keys
                echo $key
                echo $key,
            end
        case 2
            for key in $keys
                test $key = $typed[1]; or echo $typed[1],$key
            end
    end
end

# A period is also YYYY, YYYY-MM, YYYY-Qn, YYYY-Www, YYYY-MM-DD, MM-DD-YYYY or A..B.
complete -c tmreport -l from -x -a $periods -d 'only records from the first day of that period'
complete -c tmreport -l to -x -a $periods -d 'only records up to the last day of that period'
complete -c tmreport -s p -l period -x -a $periods -d 'only records of that period'
complete -c tmreport -l year -x -d 'only that year (YYYY)'
complete -c tmreport -l month -x -d 'only that month (YYYY-MM)'
complete -c tmreport -l year-start -x -d 'the day the year begins (MM-DD)'
complete -c tmreport -l name -x -d 'only names matching the shell pattern'
complete -c tmreport -l program -x -d 'only programs matching the shell pattern'
complete -c tmreport -l by -x -a '(__tmreport_group_keys)' -d 'group by these keys'
complete -c tmreport -l format -x -a 'text csv json html' -d 'the output format'
complete -c tmreport -l records -d 'list every selected record instead of groups'
complete -c tmreport -l windows -x -d 'lowest and highest share over N consecutive days'
complete -c tmreport -l check -d "list the logs' anomalies"
complete -c tmreport -l chart -d 'end each group row with a bar of its share'
complete -c tmreport -l fill -d 'show date periods with no use as rows of zeros'
complete -c tmreport -l strict -d 'exit status 1 when a line is damaged'
complete -c tmreport -l threads -x -d 'read with N threads'
complete -c tmreport -l color -x -a 'auto always never' -d 'when to colour the output'
complete -c tmreport -l title -x -d 'whom the statement is for'
complete -c tmreport -l units -x -a 'hm hours minutes' -d 'durations in text and HTML'
complete -c tmreport -l no-signature -d 'no block to sign at the end of the page'
complete -c tmreport -s h -l help -d 'show the help and exit'
complete -c tmreport -s V -l version -d 'show the version and exit'
