#!/usr/bin/env bash
# Throughput through kivo mount beside kivo get and kivo put, in the same run:
# one file read with cat from the mount against kivo get, and written with cp
# into the mount against kivo put, in interleaved rounds whose order rotates.
# Prints each round, the medians and the ratios (mount / kivo; the target is at
# least 0.80 each way). Then, while one more cat and one more cp run through the
# mount, folders never listed before are listed one after another: the median
# and the longest wait of those listings.
# Usage: bench/mount/mount_bench.sh BUILD-DIR [--usb2] [--mib N] [--rounds N]
set -euo pipefail
bin=$(cd "$1/bin" && pwd)
shift
device_options=()
mib=256
rounds=5
while (($#)); do
    case $1 in
    --usb2) device_options+=(--usb2) ;;
    --mib) mib=$2 && shift ;;
    --rounds) rounds=$2 && shift ;;
    *) echo "mount_bench: unknown option $1" >&2 && exit 2 ;;
    esac
    shift
done
if [[ ! -e /dev/fuse ]] || ! command -v fusermount3 > /dev/null; then
    echo "mount_bench: skipped: FUSE is not usable here (/dev/fuse, fusermount3)"
    exit 0
fi

work=$(mktemp -d /tmp/kivo-mount-bench-XXXXXX)
export KIVO_DEVICE_DIR=$work/devices
mkdir -p "$KIVO_DEVICE_DIR" "$work/device/My Flash Disk" "$work/local" "$work/mnt"
flash=$work/device/My\ Flash\ Disk
device_pid=
cleanup() {
    mountpoint -q "$work/mnt" && fusermount3 -u "$work/mnt"
    [[ -n $device_pid ]] && kill "$device_pid" && wait "$device_pid" || true
    rm -rf "$work"
}
trap cleanup EXIT

head -c $((mib * 1024 * 1024)) /dev/urandom > "$flash/source.bin"
folders=1000
mkdir -p "$flash/listing" && (cd "$flash/listing" && mkdir $(seq $folders))
for ((folder = 1; folder <= folders; folder++)); do
    : > "$flash/listing/$folder/inside"
done
cp "$flash/source.bin" "$work/local/source.bin"
"$bin/kivo-device" "${device_options[@]}" "$work/device" > "$work/device.log" &
device_pid=$!
until grep -q "registered as" "$work/device.log"; do sleep 0.05; done

now() { date +%s.%N; }
# Seconds of one command, which must succeed.
timed() {
    local start
    start=$(now)
    "$@" > /dev/null 2> "$work/messages"
    echo "$(now) - $start" | bc
}
check_same() {
    cmp -s "$1" "$2" || { echo "mount_bench: $1 differs from $2" >&2 && exit 1; }
}

# kivo and the mount take the device in turn: the mount holds it while mounted.
through_kivo() {
    rm -f "$work/local/got.bin" "$flash/put.bin"
    get=$(timed "$bin/kivo" get '\My Flash Disk\source.bin' "$work/local/got.bin")
    put=$(timed "$bin/kivo" put "$work/local/source.bin" '\My Flash Disk\put.bin')
    check_same "$work/local/got.bin" "$flash/source.bin"
    check_same "$flash/put.bin" "$work/local/source.bin"
}
through_mount() {
    rm -f "$work/local/cat.bin" "$flash/cp.bin"
    "$bin/kivo" mount "$work/mnt"
    cat_s=$(timed sh -c "cat '$work/mnt/My Flash Disk/source.bin' > '$work/local/cat.bin'")
    cp_s=$(timed cp "$work/local/source.bin" "$work/mnt/My Flash Disk/cp.bin")
    fusermount3 -u "$work/mnt"
    check_same "$work/local/cat.bin" "$flash/source.bin"
    check_same "$flash/cp.bin" "$work/local/source.bin"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rate() { echo "scale=1; $mib / $1" | bc; }

echo "mount_bench: ${mib} MiB, $rounds rounds, kivo-device ${device_options[*]:-(no link emulation)}"
echo "Load before: $(uptime)"
printf '%-6s %12s %12s %12s %12s\n' round "get MiB/s" "cat MiB/s" "put MiB/s" "cp MiB/s"
gets=() cats=() puts=() cps=()
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then
        through_kivo
        through_mount
    else
        through_mount
        through_kivo
    fi
    gets+=("$get") cats+=("$cat_s") puts+=("$put") cps+=("$cp_s")
    printf '%-6s %12s %12s %12s %12s\n' "$round" "$(rate "$get")" "$(rate "$cat_s")" \
        "$(rate "$put")" "$(rate "$cp_s")"
done
get_m=$(printf '%s\n' "${gets[@]}" | median)
cat_m=$(printf '%s\n' "${cats[@]}" | median)
put_m=$(printf '%s\n' "${puts[@]}" | median)
cp_m=$(printf '%s\n' "${cps[@]}" | median)
printf '%-6s %12s %12s %12s %12s\n' median "$(rate "$get_m")" "$(rate "$cat_m")" \
    "$(rate "$put_m")" "$(rate "$cp_m")"
echo "read:  cat through the mount / kivo get = $(echo "scale=2; $get_m / $cat_m" | bc)"
echo "write: cp into the mount / kivo put     = $(echo "scale=2; $put_m / $cp_m" | bc)"

# Milliseconds of each listing while process $1 runs, one a line in $2.
listed=0
time_listings() {
    local start
    while kill -0 "$1" 2> /dev/null && ((listed < folders)); do
        listed=$((listed + 1))
        start=$(now)
        ls "$work/mnt/My Flash Disk/listing/$listed" > /dev/null
        echo "($(now) - $start) * 1000" | bc >> "$2"
        sleep 0.1
    done
}
listing_figures() {
    local waits=$work/listings-$1
    : > "$waits"
    "$bin/kivo" mount "$work/mnt"
    "${@:2}" > /dev/null &
    time_listings $! "$waits"
    wait $!
    fusermount3 -u "$work/mnt"
    printf 'listing while %-7s %6d %12.0f %12.0f\n' "$1" "$(wc -l < "$waits")" \
        "$(median < "$waits")" "$(sort -g "$waits" | tail -n 1)"
}
printf '%-21s %6s %12s %12s\n' "" listings "median ms" "max ms"
rm -f "$work/local/cat.bin" "$flash/cp.bin"
listing_figures reading sh -c "cat '$work/mnt/My Flash Disk/source.bin' > '$work/local/cat.bin'"
listing_figures writing cp "$work/local/source.bin" "$work/mnt/My Flash Disk/cp.bin"
check_same "$work/local/cat.bin" "$flash/source.bin"
check_same "$flash/cp.bin" "$work/local/source.bin"
echo "Load after: $(uptime)"
