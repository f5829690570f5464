#!/usr/bin/env bash
# InstallTest.sh BUILD_DIR SOURCE_DIR: installs the built tree into a temporary
# prefix and checks that it works from there: the programs run, the installed program
# finds the German language library in its share folder, and another program builds
# against the device libraries through the CMake package and through pkg-config.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "install test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
bin=$prefix/bin
for program in kivo kivo-device kivotransfer; do
    [[ -x $bin/$program ]] || fail "$program is not installed in bin"
done
for library in libdtpcore.so.1 libdtpclient.so.1; do
    [[ -n $(find "$prefix" -name "$library" -type l) ]] || fail "$library (the SONAME link) is not installed"
done
[[ ! -e "$bin/Kivo Transfer.exe.0407.MUI" ]] || fail "a language library was installed beside the program"

"$bin/kivo" --help >/dev/null || fail "kivo --help failed"
"$bin/kivo-device" --help >/dev/null || fail "kivo-device --help failed"
for program in kivo kivo-device kivotransfer; do
    version=$(QT_QPA_PLATFORM=offscreen "$bin/$program" --version 2>/dev/null) || fail "$program --version failed"
    [[ $version =~ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$program --version printed \"$version\""
    [[ -s $prefix/share/man/man1/$program.1 ]] || fail "the manual page of $program is not installed"
done

completion=$prefix/share/bash-completion/completions/kivo
[[ -f $completion ]] || fail "the bash completion of kivo is not installed"
# What the completion offers for the last (empty) word of the given command line.
offered() {
    bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
        COMP_WORDS=("$@" ""); COMP_CWORD=$#; COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}; _kivo; echo "${COMPREPLY[*]}"' - "$completion" "$@"
}
for line in "kivo contacts sync --policy" "kivo --trace contacts sync --policy"; do
    # shellcheck disable=SC2086 # the words of the line are wanted apart
    offer=$(offered $line)
    [[ $offer == "notsync rePDA rePC" ]] || fail "the completion of \"$line\" offered \"$offer\""
done
if ldd "$bin/kivo" | grep -q "$build"; then
    fail "kivo resolves a library in the build tree"
fi

# The same window rendered in English and in German differs only if the installed
# program found its language library.
screenshots() {
    env -u LANGUAGE LANG=$1 LC_ALL=$1 QT_QPA_PLATFORM=offscreen "$bin/kivotransfer" --screenshot "$2" >/dev/null ||
        fail "kivotransfer --screenshot failed under $1"
}
screenshots C.UTF-8 "$work/en"
screenshots de_DE.UTF-8 "$work/de"
[[ -f $work/en/main-mp3.png && -f $work/de/main-mp3.png ]] || fail "kivotransfer --screenshot wrote no main window"
! cmp -s "$work/en/main-mp3.png" "$work/de/main-mp3.png" || fail "the installed program did not find its German library"

cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log" || fail "find_package(KivoDtp) failed"
cmake --build "$work/consumer" >>"$work/consumer.log" || fail "the CMake consumer did not build"
[[ $("$work/consumer/consumer") == "Transmit Disconnect" ]] || fail "the CMake consumer printed the wrong text"

export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name kivodtp.pc)")
read -r -a cflags <<<"$(pkg-config --cflags kivodtp)"
read -r -a libs <<<"$(pkg-config --libs kivodtp)"
c++ "${cflags[@]}" "$source/tests/install/consumer/main.cpp" -o "$work/pkgconfig-consumer" "${libs[@]}" \
    -Wl,-rpath,"$(pkg-config --variable=libdir kivodtp)" || fail "the pkg-config consumer did not build"
[[ $("$work/pkgconfig-consumer") == "Transmit Disconnect" ]] || fail "the pkg-config consumer printed the wrong text"
echo "install test: the installed tree works"
