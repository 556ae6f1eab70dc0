# fish completion for velmora-ocr: commands, each command's options and their values.
set -l commands check extend
complete -c velmora-ocr -f -n "not __fish_seen_subcommand_from $commands" -a check -d 'find quality defects in page images'
complete -c velmora-ocr -f -n "not __fish_seen_subcommand_from $commands" -a extend -d 'enlarge an image canvas'
complete -c velmora-ocr -s h -l help -d 'print the manual (after a command: its part)'
complete -c velmora-ocr -n "not __fish_seen_subcommand_from $commands" -l version -d 'print the version'

# The values of --mode: a comma list, so each name after the names already typed (and a comma),
# leaving out those already in the list.
function __velmora_ocr_modes
    set -l token (string replace -r -- '^--mode=' '' (commandline -ct))
    set -l listed (string split , -- $token)
    set -e listed[-1]
    set -l prefix (string join , -- $listed)
    test -n "$prefix"; and set prefix "$prefix,"
    for name in all noise dark blur bright
        contains -- $name $listed; or printf '%s%s\tdetectors to run\n' $prefix $name
    end
end

set -l check "__fish_seen_subcommand_from check"
complete -c velmora-ocr -n $check -l mode -x -a '(__velmora_ocr_modes)' -d 'detectors to run (a comma list allowed)'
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
complete -c velmora-ocr -n $check -l blur-threshold -x -d 'a blur record below this blur variance'
complete -c velmora-ocr -n $check -l impulse-range -x -d 'LO:HI, extreme gray values'
complete -c velmora-ocr -n $check -l dark-threshold -x -d 'gray values below N are dark'
complete -c velmora-ocr -n $check -l dark-block -x -d 'side of the dark grid blocks'
complete -c velmora-ocr -n $check -l bright-threshold -x -d 'gray values at or above N are bright'
complete -c velmora-ocr -n $check -l bright-block -x -d 'side of the bright grid blocks'
complete -c velmora-ocr -n $check -l fail-on-retake -d 'exit with status 1 when a page is to be taken again'
complete -c velmora-ocr -n $check -l min-text-height-px -x -d 'text too small below this median height'
complete -c velmora-ocr -n $check -l min-sharpness -x -d 'blurred below this sharpness'
complete -c velmora-ocr -n $check -l min-directional-sharpness -x -d 'motion blur below this directional sharpness'
complete -c velmora-ocr -n $check -l max-skew-degrees -x -d 'skewed above this tilt'
complete -c velmora-ocr -n $check -l min-contrast -x -d 'faint below this contrast'
complete -c velmora-ocr -n $check -l min-contrast-to-noise -x -d 'noisy below this contrast to noise'
complete -c velmora-ocr -n $check -l max-speck-density -x -d 'noisy above these specks per million'
complete -c velmora-ocr -n $check -l min-paper-level -x -d 'dark below this paper level'
complete -c velmora-ocr -n $check -l max-dark-fraction -x -d 'dark above this share'
complete -c velmora-ocr -n $check -l max-lighting-spread -x -d 'uneven lighting above this spread'
complete -c velmora-ocr -n $check -l max-glare-fraction -x -d 'glare above this share'
complete -c velmora-ocr -n $check -l min-margin-px -x -d 'text cut off below this margin'
complete -c velmora-ocr -n $check -l max-dark-border-fraction -x -d 'dark above this border share'
complete -c velmora-ocr -n $check -l max-skew-spread-degrees -x -d 'perspective above this spread of angles'
complete -c velmora-ocr -n $check -l engine -x -a 'tesseract deep' -d 'the kind of engine that will read the pages'
complete -c velmora-ocr -n $check -l min-expected-accuracy -x -d 'retake below this predicted accuracy'

set -l extend "__fish_seen_subcommand_from extend"
complete -c velmora-ocr -n $extend -l cols -x -d 'the new number of columns'
complete -c velmora-ocr -n $extend -l rows -x -d 'the new number of rows'
complete -c velmora-ocr -n $extend -l white -d 'paint the added pixels white'
