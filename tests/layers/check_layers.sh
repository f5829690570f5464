#!/usr/bin/env bash
# Checks that the product folders include downward only: check_layers.sh SOURCE_ROOT.
# A file may include headers of its own folder and of folders of a lower rank; sim and
# cli sit beside each other over the device libraries and are included by no product
# folder; both may use the device libraries, the copy engine and the contacts
# store. Prints every upward include and fails if there is one.
set -euo pipefail
root=$1
cd "$root"

declare -A rank=(
    [platform]=0 [link]=1 [client]=2 [copy]=3 [contacts]=4 [resources]=4
    [appcore]=5 [skin]=6 [transfer]=7 [contactspage]=7 [app]=8
    [sim]=4 [cli]=4 [mount]=4
)
# Folders above the device libraries that sim and cli must not reach.
declare -A outside_tools=(
    [resources]=1 [appcore]=1 [skin]=1 [transfer]=1 [contactspage]=1 [app]=1
)

# Sets found_folder to the product folder a path lies in: the deepest folder named in
# the rank table.
folder_of() {
    local dir=$1 best=""
    for folder in "${!rank[@]}"; do
        if [[ $dir == "$folder" || $dir == "$folder"/* ]] && ((${#folder} > ${#best})); then
            best=$folder
        fi
    done
    found_folder=$best
}

# Sets found_header to where an included name lives: with its folder as written, else
# beside the includer, else the one header of that name in the product folders.
resolve_include() {
    local includer_dir=$1 name=$2
    if [[ -f $name ]]; then
        found_header=$name
    elif [[ -f $includer_dir/$name ]]; then
        found_header=$includer_dir/$name
    else
        found_header=${headers[${name##*/}]:-}
    fi
}

declare -A headers=()
mapfile -t product_files < <(find "${!rank[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.def' \) 2>/dev/null | sort -u)
for file in "${product_files[@]}"; do
    [[ $file == *.h || $file == *.def ]] && headers[${file##*/}]=$file
done

violations=0
for file in "${product_files[@]}"; do
    folder_of "${file%/*}"
    from=$found_folder
    while IFS= read -r name; do
        resolve_include "${file%/*}" "$name"
        target=$found_header
        [[ -z $target ]] && continue
        folder_of "${target%/*}"
        to=$found_folder
        [[ -z $to || $to == "$from" ]] && continue
        upward=0
        if [[ $to == sim || $to == cli ]]; then
            upward=1
        elif [[ $from == sim || $from == cli ]]; then
            [[ -n ${outside_tools[$to]:-} ]] && upward=1
        elif ((rank[$to] > rank[$from])); then
            upward=1
        fi
        if ((upward)); then
            echo "$file ($from) includes $target ($to)"
            violations=$((violations + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done

if ((violations)); then
    echo "$violations include(s) point upward"
    exit 1
fi
echo "every include points down"
