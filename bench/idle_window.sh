#!/usr/bin/env bash
# What the connected, idle program costs on a desktop: a virtual screen with a window
# manager and a tray, kivo-device, and kivotransfer connected to it. Measures the
# whole process with scripts/idle-cost.sh first with the window shown, then hidden
# in the tray.
#
# idle_window.sh BINARY_DIR [SECONDS]   (SECONDS per measurement, 60 by default)
set -euo pipefail
bin=$(cd "$1" && pwd)
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)

for tool in Xvfb openbox trayer xdotool xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed; scripts/setup.sh installs the desktop tools" >&2
        exit 1
    fi
done

work=$(mktemp -d)
pids=()
cleanup() {
    for ((at = ${#pids[@]} - 1; at >= 0; --at)); do
        kill "${pids[at]}" 2>/dev/null || true
        wait "${pids[at]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
    local what=$1
    shift
    for ((try = 0; try < 300; ++try)); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    echo "timed out waiting for $what" >&2
    exit 1
}
shown_window() { xdotool search --onlyvisible --name '^Kivo Transfer$' 2>/dev/null | head -n 1; }
window_shown() { [[ -n "$(shown_window)" ]]; }
window_hidden() { [[ -z "$(shown_window)" ]]; }
tray_running() { xwininfo -root -tree | grep '("panel" "trayer")' >/dev/null; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null; }
device_open() { ls -l /proc/"$program"/fd 2>/dev/null | grep -q "$device_pty"; }

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for "the X server" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "the window manager" wm_running
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
    --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for "the system tray" tray_running

export KIVO_DEVICE_DIR=$work/device
mkdir -m 0700 "$KIVO_DEVICE_DIR"
"$bin/kivo-device" >"$work/device.log" 2>&1 &
pids+=($!)
wait_for "kivo-device" bash -c "ls '$KIVO_DEVICE_DIR' | grep -q ."
device_pty=$(readlink -f "$KIVO_DEVICE_DIR"/*)

"$bin/kivotransfer" >"$work/program.log" 2>&1 &
program=$!
pids+=("$program")
wait_for "the main window" window_shown
wait_for "the connection" device_open
# Let start-up settle before counting: the first ticks list the device, and the
# worker threads Qt started for the first paints end after 30 idle seconds.
sleep 35

echo "window shown, connected, idle:"
"$root/scripts/idle-cost.sh" "$program" "$seconds"

xdotool key --window "$(shown_window)" --clearmodifiers alt+F4 2>/dev/null ||
    xdotool windowunmap "$(shown_window)"
wait_for "the window to hide" window_hidden
sleep 5
echo "window hidden in the tray, connected, idle:"
"$root/scripts/idle-cost.sh" "$program" "$seconds"
