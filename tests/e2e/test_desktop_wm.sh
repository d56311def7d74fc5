#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The window under real window managers (jwm, openbox, xfwm4), each with
# trayer as the tray: the hot key hides and shows it and the shown window has
# the keyboard focus; a minimise request hides it to the tray; the outer
# bounds in the settings file are where the frame is on the screen, are
# written back unchanged when the user did nothing, and after a resize and
# move come back the same over three restarts (no creeping by the frame).
#
# usage: bash test_desktop_wm.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
e2e_init "$@"

settings() {
    ini_write "$APP_DIR/quillet.ini" \
        '[Window]' "Height=$4" "Width=$3" "Top=$2" "Left=$1" 'RunTasktray=0' '' \
        '[HotKey]' 'Used=1' 'fsModifiers=3' 'vk=84' ''
}

# focus_is_app: the keyboard focus is in the program's main window.
focus_is_app() {
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [[ "$focus" == "$APP_WIN" ]] || xwininfo -children -id "$focus" 2>/dev/null | grep -q "Parent window id: $(printf '0x%x' "$APP_WIN")"
}

# shown_and_framed: window viewable and the frame back on the screen.
shown_and_framed() { win_shown "$APP_WIN" && outer_geometry "$APP_WIN" >/dev/null; }

# start_and_settle LABEL: starts the program, waits for its framed window.
start_and_settle() {
    app_start
    require "$1: window appears" app_wait_window 15
    require "$1: program is idle" win_sync "$APP_WIN"
    # The frame may settle a moment after the map.
    local last="" now i
    for i in 1 2 3 4 5 6 7 8 9 10; do
        now=$(outer_geometry "$APP_WIN")
        [[ "$now" == "$last" ]] && break
        last=$now
        nap 0.2
    done
    OUTER=$now
}

close_app() {
    require "$1: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    app_wait_exit 10 || die "$1: program ends" "still running"
}

one_wm() {
    local wm=$1
    log "=== $wm"
    app_install
    settings 250 150 500 400
    start_and_settle "$wm"
    screenshot "wm-$wm"
    check_eq "$wm: frame on the screen where the file says" "250 150 500 400" "$OUTER"

    # Hot key, focus after show.
    require "$wm: press ctrl+alt+t" bounded 10 xdotool key ctrl+alt+t
    check "$wm: hot key hides the window" wait_until 5 win_withdrawn "$APP_WIN"
    require "$wm: press ctrl+alt+t again" bounded 10 xdotool key ctrl+alt+t
    check "$wm: hot key shows the window" wait_until 5 win_shown "$APP_WIN"
    check "$wm: the shown window has the keyboard focus" wait_until 5 focus_is_app

    # Minimise to the tray, back through the icon.
    require "$wm: minimise request" bounded 10 xdotool windowminimize "$APP_WIN"
    check "$wm: minimising hides to the tray (withdrawn, not iconic)" wait_until 5 win_withdrawn "$APP_WIN"
    require "$wm: icon in trayer" tray_find_icon 15
    require "$wm: left press on the icon" tray_press 1
    check "$wm: the icon brings the window back" wait_until 5 shown_and_framed
    nap 0.3
    check_eq "$wm: back at the same place and size" "250 150 500 400" "$(outer_geometry "$APP_WIN")"
    close_app "$wm, untouched"
    check_eq "$wm: untouched window writes back what it read" "250 150 500 400" "$(ini_window "$APP_DIR/quillet.ini")"

    # The user resizes and moves it: the frame's new bounds are stored.
    start_and_settle "$wm, to resize"
    require "$wm: resize the client to 600x450" bounded 10 xdotool windowsize --sync "$APP_WIN" 600 450
    require "$wm: move it" bounded 10 xdotool windowmove --sync "$APP_WIN" 300 200
    require "$wm: program is idle" win_sync "$APP_WIN"
    nap 0.5
    local moved
    moved=$(outer_geometry "$APP_WIN")
    close_app "$wm, resized"
    check_eq "$wm: the file holds the frame's bounds after a resize" "$moved" "$(ini_window "$APP_DIR/quillet.ini")"
    local round
    for round in 1 2 3; do
        start_and_settle "$wm, restart $round"
        check_eq "$wm, restart $round: frame where the file says" "$moved" "$OUTER"
        close_app "$wm, restart $round"
        check_eq "$wm, restart $round: no creep in the file" "$moved" "$(ini_window "$APP_DIR/quillet.ini")"
    done
}

x_start
tray_start

one_wm_with() {
    local wm=$1
    if ! have "$wm"; then
        log "SKIP $wm: not installed (scripts/install-deps)"
        return
    fi
    case $wm in
        jwm) wm_start ;;
        openbox) openbox_start ;;
        # The program stays off xfwm4's session bus: trayer is its XEmbed tray.
        xfwm4) xfce_bus_start && xfwm4_start && export DBUS_SESSION_BUS_ADDRESS=disabled: ;;
    esac
    one_wm "$wm"
    stop_pid "$WM_PID"
    bus_stop
    export DBUS_SESSION_BUS_ADDRESS=disabled:
    wait_until 5 wm_gone
}

wm_gone() { ! [[ "$(xtool owner WM_S0 2>/dev/null)" =~ ^0x[1-9a-f] ]]; }

for wm in ${QUILLET_E2E_WMS:-jwm openbox xfwm4}; do
    one_wm_with "$wm"
done
e2e_finish
