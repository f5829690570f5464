#!/usr/bin/env bash
# Measures what the copy engine must hold, through kivo and kivo-device:
#  1. 20 interruptions (SIGKILL of kivo, or the device unplugged) of a 64 MiB upload
#     over an existing device file: afterwards the device file is always exactly the
#     old or the new content, and no temporary file survives the next command;
#  2. 20 interrupted downloads of a 64 MiB file: each next run is byte-identical,
#     with the file bytes sent again counted from the trace;
#  3. a 3-level tree of 500 files (and empty folders) both ways, byte-identical, and
#     the same commands with --skip-existing moving no file data.
# Usage: scripts/benchmarks/copy-interruptions.sh BUILD_DIR [ROUNDS]
# (SKIP_UPLOADS=1 leaves out the first part.)
set -euo pipefail
bin=$(cd "$1" && pwd)/bin
rounds=${2:-20}
work=$(mktemp -d)
export KIVO_DEVICE_DIR=$work/devices
mkdir -p "$KIVO_DEVICE_DIR" "$work/device/My Flash Disk" "$work/local"
device_pid=
stop_device() {
    if [[ -n $device_pid ]]; then
        kill "$device_pid" 2>/dev/null || true
        wait "$device_pid" 2>/dev/null || true
        device_pid=
    fi
}
trap 'stop_device; rm -rf "$work"' EXIT
start_device() {
    stop_device
    "$bin/kivo-device" "$@" "$work/device" > "$work/device.log" 2>&1 &
    device_pid=$!
    for _ in $(seq 100); do
        grep -q "registered as" "$work/device.log" 2>/dev/null && return
        sleep 0.05
    done
    echo "kivo-device did not start" >&2
    exit 1
}
flash=$work/device/My\ Flash\ Disk
size=$((64 * 1024 * 1024))
head -c $size /dev/urandom > "$work/old.bin"
head -c $size /dev/urandom > "$work/new.bin"

if [[ -z ${SKIP_UPLOADS:-} ]]; then
echo "1. $rounds interrupted uploads of 64 MiB over an existing device file"
old=0 new=0 other=0 leftovers=0
for round in $(seq "$rounds"); do
    cp "$work/old.bin" "$flash/keep.bin"
    if ((round % 2)); then
        start_device
        "$bin/kivo" put "$work/new.bin" '\My Flash Disk\keep.bin' > /dev/null 2>&1 &
        kivo=$!
        sleep "0.$((RANDOM % 9 + 1))"
        kill -KILL "$kivo" 2>/dev/null || true
        wait "$kivo" 2>/dev/null || true
        sleep 0.5
        how="SIGKILL"
    else
        at=$((RANDOM * 2048 % size + 4096))
        start_device --unplug-after "$at"
        "$bin/kivo" put "$work/new.bin" '\My Flash Disk\keep.bin' > "$work/put.log" 2>&1 || true
        if kill -0 "$device_pid" 2>/dev/null; then
            # The copy ended before the device was unplugged: say how.
            echo "  (the copy ended first: $(tail -1 "$work/put.log"))"
            stop_device
        else
            wait "$device_pid" 2>/dev/null || true
            device_pid=
        fi
        start_device
        how="unplug after $at bytes"
    fi
    if cmp -s "$flash/keep.bin" "$work/old.bin"; then
        old=$((old + 1)) state=old
    elif cmp -s "$flash/keep.bin" "$work/new.bin"; then
        new=$((new + 1)) state=new
    else
        other=$((other + 1)) state=NEITHER
    fi
    "$bin/kivo" ls '\My Flash Disk' > /dev/null
    if compgen -G "$flash/~kivo-*.tmp" > /dev/null; then
        leftovers=$((leftovers + 1))
    fi
    echo "  round $round ($how): device file $state"
done
stop_device
echo "  old $old, new $new, neither $other; temporary files after the next command: $leftovers"
fi

echo "2. $rounds interrupted downloads of 64 MiB"
cp "$work/new.bin" "$flash/big.bin"
identical=0
resent_total=0
max_again=0
for round in $(seq "$rounds"); do
    rm -f "$work/local/big.bin"
    at=$((RANDOM * 2048 % size + 4096))
    start_device --unplug-after "$at"
    "$bin/kivo" get '\My Flash Disk\big.bin' "$work/local/" > /dev/null 2>&1 || true
    wait "$device_pid" 2>/dev/null || true
    device_pid=
    start_device
    held=$(stat -c %s "$work/local/big.bin.kivo-partial" 2>/dev/null || echo 0)
    KIVO_TRACE=$work/trace "$bin/kivo" get '\My Flash Disk\big.bin' "$work/local/" > /dev/null 2>&1 ||
        echo "  round $round: the next run failed"
    # File bytes arrive in download chunks (type 19, count in value) or, when the
    # copy goes on from a partial file, in reads (type 73, the packet's length
    # less its 12-byte header).
    received=$( (grep ' recv type 19 ' "$work/trace" | sed -n 's/.* value \([0-9]*\) .*/\1/p'
        grep ' recv type 73 ' "$work/trace" | sed -n 's/.* length \([0-9]*\).*/\1/p' |
            awk '{print $1 - 12}') | awk '{s += $1} END {print s + 0}')
    again=$((received - (size - held)))
    rm -f "$work/trace"
    resent_total=$((resent_total + received))
    cmp -s "$work/local/big.bin" "$work/new.bin" && identical=$((identical + 1))
    echo "  round $round (unplug after $at bytes): partial held $held, next run received $received file bytes, $again of them again"
    if ((again > max_again)); then
        max_again=$again
    fi
done
stop_device
echo "  byte-identical next runs: $identical of $rounds; most bytes received again in one run: $max_again (a chunk is 262124)"

echo "3. a 3-level tree of 500 files both ways"
tree=$work/local/tree
for a in $(seq 5); do
    for b in $(seq 10); do
        mkdir -p "$tree/a$a/b$b"
        for c in $(seq 10); do
            head -c $((RANDOM % 8192 + 1)) /dev/urandom > "$tree/a$a/b$b/f$c.bin"
        done
    done
    mkdir -p "$tree/a$a/empty"
done
start_device
start=$(date +%s.%N)
"$bin/kivo" put -r "$tree" '\My Flash Disk\' > /dev/null
mid=$(date +%s.%N)
mkdir -p "$work/back"
"$bin/kivo" get -r '\My Flash Disk\tree' "$work/back" > /dev/null
end=$(date +%s.%N)
diff -r "$tree" "$flash/tree" > /dev/null && up=identical || up=DIFFERENT
diff -r "$tree" "$work/back/tree" > /dev/null && down=identical || down=DIFFERENT
echo "  to the device: $up in $(echo "$mid - $start" | bc) s; back to the PC: $down in $(echo "$end - $mid" | bc) s"
KIVO_TRACE=$work/trace-up "$bin/kivo" put -r --skip-existing "$tree" '\My Flash Disk\' 2>&1 | tail -1
KIVO_TRACE=$work/trace-down "$bin/kivo" get -r --skip-existing '\My Flash Disk\tree' "$work/back" 2>&1 | tail -1
echo "  with --skip-existing: upload chunks sent $(grep -c ' send type 17 ' "$work/trace-up" || true)," \
    "download chunks received $(grep -c ' recv type 19 ' "$work/trace-down" || true)"
