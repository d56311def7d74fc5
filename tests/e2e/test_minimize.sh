#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Under a window manager (jwm) minimising the window hides it to the tray
# instead: the window is withdrawn, not iconified, and a left press on the
# tray icon brings it back. Both a minimise request (as a task bar sends it)
# and the minimise button of the title bar are tried.
#
# usage: bash test_minimize.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start
wm_start

# frame_of WINDOW: prints the child of the root that holds WINDOW (its frame).
frame_of() {
    local win=$1 parent root
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    while parent=$(xwininfo -children -id "$win" | awk '/Parent window id:/ { print $4 }') &&
        [[ -n "$parent" && "$parent" != "$root" ]]; do
        win=$parent
    done
    printf '%s\n' "$win"
}

# minimise_button WINDOW: clicks the minimise button of WINDOW's title bar.
# jwm's default theme puts close, maximise and minimise at the right end of
# the title bar, about 24 px apart; the minimise button's middle lies 67 px
# left of the frame's right edge and 11 px below its top.
minimise_button() {
    local x y w _
    read -r x y w _ < <(win_geometry "$(frame_of "$1")")
    bounded 10 xdotool mousemove $((x + w - 67)) $((y + 11)) click 1
}

# window_state WINDOW: the state the window manager keeps in WM_STATE.
window_state() {
    xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ { print $3 }'
}

# wm_normal WINDOW: the window manager keeps WINDOW in the normal state.
wm_normal() {
    [[ "$(window_state "$1")" == Normal ]]
}

app_install
app_start
require "window appears" app_wait_window 15
require "icon embedded in trayer's panel" tray_wait_icon 15
require "window manager has framed the window" wait_until 5 wm_normal "$APP_WIN"

for how in request button; do
    if [[ $how == request ]]; then
        require "$how: minimise request" bounded 10 xdotool windowminimize "$APP_WIN"
    else
        require "$how: click the minimise button" minimise_button "$APP_WIN"
    fi
    if wait_until 5 win_withdrawn "$APP_WIN"; then
        pass "$how: minimising hides the window to the tray (withdrawn)"
    else
        fail "$how: minimising hides the window to the tray (withdrawn)" \
            "$(xwininfo -id "$APP_WIN" | grep 'Map State'), WM_STATE: $(window_state "$APP_WIN")"
    fi
    require "$how: left press on the icon" tray_press 1
    check "$how: left press shows the window" wait_until 5 win_shown "$APP_WIN"
    check "$how: window manager shows it as normal" wm_normal "$APP_WIN"
    check "$how: shown window is on top" win_on_top "$APP_WIN"
done

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
if ! app_wait_exit 10; then
    die "program ends after closing its window" "still running 10 s after WM_DELETE_WINDOW"
fi
check_eq "exit status" 0 "$APP_STATUS"

e2e_finish
