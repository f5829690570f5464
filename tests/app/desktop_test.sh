#!/usr/bin/env bash
# The program on a real X desktop: a virtual screen with a window manager and a
# system tray, the program talking to kivo-device through a relay that records
# every byte the program sends. A user's clicks and keys come from xdotool.
#
# desktop_test.sh BINARY_DIR
# Exits 77 (skipped) when the desktop tools are missing. With KIVO_SCREENSHOT_DIR
# set, pictures of the screen at each step are kept there.
set -euo pipefail
bin=$1
guid='{25DBCE51-6C8F-4A72-8A6D-B54C2B4FC835}'

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/app/desktop_session.sh
source "$here/desktop_session.sh"
if missing=$(desktop_missing_tool socat); then
    echo "SKIPPED: $missing is not installed; scripts/setup.sh installs the desktop test tools"
    exit 77
fi

fail() {
    echo "FAIL: $*"
    shot failure
    exit 1
}
give_up() { fail "timed out waiting for $1"; }

shot() {
    [[ -n "${KIVO_SCREENSHOT_DIR:-}" ]] || return 0
    mkdir -p "$KIVO_SCREENSHOT_DIR"
    xwd -root -silent >"$KIVO_SCREENSHOT_DIR/desktop-$1.xwd" 2>/dev/null || true
}

alive() { kill -0 "$1" 2>/dev/null; }
ended() { ! alive "$1"; }

# The centre of the tray icon: the program's small window that the tray embedded.
tray_icon_centre() {
    xwininfo -root -tree | awk '
        /\("kivotransfer" "kivotransfer"\)/ {
            split($(NF - 1), size, /[x+]/); split($NF, place, /\+/)
            if (size[1] <= 64 && size[2] <= 64 && !found) {
                found = 1; print place[2] + int(size[1] / 2), place[3] + int(size[2] / 2)
            }
        }'
}
tray_icon_there() { [[ -n "$(tray_icon_centre)" ]]; }

click_tray() {
    local centre
    centre=$(tray_icon_centre)
    # shellcheck disable=SC2086
    xdotool mousemove $centre
    xdotool click "$@"
}

# The window's place on the screen: "x y width height".
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}

# The close box at the right end of the window manager's title bar.
click_close_box() {
    local x y w right top
    read -r x y w _ < <(geometry "$1")
    read -r _ right top _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    xdotool mousemove $((x + w + right - 10)) $((y - top / 2)) click 1
}

# --- the desktop -----------------------------------------------------------
start_desktop

# --- the device and the relay that records what the program sends -----------
mkdir -m 0700 "$work/device" "$work/relay" "$work/folder"
mkdir "$work/folder/My Flash Disk" "$work/folder/Storage Card"
# Slow enough that a copy lasts while the window is hidden.
KIVO_DEVICE_DIR=$work/device "$bin/kivo-device" --speed 2000000 "$work/folder" \
    >"$work/device.log" 2>&1 &
