#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The settings dialog, driven by the keyboard as a user would: F12 on the tab
# strip opens "設定" at its own place; ticking the hot key with Alt+Ctrl and
# typing T into the key list makes Ctrl+Alt+T toggle the window at once, and
# the choice is in the settings file after exit.
#
# usage: bash test_settings_dialog.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start
app_install
app_start
require "window appears" app_wait_window 15
require "window takes the keyboard focus" win_focus "$APP_WIN"

# F12 in the edit area does nothing; the Tab key moves the focus to the strip.
require "press F12 in the edit area" press F12
require "program has taken the key" win_sync "$APP_WIN"
check "F12 in the edit area opens nothing" test -z "$(app_window_named '設定' 1)"
require "press Tab, then F12 on the tab strip" press Tab F12
dialog=$(app_window_named '設定' 10) || die "F12 on the tab strip opens the settings dialog" "no window titled 設定"
pass "F12 on the tab strip opens the settings dialog"
check_eq "dialog at its own place and size" "190 107 316 276" "$(win_geometry "$dialog")"
screenshot settings-dialog

# Focus order: enable box, Win, Alt, Ctrl, Shift, key list, key code, OK.
require "dialog takes the keyboard focus" win_focus "$dialog"
require "tick enable, Alt and Ctrl; type t in the key list; OK" \
    press space Tab Tab space Tab space Tab Tab t Tab Tab Return
wait_until 5 eval "! win_shown $dialog" || fail "OK closes the dialog" "still shown"
require "program has taken the keys" win_sync "$APP_WIN"

require "press Ctrl+Alt+T" press ctrl+alt+t
if wait_until 5 eval "! win_shown $APP_WIN"; then pass "the hot key hides the window at once"; else
    fail "the hot key hides the window at once" "still shown"
fi
require "press Ctrl+Alt+T again" press ctrl+alt+t
if wait_until 5 win_shown "$APP_WIN"; then pass "the hot key shows it again"; else
    fail "the hot key shows it again" "still hidden"
fi

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends" "still running 10 s after WM_DELETE_WINDOW"
check_eq "exit status" 0 "$APP_STATUS"
hotkey=$(tr -d '\r' <"$APP_DIR/quillet.ini" | sed -n '/^\[HotKey\]/,/^$/p' | grep . | paste -sd ' ' -)
check_eq "settings file holds the hot key" "[HotKey] Used=1 fsModifiers=3 vk=84" "$hotkey"

# open_dialog: F12 on the tab strip of APP_WIN; sets DIALOG and gives it the focus.
open_dialog() {
    require "window takes the keyboard focus" win_focus "$APP_WIN"
    # A click on the selected tab gives the strip the focus and changes nothing.
    require "click the tab strip, press F12" eval "xdotool mousemove --window $APP_WIN 20 $(tab_strip_y) click 1 && press F12"
    DIALOG=$(app_window_named '設定' 10) || die "settings dialog opens" "no window titled 設定"
    require "dialog takes the keyboard focus" win_focus "$DIALOG"
}

log "--- clearing the enable box turns the hot key off at once"
app_install
ini_write "$APP_DIR/quillet.ini" '[HotKey]' Used=1 fsModifiers=3 vk=84 ''
app_start
require "window appears" app_wait_window 15
open_dialog
# The first control is the enable box: clear it, then Tab on to OK.
require "clear enable; OK" press space Tab Tab Tab Tab Tab Tab Tab Return
wait_until 5 eval "! win_shown $DIALOG" || fail "OK closes the dialog" "still shown"
require "press Ctrl+Alt+T" press ctrl+alt+t
require "program has had the key" win_sync "$APP_WIN"
check "the hot key no longer hides the window" win_shown "$APP_WIN"

log "--- a combination another program holds is reported"
first_dir=$APP_DIR
first_pid=$APP_PID
first_win=$APP_WIN
app_install
# Placed beside the first window, so clicks on that one reach it.
ini_write "$APP_DIR/quillet.ini" '[Window]' Left=700 Top=300 '' '[HotKey]' Used=1 fsModifiers=3 vk=84 ''
app_start
require "a second program (a copy in another folder) holding Ctrl+Alt+T starts" app_wait_window 15
holder_pid=$APP_PID
APP_DIR=$first_dir APP_PID=$first_pid APP_WIN=$first_win
open_dialog
require "tick enable again; OK" press space Tab Tab Tab Tab Tab Tab Tab Return
if app_wait_box 10; then
    pass "a message says the hot key could not be registered"
    require "the message box closes with Return" box_accept
else
    fail "a message says the hot key could not be registered" "no message box"
fi
kill -TERM "$holder_pid"
wait_exit "$holder_pid" 10 || fail "second program ends" "still running"

log "--- the program asked to end while the dialog is open ends it as Cancel"
open_dialog
require "clear enable (not confirmed)" press space
require "dialog has the key" win_sync "$DIALOG"
kill -TERM "$APP_PID"
app_wait_exit 10 || die "program ends with the dialog open" "still running 10 s after SIGTERM"
check_eq "exit status" 0 "$APP_STATUS"
hotkey=$(tr -d '\r' <"$APP_DIR/quillet.ini" | sed -n '/^\[HotKey\]/,/^$/p' | grep . | paste -sd ' ' -)
check_eq "the unconfirmed change is not stored" "[HotKey] Used=1 fsModifiers=3 vk=84" "$hotkey"
check_file_bytes "notes saved" "$APP_DIR/Tabs.ini" $'0\r\n'
e2e_finish
