#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The window opens where the settings file puts it and, when the user neither
# moved nor resized it, writes back exactly the values it read, with or
# without a window manager framing it. A place on no screen any more (a
# monitor that is gone) is brought onto the screen; a size larger than the
# screen is cut down to it.
#
# usage: bash test_geometry.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start

# window_section FILE: the [Window] section's lines, CR dropped, on one line.
window_section() {
    tr -d '\r' <"$1" | sed -n '/^\[Window\]/,/^$/p' | grep . | paste -sd ' ' -
}

# framed WINDOW: the window manager has said what frame it put around WINDOW.
# shellcheck disable=SC2317 # called through wait_until
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }

# run_once LABEL: starts the program in APP_DIR, waits for its window (under
# a window manager, for its frame too: the program fits its size to the frame
# when that comes), closes it and waits for the end.
run_once() {
    app_start
    require "$1: window appears" app_wait_window 15
    [[ -z "$WM_PID" ]] || require "$1: window framed" wait_until 15 framed "$APP_WIN"
    require "$1: program is idle" win_sync "$APP_WIN"
    GEOMETRY=$(win_geometry "$APP_WIN")
    require "$1: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    app_wait_exit 10 || die "$1: program ends" "still running"
}

stored=(Height=400 Width=500 Top=150 Left=250 RunTasktray=0)

log "--- no window manager"
app_install
ini_write "$APP_DIR/quillet.ini" '[Window]' "${stored[@]}" ''
run_once "no window manager"
check_eq "window at the stored place and size" "250 150 500 400" "$GEOMETRY"
check_eq "stored geometry written back unchanged" "[Window] ${stored[*]}" "$(window_section "$APP_DIR/quillet.ini")"

log "--- a place on no screen"
app_install
ini_write "$APP_DIR/quillet.ini" '[Window]' Height=300 Width=400 Top=3000 Left=5000 ''
run_once "off screen"
read -r x y w h <<<"$GEOMETRY"
check "window brought onto the 1280x800 screen ($GEOMETRY)" test "$x" -ge 0 -a "$y" -ge 0 -a $((x + w)) -le 1280 -a $((y + h)) -le 800
check_eq "size kept" "400 300" "$w $h"

log "--- a size no screen can hold"
# Such a window once took the whole X server's memory, and the first click
# ended the program with the text typed so far.
app_install
ini_write "$APP_DIR/quillet.ini" '[Window]' Height=2147483647 Width=2147483647 Top=102 Left=182 ''
start_window
check_eq "window cut down to the 1280x800 screen" "0 0 1280 800" "$(win_geometry "$APP_WIN")"
require "type into it" type_more "still here"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "huge size: program ends" "still running"
check_eq "huge size: exit status" 0 "$APP_STATUS"
check_file_bytes "huge size: the typed text is saved" "$APP_DIR/Memo/0.txt" $'still here\r\n'
check_eq "huge size: the geometry it had is written back" "[Window] Height=800 Width=1280 Top=0 Left=0 RunTasktray=0" \
    "$(window_section "$APP_DIR/quillet.ini")"

log "--- under a window manager"
wm_start
app_install
ini_write "$APP_DIR/quillet.ini" '[Window]' "${stored[@]}" ''
run_once "window manager"
check_eq "stored geometry written back unchanged under a frame" "[Window] ${stored[*]}" \
    "$(window_section "$APP_DIR/quillet.ini")"

app_install
ini_write "$APP_DIR/quillet.ini" '[Window]' Height=-1 Width=2147483647 Top=-2147483648 Left=2147483647 ''
run_once "window manager, absurd values"
check_eq "absurd values: the screen's width, the form's height, framed, written back" \
    "[Window] Height=334 Width=1280 Top=0 Left=0 RunTasktray=0" "$(window_section "$APP_DIR/quillet.ini")"
e2e_finish
