#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# First start in an empty folder: the window opens at its layout geometry with
# the keyboard focus in the edit area; ASCII and Japanese text typed there and
# the default tab, geometry and hot key settings are all written beside the
# executable when the window is closed.
#
# usage: bash test_first_start.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start
app_install
app_start
require "window \"Quillet\" appears" app_wait_window 15
check_eq "window at its layout geometry (left top width height)" "182 102 431 334" "$(win_geometry "$APP_WIN")"

# No window manager: give the window the focus as one would. The program
# itself must then put the focus into the edit area, so no click here.
require "window takes the keyboard focus" win_focus "$APP_WIN"
require "type hello, Enter, あいう漢字" eval "type_text hello && press Return && type_text 'あいう漢字'"
require "program has taken the keys" win_sync "$APP_WIN"
screenshot first-start

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
if ! app_wait_exit 10; then
    die "program ends by itself after closing its window" "still running 10 s after WM_DELETE_WINDOW"
fi
pass "program ends by itself after closing its window"
check_eq "exit status" 0 "$APP_STATUS"

printf -v memo 'hello\r\n%s\r\n' 'あいう漢字'
check_file_bytes "Memo/0.txt holds the typed text with CR LF line ends" "$APP_DIR/Memo/0.txt" "$memo"
check_eq "one tab: Memo holds only 0.txt" "0.txt" "$(dir_entries "$APP_DIR/Memo")"
check_file_bytes "Tabs.ini names the one tab 0" "$APP_DIR/Tabs.ini" $'0\r\n'

printf -v ini '%s\r\n' \
    '[Window]' 'Height=334' 'Width=431' 'Top=102' 'Left=182' 'RunTasktray=0' '' \
    '[ConfigWindow]' 'Height=334' 'Width=431' 'Top=102' 'Left=182' '' \
    '[HotKey]' 'Used=0' 'fsModifiers=0' 'vk=0' ''
check_eq "expected settings file is 170 bytes" 170 "${#ini}"
check_file_bytes "quillet.ini holds the default settings" "$APP_DIR/quillet.ini" "$ini"
check_eq "nothing else written beside the executable" "Memo Tabs.ini quillet quillet.ini" "$(dir_entries "$APP_DIR")"

app_log_text=$(app_log)
[[ -n "$app_log_text" ]] && log "program output:" && printf '%s\n' "$app_log_text" >&2
e2e_finish
