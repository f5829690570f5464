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

# shellcheck source=tests/app/desktop_session.sh
source "$root/tests/app/desktop_session.sh"
# shellcheck disable=SC2119 # no tools beyond the desktop's
if missing=$(desktop_missing_tool); then
    echo "$missing is not installed; scripts/setup.sh installs the desktop tools" >&2
    exit 1
fi
device_open() { ls -l /proc/"$program"/fd 2>/dev/null | grep -q "$device_pty"; }

start_desktop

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
