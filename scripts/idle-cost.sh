#!/usr/bin/env bash
# What a running process costs while it idles: idle-cost.sh PID [SECONDS]
# Counts the voluntary context switches of all its threads (each one a wake-up
# from sleep) and their CPU time (from schedstat) over SECONDS (default 30), and
# prints them per thread and in total.
set -euo pipefail
pid=$1
seconds=${2:-30}

switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "$1/status"; }
cpu_ns() { awk '{print $1}' "$1/schedstat"; }

declare -A switches_before cpu_before
for task in /proc/"$pid"/task/*; do
    switches_before[${task##*/}]=$(switches "$task")
    cpu_before[${task##*/}]=$(cpu_ns "$task")
done
sleep "$seconds"

total_switches=0
total_ns=0
for task in /proc/"$pid"/task/*; do
    id=${task##*/}
    woke=$(($(switches "$task") - ${switches_before[$id]:-0}))
    ns=$(($(cpu_ns "$task") - ${cpu_before[$id]:-0}))
    total_switches=$((total_switches + woke))
    total_ns=$((total_ns + ns))
    printf '  %-16s %6d wake-ups %10.3f ms CPU\n' "$(cat "$task/comm")" "$woke" \
        "$(echo "$ns / 1000000" | bc -l)"
done
printf 'total over %s s: %.2f wake-ups/s, %.4f %% of one core\n' "$seconds" \
    "$(echo "$total_switches / $seconds" | bc -l)" \
    "$(echo "100 * $total_ns / ($seconds * 1000000000)" | bc -l)"
