#!/usr/bin/env bash
# Builds a Release tree and runs the transfer benchmark: Dtp through kivo-device
# against the raw pseudo-terminal and ZMODEM (lrzsz), plain and with USB 2.0
# high-speed emulation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/bench}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DKIVO_GUI=OFF
cmake --build "$dir" --target kivo-bench
"$dir/bin/kivo-bench"
