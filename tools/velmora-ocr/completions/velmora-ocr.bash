# bash completion for velmora-ocr: commands, each command's options, the values of --mode (also
# after a comma) and --engine, folders for --annotate and --report, files elsewhere.
_velmora_ocr() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command="" word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in
            check | extend)
                command=$word
                break
                ;;
        esac
    done
    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "check extend --help --version" -- "$cur")
        return
    fi
    case $prev in
        --mode)
            # A comma list: complete the name after the last comma, among those not listed yet.
            local done_part="" names="" name
            if [[ $cur == *,* ]]; then done_part=${cur%,*},; fi
            for name in all noise dark blur bright; do
                [[ ,$done_part == *,$name,* ]] || names+=" $name"
            done
            mapfile -t COMPREPLY < <(compgen -P "$done_part" -W "$names" -- "${cur##*,}")
            [[ ${#COMPREPLY[@]} -eq 1 && $done_part != "" ]] && compopt -o nospace 2>/dev/null
            return
            ;;
        --engine)
            mapfile -t COMPREPLY < <(compgen -W "tesseract deep" -- "$cur")
            return
            ;;
        --annotate | --report)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        -o | --output | --files-from)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        -j | --jobs | --dpi | --cols | --rows | --blur-threshold | --impulse-range | \
            --dark-threshold | --dark-block | --bright-threshold | --bright-block | \
            --max-pixels | --max-memory | --timeout | \
            --min-text-height-px | --min-sharpness | --min-directional-sharpness | \
            --max-skew-degrees | --min-contrast | --min-contrast-to-noise | --max-speck-density | \
            --min-paper-level | --max-dark-fraction | --max-lighting-spread | \
            --max-glare-fraction | --min-margin-px | --max-dark-border-fraction | \
            --max-skew-spread-degrees | --min-expected-accuracy)
            return # a number
            ;;
    esac
    if [[ $cur == -* ]]; then
        local options="--help -h --version"
        if [[ $command == check ]]; then
            options+=" --mode --json --jsonl -o --output -q --quiet --summary --annotate --report"
            options+=" -j --jobs --dpi --files-from --fail-on-defect --blur-threshold"
            options+=" --impulse-range --dark-threshold --dark-block --bright-threshold"
            options+=" --bright-block --max-pixels --max-memory --timeout"
            options+=" --fail-on-retake --min-text-height-px --min-sharpness"
            options+=" --min-directional-sharpness --max-skew-degrees --min-contrast"
            options+=" --min-contrast-to-noise --max-speck-density --min-paper-level"
            options+=" --max-dark-fraction --max-lighting-spread --max-glare-fraction"
            options+=" --min-margin-px --max-dark-border-fraction --max-skew-spread-degrees"
            options+=" --engine --min-expected-accuracy"
        else
            options+=" --cols --rows --white"
        fi
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _velmora_ocr velmora-ocr
