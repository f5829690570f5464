#!/usr/bin/env bash
# InstallTest.sh BUILD_DIR SOURCE_DIR: installs the built tree into a temporary
# prefix and checks that it works from there: the programs run, the installed program
# finds the German language library in its share folder, the command-line tools and
# the device libraries need no Qt, the udev rule names what the libraries look for,
# and another program builds against the device libraries through the CMake package
# and through pkg-config without a copy of their code of its own.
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
# kivo-tools goes to machines without a desktop: its programs and the libraries they
# stand on must not need Qt.
libdir=$(dirname "$(find "$prefix" -name libdtpcore.so)")
for file in "$bin/kivo" "$bin/kivo-device" "$libdir/libdtpcore.so" "$libdir/libdtpclient.so"; do
    if ldd "$file" | grep -i 'libqt'; then
        fail "$(basename "$file") needs Qt"
    fi
done
[[ -z $(find "$prefix" -name '*.a') ]] || fail "a static library was installed"

# The udev rule's links must be where the libraries look, under the class GUID.
guid=$(sed -n 's/.*DEVICE_INTERFACE_CLASS\[\] = "\([^"]*\)".*/\1/p' "$source/link/DeviceDirectory.h")
rule=$prefix/lib/udev/rules.d/70-kivo.rules
[[ -n $guid && -f $rule ]] || fail "the udev rule or the device interface class is missing"
links=$(grep -o 'SYMLINK+="[^"]*"' "$rule")
[[ -n $links ]] || fail "the udev rule makes no link"
if grep -vF "SYMLINK+=\"kivo/$guid-" <<<"$links"; then
    fail "the udev rule makes a link that the libraries do not look for"
fi

# Wayland finds the window's desktop entry by the name the program gives.
app_id=$(basename "$(find "$prefix/share/applications" -name '*.desktop')" .desktop)
strings -el "$bin/kivotransfer" | grep -qxF "$app_id" || fail "kivotransfer does not name its desktop entry $app_id"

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
# Functions of the device libraries that the consumer defines itself would be a second
# copy beside the shared library's (as a static part of the libraries would bring).
exported=$(nm -D --defined-only "$libdir/libdtpcore.so" "$libdir/libdtpclient.so" | awk 'NF == 3 { print $3 }' | sort -u)
own=$(nm --defined-only "$work/consumer/consumer" | awk '$2 == "T" { print $3 }' | sort -u)
if comm -12 <(echo "$exported") <(echo "$own") | grep .; then
    fail "the CMake consumer carries its own copy of the functions above"
fi

export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name kivodtp.pc)")
read -r -a cflags <<<"$(pkg-config --cflags kivodtp)"
read -r -a libs <<<"$(pkg-config --libs kivodtp)"
c++ "${cflags[@]}" "$source/tests/install/consumer/main.cpp" -o "$work/pkgconfig-consumer" "${libs[@]}" \
    -Wl,-rpath,"$(pkg-config --variable=libdir kivodtp)" || fail "the pkg-config consumer did not build"
[[ $("$work/pkgconfig-consumer") == "Transmit Disconnect" ]] || fail "the pkg-config consumer printed the wrong text"
echo "install test: the installed tree works"
