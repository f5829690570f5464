#!/usr/bin/env bash
# Sets up the machine, builds everything and shows the device link working: it
# starts the simulated device (kivo-device, demo files) in a private device
# directory, lists it with kivo, puts a file on it, gets it back, compares the two
# and stops the simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_TESTS=OFF
bin=$root/build/run/bin

work=$(mktemp -d)
export KIVO_DEVICE_DIR=$work/devices
mkdir -p "$KIVO_DEVICE_DIR"
device_pid=
cleanup() {
    if [[ -n "$device_pid" ]]; then
        kill "$device_pid" 2>/dev/null || true
        wait "$device_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$bin/kivo-device" >"$work/device.log" &
device_pid=$!
for _ in $(seq 50); do
    grep -q "registered as" "$work/device.log" 2>/dev/null && break
    sleep 0.1
done
cat "$work/device.log"

set -x
"$bin/kivo" ls '\'
"$bin/kivo" ls '\My Flash Disk\MP3'
head -c 1500000 /dev/urandom >"$work/hello.bin"
"$bin/kivo" put "$work/hello.bin" '\My Flash Disk\hello.bin'
"$bin/kivo" ls '\My Flash Disk'
"$bin/kivo" get '\My Flash Disk\hello.bin' "$work/hello-back.bin"
cmp "$work/hello.bin" "$work/hello-back.bin"
{ set +x; } 2>/dev/null
echo "run: the file went to the device and came back unchanged"
