#!/usr/bin/env bash
# The fault matrix: for each fault kind of kivo-device, COUNT transfers each way of
# a multi-chunk and of a one-chunk file with kivo, counted as byte-identical,
# failed with a clear error, hung (still running 45 s after it should have given
# up), crashed, and completed-but-different; also stray partial files, changed
# sources or old targets, and the simulator's peak memory. Not part of the CI run:
# a full matrix takes the better part of an hour.
#   bench/faults.sh [BUILD_DIR] (COUNT=30 by default, from the environment)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/faults}
count=${COUNT:-30}
"$root/scripts/setup.sh" >/dev/null
if [ ! -x "$dir/bin/kivo" ] || [ ! -x "$dir/bin/kivo-device" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF \
        -DKIVO_GUI=OFF -DKIVO_BENCH=OFF >/dev/null
    cmake --build "$dir" --target kivo kivo-device >/dev/null
fi
kivo=$dir/bin/kivo
device=$dir/bin/kivo-device

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KIVO_DEVICE_DIR=$work/devices/
mkdir -p "$KIVO_DEVICE_DIR" "$work/local"
head -c 3000000 /dev/urandom >"$work/multi.bin"
head -c 200000 /dev/urandom >"$work/one.bin"
old_target="an older copy that must survive a failed download"

faults=(
    "corrupt --corrupt-every 100003"
    "drop --drop-every 100003"
    "stall --stall-after 1000000 --stall-seconds 7"
    "unplug --unplug-after 1500000"
    "refuse --refuse-chunks 9"
)
peak_kib=0
stray=0
changed=0

# Runs one transfer against a fresh device; sets `outcome`.
run_one() { # fault-options direction file
    local options=$1 direction=$2 file=$3 name
    name=$(basename "$file")
    local served=$work/served
    rm -rf "$served" "$KIVO_DEVICE_DIR"/*
    mkdir -p "$served/My Flash Disk" "$served/Storage Card"
    [ "$direction" = get ] && cp "$file" "$served/My Flash Disk/$name"
    "$device" $options "$served" >"$work/device.log" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
        grep -q "registered as" "$work/device.log" && break
        sleep 0.05
    done
    local target=$work/local/$name status
    printf '%s' "$old_target" >"$target"
    local before
    before=$(sha256sum <"$file")
    if [ "$direction" = get ]; then
        timeout 75 "$kivo" get "\\My Flash Disk\\$name" "$target" >"$work/kivo.log" 2>&1
    else
        timeout 75 "$kivo" put "$file" "\\My Flash Disk\\$name" >"$work/kivo.log" 2>&1
    fi
    status=$?
    local hwm
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${hwm:-0}" -gt "$peak_kib" ] && peak_kib=$hwm
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ "$(sha256sum <"$file")" = "$before" ] || changed=$((changed + 1))
    if ls "$work/local" | grep -q '\.kivo-'; then
        stray=$((stray + 1))
        rm -f "$work/local"/*.kivo-*
    fi
    local result
    if [ "$direction" = get ]; then result=$target; else result="$served/My Flash Disk/$name"; fi
    if [ $status -eq 124 ]; then
        outcome=hung
    elif [ $status -gt 128 ] || grep -q "Sanitizer" "$work/kivo.log"; then
        outcome=crashed
    elif [ $status -ne 0 ]; then
        # A failed download leaves the old target as it was.
        if [ "$direction" = get ] && [ "$(cat "$target")" != "$old_target" ]; then
            changed=$((changed + 1))
        fi
        grep -q "^kivo" "$work/kivo.log" && outcome=failed || outcome=unclear
    elif cmp -s "$file" "$result"; then
        outcome=identical
    else
        outcome=different
    fi
}

printf '%-8s %-4s %-6s %9s %7s %5s %7s %9s %7s\n' fault way file identical failed hung crashed different unclear
for fault in "${faults[@]}"; do
    kind=${fault%% *}
    options=${fault#* }
    for direction in get put; do
        for file in "$work/multi.bin" "$work/one.bin"; do
            declare -A tally=([identical]=0 [failed]=0 [hung]=0 [crashed]=0 [different]=0 [unclear]=0)
            for _ in $(seq "$count"); do
                run_one "$options" "$direction" "$file"
                tally[$outcome]=$((tally[$outcome] + 1))
            done
            printf '%-8s %-4s %-6s %9d %7d %5d %7d %9d %7d\n' "$kind" "$direction" \
                "$(basename "$file" .bin)" "${tally[identical]}" "${tally[failed]}" \
                "${tally[hung]}" "${tally[crashed]}" "${tally[different]}" "${tally[unclear]}"
        done
    done
done
echo "stray partial files: $stray; sources or old targets changed: $changed;" \
    "simulator peak memory: $((peak_kib / 1024)) MiB"
