# bash completion for zelnor-cli                                     -*- shell-script -*-
# Commands, options, and as arguments: folders, projects and groups (.vbp, .vbg) for the text run,
# form files (.frm) for the sheet run, workbooks (.xls, .xlsx) for its output. Works with
# bash-completion's loader and on its own.

# Adds to COMPREPLY the folders starting with $1 and, when patterns follow, the files starting with
# $1 whose names match one of them.
_zelnor_cli_paths() {
    local cur=$1 pattern path
    shift
    local -a found
    mapfile -t found < <(compgen -d -- "$cur")
    COMPREPLY+=("${found[@]}")
    for pattern in "$@"; do
        mapfile -t found < <(compgen -f -X "!$pattern" -- "$cur")
        for path in "${found[@]}"; do
            [[ -d $path ]] || COMPREPLY+=("$path")
        done
    done
    # Outside a completion (a test calling the function) there is no option to set.
    compopt -o filenames 2>/dev/null || true
}

_zelnor_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev="" command="" i
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--output=FILE" reaches here as three words when "=" breaks words.
    if [[ $cur == "=" ]]; then
        cur=""
    fi
    if [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        text | sheet | apply)
            command=${COMP_WORDS[i]}
            break
            ;;
        esac
    done
    COMPREPLY=()

    local options
    case $command in
    "")
        COMPREPLY=($(compgen -W "text sheet apply --help --version" -- "$cur"))
        return
        ;;
    text)
        options="--output --no-recursive --utf8 --encoding --frx --jobs --format --kinds --keep-going --quiet --help"
        case $prev in
        -o | --output)
            _zelnor_cli_paths "$cur" "*"
            return
            ;;
        --encoding)
            mapfile -t COMPREPLY < <(compgen -W "$(iconv -l 2>/dev/null | tr -s ', ' '\n\n' | sed -n 's,//$,,p')" -- "$cur")
            return
            ;;
        -j | --jobs)
            # A number: nothing to offer.
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "tilde csv jsonl" -- "$cur"))
            return
            ;;
        --kinds)
            # A comma-separated list: the kinds not yet in it after the last comma.
            local given=${cur%"${cur##*,}"} kind
            for kind in frm ctl pag dob; do
                [[ ,$given, == *,$kind,* ]] || [[ $kind != "${cur##*,}"* ]] || COMPREPLY+=("$given$kind")
            done
            compopt -o nospace 2>/dev/null || true
            return
            ;;
        esac
        ;;
    sheet)
        options="--output --no-bold --no-repeat-heading --no-wrap --portrait --widths --encoding --frx --quiet --help"
        case $prev in
        -o | --output)
            _zelnor_cli_paths "$cur" "*.[xX][lL][sS]" "*.[xX][lL][sS][xX]"
            return
            ;;
        --encoding)
            mapfile -t COMPREPLY < <(compgen -W "$(iconv -l 2>/dev/null | tr -s ', ' '\n\n' | sed -n 's,//$,,p')" -- "$cur")
            return
            ;;
        --widths)
            return
            ;;
        esac
        ;;
    apply)
        options="--output --in-place --verbose --check --frx --encoding --quiet --help"
        case $prev in
        -o | --output)
            _zelnor_cli_paths "$cur"
            return
            ;;
        --encoding)
            mapfile -t COMPREPLY < <(compgen -W "$(iconv -l 2>/dev/null | tr -s ', ' '\n\n' | sed -n 's,//$,,p')" -- "$cur")
            return
            ;;
        esac
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $command == apply ]]; then
        _zelnor_cli_paths "$cur" "*.[vV][bB][pP]" "*.[vV][bB][gG]" "*.[cC][sS][vV]" "*.[jJ][sS][oO][nN][lL]"
    elif [[ $command == text ]]; then
        _zelnor_cli_paths "$cur" "*.[vV][bB][pP]" "*.[vV][bB][gG]"
    else
        _zelnor_cli_paths "$cur" "*.[fF][rR][mM]"
    fi
}

complete -F _zelnor_cli zelnor-cli
