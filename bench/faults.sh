#!/usr/bin/env bash
# The fault matrix: for each fault kind of kivo-device, COUNT transfers each way of
# a multi-chunk and of a one-chunk file with kivo, counted as byte-identical,
# failed with a clear error, hung (still running 45 s after it should have given
# up), crashed, and completed-but-different, and how many completed transfers the
# client verified end to end because it saw a link reset; also stray partial files,
# changed sources or old targets, and the simulator's peak memory. Every run copies
# fresh random content and, where kivo-device takes --fault-seed, starts its fault
# counters at a new offset, so that runs hit different bytes; the seeds of runs that
# ended different are listed to replay them. The "escape" row lets corruptions through
# the packet checksum now and then; the "verify" row is the --verify read-back on an
# occasionally noisy link. Not part of the CI run: a full matrix takes the better
# part of an hour.
#   bench/faults.sh [BUILD_DIR] (COUNT=30 by default, from the environment; FAULTS, a
#   list of kinds such as "escape verify", runs only those rows)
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
declare -A sizes=([multi]=3000000 [one]=200000)
old_target="an older copy that must survive a failed download"

# kind|kivo-device options|kivo options
faults=(
    "corrupt|--corrupt-every 100003|"
    "escape|--corrupt-every 100000|"
    "drop|--drop-every 100003|"
    "stall|--stall-after 1000000 --stall-seconds 7|"
    "unplug|--unplug-after 1500000|"
    "refuse|--refuse-chunks 9|"
    "verify|--corrupt-every 1000003|--verify"
)
seeded=false
"$device" --help | grep -q -- --fault-seed && seeded=true
peak_kib=0
stray=0
changed=0
different_runs=()

# Runs one transfer of fresh content against a fresh device; sets `outcome`, and
# `verified` when the client verified the copy because of a link reset.
run_one() { # fault-options kivo-options direction file
    local options=$1 kivo_options=$2 direction=$3 file=$4 name seed=none
    name=$(basename "$file")
    head -c "${sizes[$(basename "$file" .bin)]}" /dev/urandom >"$file"
    if $seeded; then
        seed=$((RANDOM * 32768 + RANDOM))
        options="$options --fault-seed $seed"
    fi
    local served=$work/served
    rm -rf "$served" "$KIVO_DEVICE_DIR"/* "$work/trace.log"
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
        KIVO_TRACE=$work/trace.log timeout 75 "$kivo" get $kivo_options \
            "\\My Flash Disk\\$name" "$target" >"$work/kivo.log" 2>&1
    else
        KIVO_TRACE=$work/trace.log timeout 75 "$kivo" put $kivo_options "$file" \
            "\\My Flash Disk\\$name" >"$work/kivo.log" 2>&1
    fi
    status=$?
    verified=0
    grep -q "verified after a link reset" "$work/trace.log" 2>/dev/null && verified=1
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
        different_runs+=("$options $direction $name")
    fi
}

printf '%-8s %-4s %-6s %9s %7s %5s %7s %9s %7s %9s\n' fault way file identical failed hung \
    crashed different unclear verified
for fault in "${faults[@]}"; do
    IFS='|' read -r kind options kivo_options <<<"$fault"
    if [ -n "${FAULTS:-}" ] && [[ " $FAULTS " != *" $kind "* ]]; then
        continue
    fi
    for direction in get put; do
        for file in "$work/multi.bin" "$work/one.bin"; do
            declare -A tally=([identical]=0 [failed]=0 [hung]=0 [crashed]=0 [different]=0 [unclear]=0)
            verified_runs=0
            for _ in $(seq "$count"); do
                run_one "$options" "$kivo_options" "$direction" "$file"
                tally[$outcome]=$((tally[$outcome] + 1))
                verified_runs=$((verified_runs + verified))
            done
            printf '%-8s %-4s %-6s %9d %7d %5d %7d %9d %7d %9d\n' "$kind" "$direction" \
                "$(basename "$file" .bin)" "${tally[identical]}" "${tally[failed]}" \
                "${tally[hung]}" "${tally[crashed]}" "${tally[different]}" "${tally[unclear]}" \
                "$verified_runs"
        done
    done
done
for run in "${different_runs[@]}"; do
    echo "completed but different: $run"
done
echo "stray partial files: $stray; sources or old targets changed: $changed;" \
    "simulator peak memory: $((peak_kib / 1024)) MiB"
