#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The global hot key from the settings file (Alt+Ctrl+T) toggles the window
# from anywhere, also with Num Lock or Caps Lock on; switched off it does
# nothing; its settings are written back unchanged. Starting in the tray hides
# the window right after it first shows when a tray is there, and the hot key
# then brings it back for good; with no tray host the window stays shown.
#
# usage: bash test_hotkey.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start

# settings RUN_TASKTRAY USED MODIFIERS VK: writes quillet.ini into APP_DIR.
settings() {
    ini_write "$APP_DIR/quillet.ini" \
        '[Window]' 'Height=334' 'Width=431' 'Top=102' 'Left=182' "RunTasktray=$1" '' \
        '[ConfigWindow]' 'Height=334' 'Width=431' 'Top=102' 'Left=182' '' \
        '[HotKey]' "Used=$2" "fsModifiers=$3" "vk=$4" ''
}

# hot_key: presses Alt+Ctrl+T, wherever the focus is.
hot_key() {
    bounded 10 xdotool key ctrl+alt+t
}

# close_and_check WHEN RUN_TASKTRAY USED: closes the window, requires a clean
# exit and checks that the settings file keeps the start option and hot key.
close_and_check() {
    require "$1: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    if ! app_wait_exit 10; then
        die "$1: program ends after closing its window" "still running 10 s after WM_DELETE_WINDOW"
    fi
    check_eq "$1: exit status" 0 "$APP_STATUS"
    local lines
    printf -v lines 'RunTasktray=%s\r\n' "$2"
    check "$1: settings keep RunTasktray=$2" settings_hold "$lines"
    printf -v lines '[HotKey]\r\nUsed=%s\r\nfsModifiers=3\r\nvk=84\r\n' "$3"
    check "$1: settings keep the hot key (Used=$3, fsModifiers=3, vk=84)" settings_hold "$lines"
}

# settings_hold TEXT: the settings file in APP_DIR holds TEXT.
settings_hold() {
    [[ "$(cat "$APP_DIR/quillet.ini" 2>/dev/null)" == *"$1"* ]]
}

log "--- hot key Alt+Ctrl+T"
app_install
settings 0 1 3 84
app_start
require "window appears" app_wait_window 15
for lock in none Num_Lock Caps_Lock; do
    [[ $lock != none ]] && require "$lock on" press "$lock"
    require "$lock: press ctrl+alt+t" hot_key
    check "$lock: hot key hides the window" wait_until 5 win_withdrawn "$APP_WIN"
    require "$lock: press ctrl+alt+t again" hot_key
    check "$lock: hot key shows the window" wait_until 5 win_shown "$APP_WIN"
    check "$lock: shown window is on top" win_on_top "$APP_WIN"
    [[ $lock != none ]] && require "$lock off" press "$lock"
done
close_and_check "hot key used" 0 1

log "--- hot key switched off"
app_install
settings 0 0 3 84
app_start
require "window appears" app_wait_window 15
require "window takes the keyboard focus" win_focus "$APP_WIN"
require "press ctrl+alt+t" hot_key
require "program has handled the key" win_sync "$APP_WIN"
check "switched-off hot key leaves the window shown" win_shown "$APP_WIN"
close_and_check "hot key off" 0 0

log "--- start in the tray, trayer running"
app_install
settings 1 1 3 84
app_start
require "icon embedded in trayer's panel" tray_wait_icon 15
require "main window exists" wait_until 10 app_find_window
if wait_until 5 win_withdrawn "$APP_WIN" && win_sync "$APP_WIN" && win_withdrawn "$APP_WIN"; then
    pass "start in the tray: the window ends hidden"
else
    fail "start in the tray: the window ends hidden" "map state: $(xwininfo -id "$APP_WIN" | grep 'Map State')"
fi
check "icon still embedded" tray_wait_icon 0
require "press ctrl+alt+t" hot_key
check "hot key shows the window" wait_until 5 win_shown "$APP_WIN"
# The start in the tray happens once: later paints leave the window shown.
require "click into the edit area" memo_click "$APP_WIN"
require "type text" type_text 'shown'
require "program has taken the keys" win_sync "$APP_WIN"
# The autosave of the text comes 2 s later, long after any step of the start.
check "the text typed after showing is saved" wait_file_bytes "$APP_DIR/Memo/0.txt" $'shown\r\n' 10
require "program has handled the save" win_sync "$APP_WIN"
check "window stays shown" win_shown "$APP_WIN"
close_and_check "start in the tray" 1 1
printf -v memo 'shown\r\n'
check_file_bytes "start in the tray: Memo/0.txt holds the text typed after showing" "$APP_DIR/Memo/0.txt" "$memo"

log "--- start in the tray, no tray host"
stop_pid "$TRAY_PID"
app_install
settings 1 1 3 84
app_start
require "window appears" app_wait_window 15
require "program has handled the first paint" win_sync "$APP_WIN"
# The start in the tray is taken in the event loop's turn after the first
# paint: two more rounds of pings come after it.
require "program has taken its step after the paint" win_sync "$APP_WIN"
check "with no tray host the window stays shown" win_shown "$APP_WIN"
close_and_check "no tray host" 1 1

e2e_finish