pids+=($!)
wait_for "kivo-device" bash -c "ls '$work/device' | grep -q ."
device_pty=$(readlink -f "$work/device"/*)
socat -x PTY,link="$work/relay/$guid-relay",raw,echo=0 "$device_pty",raw,echo=0 \
    2>"$work/traffic" &
pids+=($!)
wait_for "the relay" test -L "$work/relay/$guid-relay"

# --- the program ---------------------------------------------------------------
export KIVO_DEVICE_DIR=$work/relay
# The program's settings: the PC pane opens a folder with one file to copy.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$work/pc" "$XDG_CONFIG_HOME/Kivo"
head -c 3000000 /dev/urandom >"$work/pc/big.bin"
printf '[PcFolders]\nMP3=%s/pc/\n' "$work" >"$XDG_CONFIG_HOME/Kivo/KivoTransfer.conf"
# Starts the program and waits for its window and tray icon: sets program and win.
start_program() {
    "$bin/kivotransfer" >>"$work/program.log" 2>&1 &
    program=$!
    pids+=("$program")
    wait_for "the main window" window_shown
    wait_for "the tray icon" tray_icon_there
    win=$(shown_window)
}
start_program
shot started

echo "check: the window is not modal, can be maximised, and is centred at the skin's size"
state=$(xprop -id "$win" _NET_WM_STATE _NET_WM_ALLOWED_ACTIONS)
[[ "$state" != *_NET_WM_STATE_MODAL* ]] || fail "the window is marked modal: $state"
[[ "$state" == *_NET_WM_ACTION_MAXIMIZE_HORZ* ]] || fail "the window cannot be maximised: $state"
read -r x y w h < <(geometry "$win")
((w == 675 && h == 485)) || fail "the window starts at ${w}x$h"
((x + w / 2 >= 637 && x + w / 2 <= 643)) || fail "the window's centre is at x $((x + w / 2))"
# The tray's strut may take a little from the bottom of the screen.
((y + h / 2 >= 380 && y + h / 2 <= 400)) || fail "the window's centre is at y $((y + h / 2))"

echo "check: a double click on the title bar maximises the window and restores it"
# The window manager's title bar lies above the window's client area.
click_title_bar() {
    local x y w top
    read -r x y w _ < <(geometry "$1")
    read -r _ _ top _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    xdotool mousemove $((x + w / 2)) $((y - top / 2)) click --repeat 2 --delay 80 1
}
wide() { read -r _ _ w _ < <(geometry "$win") && ((w > 1200)); }
skin_size() { read -r _ _ w h < <(geometry "$win") && ((w == 675 && h == 485)); }
click_title_bar "$win"
wait_for "the window to be maximised" wide
shot maximised
click_title_bar "$win"
wait_for "the window to be restored" skin_size

echo "check: a copy that succeeds while the window is hidden says so in the tray"
# The PC pane shows the kept folder: ".." and big.bin. Once the device has been
# listed and its free space is known (a poll's time): a click on the first row,
# Down to the file, ">>", and the close box at once.
sleep 6
xdotool mousemove --window "$win" 150 250 click 1
xdotool key Down
xdotool mousemove --window "$win" 326 234 click 1
click_close_box "$win"
wait_for "the window to hide" window_hidden
windows_hidden=$(xdotool search --onlyvisible --classname kivotransfer | wc -l)
copied="$work/folder/My Flash Disk/MP3/big.bin"
copy_done() { [[ -f "$copied" ]] && (($(stat -c %s "$copied") == 3000000)); }
wait_for "the copy to end" copy_done
cmp -s "$copied" "$work/pc/big.bin" || fail "the copied file differs"
notified() {
    (($(xdotool search --onlyvisible --classname kivotransfer | wc -l) > windows_hidden))
}
wait_for "the tray's message" notified
shot notified
window_hidden || fail "the message showed the window"
click_tray --repeat 2 --delay 100 1
wait_for "the window to come back" window_shown

echo "check: the close box hides the window and the program keeps running"
click_close_box "$win"
wait_for "the window to hide" window_hidden
sleep 1
alive "$program" || fail "the program ended on the close box"
window_hidden || fail "the window came back by itself"
shot closed

echo "check: a double click on the tray icon shows the window again"
click_tray --repeat 2 --delay 100 1
wait_for "the window to come back" window_shown
shot restored

echo "check: a single click on the tray icon shows it too"
click_close_box "$(shown_window)"
wait_for "the window to hide" window_hidden
click_tray 1
wait_for "the window to come back" window_shown

echo "check: a second start shows the hidden window and ends"
click_close_box "$(shown_window)"
wait_for "the window to hide" window_hidden
timeout 30 "$bin/kivotransfer" >"$work/second.log" 2>&1 || fail "the second instance failed"
wait_for "the window to come back" window_shown
alive "$program" || fail "the first instance ended"

echo "check: the tray menu opens and its Exit ends the program with a disconnect"
menus_before=$(xdotool search --onlyvisible --classname kivotransfer | wc -l)
click_tray 3
wait_for "the tray menu" bash -c \
    "(( \$(xdotool search --onlyvisible --classname kivotransfer | wc -l) > $menus_before ))"
shot tray-menu
# The menu's last item is Exit; the keys reach the menu that holds the keyboard.
xdotool key Up Return
wait_for "the program to end" ended "$program"
wait "$program" || fail "the program ended with status $?"
# The disconnect request: sync word, header size, length 12, flags 0, type 1.
grep -q '5e 34 14 00 0c 00 00 00 00 01' "$work/traffic" ||
    fail "no disconnect request reached the device"
echo "check: a tray that goes away while the window is hidden leaves it minimised"
start_program
click_close_box "$win"
wait_for "the window to hide" window_hidden
kill "$tray"
iconic() { xprop -id "$win" WM_STATE 2>/dev/null | grep 'window state: Iconic' >/dev/null; }
wait_for "the window to be minimised" iconic
shot tray-gone
echo "PASS"
