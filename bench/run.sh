#!/usr/bin/env bash
# Builds a Release tree and runs the transfer benchmark: Dtp through kivo-device
# against the raw pseudo-terminal, a stop-and-wait reference and ZMODEM (lrzsz),
# plain and with USB 2.0 high-speed emulation, in rounds of a rotating order; then
# batches of many small files through the copy engine against the protocol's bound,
# verification against plain copies, and an interrupted upload started over or resumed;
# then reading and writing through kivo mount against kivo get and kivo put.
# Usage: bench/run.sh [BUILD-DIR] [kivo-bench options, e.g. --quick]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/bench
if [[ $# -gt 0 && $1 != -* ]]; then
    dir=$1
    shift
fi
"$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DKIVO_GUI=OFF
cmake --build "$dir" --target kivo-bench batch_bench upload_resume_bench kivo kivo-device
# The figures depend on what else the machine runs: its load goes with them.
echo "Load before: $(uptime)"
"$dir/bin/kivo-bench" "$@"
# Many small files through the copy engine, plain and with USB 2.0 emulation.
"$dir/bin/batch_bench"
"$dir/bin/batch_bench" --usb2
# An upload of 64 MiB cut off at several points, finished by starting over or resuming.
"$dir/bin/upload_resume_bench" --usb2
# A 256 MiB file through the mount beside kivo get and put, plain and with USB 2.0.
"$root/bench/mount/mount_bench.sh" "$dir"
"$root/bench/mount/mount_bench.sh" "$dir" --usb2
echo "Load after: $(uptime)"
