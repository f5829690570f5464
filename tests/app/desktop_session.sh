# shellcheck shell=bash
# A virtual X desktop with a window manager and a system tray, for scripts that
# run the program the way a user sees it. Sourced, not run:
#
#   source tests/app/desktop_session.sh
#   desktop_missing_tool socat && ...   # names the first tool that is not installed
#   start_desktop                       # sets DISPLAY, XDG_RUNTIME_DIR, HOME, tray
#
# It keeps a scratch folder in $work and the ids of the processes started in
# pids; whatever was started is stopped, last first, and $work removed at exit.
# wait_for calls give_up with what it waited for when it times out; a sourcing
# script may define its own give_up after sourcing this file.

# Prints the first of the desktop tools (and of the extra tools named) that is not
# installed; fails when all are there.
desktop_missing_tool() {
    local tool
    for tool in Xvfb openbox trayer xdotool xprop xwininfo "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool"
            return 0
        fi
    done
    return 1
}

work=$(mktemp -d)
pids=()
stop_desktop() {
    for ((at = ${#pids[@]} - 1; at >= 0; --at)); do
        kill "${pids[at]}" 2>/dev/null || true
        wait "${pids[at]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop_desktop EXIT

give_up() {
    echo "timed out waiting for $1" >&2
    exit 1
}

# Waits up to 30 seconds for a command to succeed.
wait_for() {
    local what=$1
    shift
    for ((try = 0; try < 300; ++try)); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    give_up "$what"
}

# The program's main window id, when it is shown.
shown_window() {
    xdotool search --onlyvisible --name '^Kivo Transfer$' 2>/dev/null | head -n 1
}
window_shown() { [[ -n "$(shown_window)" ]]; }
window_hidden() { [[ -z "$(shown_window)" ]]; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null; }
tray_running() { xwininfo -root -tree | grep '("panel" "trayer")' >/dev/null; }

# The X server, the window manager and the tray at the bottom right (its process
# id in tray), with a private runtime folder and home in $work.
start_desktop() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    wait_for "the X server" test -s "$work/display"
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    export XDG_RUNTIME_DIR=$work/runtime HOME=$work LANG=C.UTF-8 LC_ALL=C.UTF-8
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS

    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_for "the window manager" wm_running
    trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
        --transparent false >"$work/trayer.log" 2>&1 &
    tray=$!
    pids+=("$tray")
    wait_for "the system tray" tray_running
}
