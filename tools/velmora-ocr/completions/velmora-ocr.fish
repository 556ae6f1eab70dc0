# fish completion for velmora-ocr: commands, each command's options and their values.
set -l commands check extend
complete -c velmora-ocr -f -n "not __fish_seen_subcommand_from $commands" -a check -d 'find quality defects in page images'
complete -c velmora-ocr -f -n "not __fish_seen_subcommand_from $commands" -a extend -d 'enlarge an image canvas'
complete -c velmora-ocr -s h -l help -d 'print the manual (after a command: its part)'
complete -c velmora-ocr -n "not __fish_seen_subcommand_from $commands" -l version -d 'print the version'

set -l check "__fish_seen_subcommand_from check"
complete -c velmora-ocr -n $check -l mode -x -a 'all noise dark blur bright' -d 'detectors to run (a comma list allowed)'
complete -c velmora-ocr -n $check -l json -d 'one JSON document'
complete -c velmora-ocr -n $check -l jsonl -d 'JSON Lines, one object per page'
complete -c velmora-ocr -n $check -s o -l output -r -F -d 'write the report to FILE'
complete -c velmora-ocr -n $check -s q -l quiet -d 'only pages with defects, and the summary'
complete -c velmora-ocr -n $check -l summary -d 'only the summary'
complete -c velmora-ocr -n $check -l annotate -x -a '(__fish_complete_directories)' -d 'write annotated copies into DIR'
complete -c velmora-ocr -n $check -l report -x -a '(__fish_complete_directories)' -d 'write an HTML report into DIR'
complete -c velmora-ocr -n $check -s j -l jobs -x -d 'pages checked at once'
complete -c velmora-ocr -n $check -l dpi -x -d 'render every PDF page at N dots per inch'
complete -c velmora-ocr -n $check -l files-from -r -F -d 'also check the paths listed in FILE'
complete -c velmora-ocr -n $check -l max-pixels -x -d 'refuse a page of more than N pixels'
complete -c velmora-ocr -n $check -l max-memory -x -d 'memory the pages in work may take'
complete -c velmora-ocr -n $check -l timeout -x -d 'seconds one PDF page may render'
complete -c velmora-ocr -n $check -l fail-on-defect -d 'exit with status 1 when a defect was found'
complete -c velmora-ocr -n $check -l blur-threshold -x -d 'blurred below this variance'
complete -c velmora-ocr -n $check -l impulse-range -x -d 'LO:HI, extreme gray values'
complete -c velmora-ocr -n $check -l dark-threshold -x -d 'gray values below N are dark'
complete -c velmora-ocr -n $check -l dark-block -x -d 'side of the dark grid blocks'
complete -c velmora-ocr -n $check -l bright-threshold -x -d 'gray values at or above N are bright'
complete -c velmora-ocr -n $check -l bright-block -x -d 'side of the bright grid blocks'

set -l extend "__fish_seen_subcommand_from extend"
complete -c velmora-ocr -n $extend -l cols -x -d 'the new number of columns'
complete -c velmora-ocr -n $extend -l rows -x -d 'the new number of rows'
complete -c velmora-ocr -n $extend -l white -d 'paint the added pixels white'
