#!/usr/bin/env bash
# Builds the Debian packages of KivoTransfer from debian/ and checks them:
#   build/package/kivotransfer_VERSION_ARCH.deb    the window
#   build/package/kivo-tools_VERSION_ARCH.deb      kivo, kivo-device, the udev rule
#   build/package/libkivodtp1_VERSION_ARCH.deb     the device libraries
#   build/package/libkivodtp-dev_VERSION_ARCH.deb  their headers, CMake and pkg-config files
# with their debug symbols beside them (*-dbgsym_*.deb). Install with
#   sudo apt install ./build/package/*_"$(dpkg --print-architecture)".deb
# The checks: lintian finds no error and no warning, and kivo-tools with everything it
# pulls in holds no Qt library.
# package.sh --round-trip (as root, on a machine you may change) then installs every
# package, purges them again and fails if anything they brought is left behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
round_trip=false
[[ ${1:-} == --round-trip ]] && round_trip=true
scripts/setup.sh

out=$root/build/package
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg --print-architecture)
# The packages are built from a copy of the tree's own files, so that no build
# folder ends up in the source package and the results land in build/package.
src=$out/kivotransfer-$version
rm -rf "$out"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"

# debhelper gives the build a HOME of its own: keep the compiler cache the user has.
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR
    config=${CCACHE_CONFIGPATH:-${XDG_CONFIG_HOME:-$HOME/.config}/ccache/ccache.conf}
    [[ -f $config ]] && export CCACHE_CONFIGPATH=$config
fi
(cd "$src" && dpkg-checkbuilddeps && dpkg-buildpackage --no-sign -j"$(nproc)")

changes=$out/kivotransfer_${version}_${arch}.changes
echo "package: lintian"
lintian --pedantic --info --display-info --fail-on error,warning "$changes"

echo "package: what kivo-tools pulls in on a machine without Qt"
# apt resolves the packages as on a machine where nothing is installed yet, so the
# list holds everything they need, whatever this machine has.
empty_status=$(mktemp)
trap 'rm -f "$empty_status"' EXIT
pulled=$(apt-get install --simulate -o Dir::State::status="$empty_status" \
    "$out/kivo-tools_${version}_${arch}.deb" "$out/libkivodtp1_${version}_${arch}.deb" |
    awk '$1 == "Inst" { print $2 }')
grep -qx kivo-tools <<<"$pulled" || { echo "package: apt would not install kivo-tools" >&2; exit 1; }
if grep -Ei '^(lib)?qt' <<<"$pulled"; then
    echo "package: kivo-tools pulls in the Qt packages above" >&2
    exit 1
fi

# Every path where packages put files, but for the places that change by themselves
# (dpkg's and apt's own records, caches, logs).
snapshot() {
    find /etc /opt /srv /usr /var \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache \
        -o -path /var/log -o -path /var/tmp \) -prune -o -print | sort
}

if $round_trip; then
    debs=("$out"/*_"${version}_${arch}".deb)
    names=()
    for deb in "${debs[@]}"; do
        names+=("$(dpkg-deb -f "$deb" Package)")
    done
    for name in "${names[@]}"; do
        ! dpkg-query -W -f='${db:Status-Status}\n' "$name" 2>/dev/null | grep -qx installed ||
            { echo "package: $name is installed already; remove it first" >&2; exit 1; }
    done
    # Packages apt would bring along would stay after the purge; have them in place first.
    others=$(apt-get install --simulate "${debs[@]}" | awk '$1 == "Inst" { print $2 }' |
        grep -vxF -f <(printf '%s\n' "${names[@]}") || true)
    [[ -z $others ]] || { echo "package: install these first: $others" >&2; exit 1; }
    snapshot >"$out/before.list"
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${debs[@]}"
    kivo --version && kivo-device --version && QT_QPA_PLATFORM=offscreen kivotransfer --version
    DEBIAN_FRONTEND=noninteractive apt-get purge -y "${names[@]}"
    snapshot >"$out/after.list"
    if ! diff "$out/before.list" "$out/after.list"; then
        echo "package: the purge left the paths above behind (>) or took them (<)" >&2
        exit 1
    fi
    echo "package: installed and purged ${names[*]}; nothing left behind"
fi
ls "$out"/*.deb
