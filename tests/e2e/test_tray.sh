#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The tray icon under trayer: it embeds in the panel; a left press hides the
# window to the tray and the next one shows it again; a right press opens the
# tray menu, whose Show item toggles like a left press, whose Paste item pastes
# the clipboard into the note while the window stays hidden, and whose Exit
# item ends the program from the tray, saving what was typed.
#
# usage: bash test_tray.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start

# menu_open WHEN: right press on the icon; requires the tray menu to appear.
menu_open() {
    require "$1: right press on the icon" tray_press 3
    require "$1: the tray menu opens" menu_wait 5
}

# menu_closes WHEN: requires the open tray menu to go away.
menu_closes() {
    require "$1: the tray menu closes" wait_until 5 menu_closed
}

# tray_double_click: two left clicks on the icon 100 ms apart.
tray_double_click() {
    tray_press 1 double
}

menu_closed() { ! win_shown "$APP_MENU"; }

# exit_from_tray_menu: Exit from the tray menu of the hidden program; requires
# the program to end, with status 0.
exit_from_tray_menu() {
    menu_open "hidden, Exit"
    require "choose Exit (x)" press x
    if app_wait_exit 10; then
        pass "Exit from the tray menu ends the program"
        check_eq "exit status" 0 "$APP_STATUS"
    else
        die "Exit from the tray menu ends the program" "still running 10 s after Exit"
    fi
}

# no_window_shown: the program shows no window titled Quillet.
no_window_shown() { ! app_wait_window 0; }

log "--- icon, left press, right press"
app_install
app_start
require "window appears" app_wait_window 15
require "icon embedded in trayer's panel, placed" tray_wait_icon 15
check_eq "icon is 22x22" 22x22 "$(win_geometry "$TRAY_ICON" | awk '{ print $3 "x" $4 }')"

require "left press on the icon" tray_press 1
check "left press hides the window (withdrawn)" wait_until 5 win_withdrawn "$APP_WIN"
check "no visible window titled Quillet while hidden" no_window_shown
app_find_window
require "left press on the icon again" tray_press 1
check "second left press shows the window" wait_until 5 win_shown "$APP_WIN"
check "shown window is on top" win_on_top "$APP_WIN"

# A quick second press makes a double click, which toggles nothing more.
require "double click on the icon" tray_double_click
require "program has handled the double click" win_sync "$APP_WIN"
check "double click toggles once: window hidden" wait_until 5 win_withdrawn "$APP_WIN"
require "left press on the icon" tray_press 1
check "left press after the double click shows the window" wait_until 5 win_shown "$APP_WIN"

menu_open "shown"
check "menu is not the main window" test "$APP_MENU" != "$APP_WIN"
check "window still shown while the menu is open" win_shown "$APP_WIN"
require "press Escape" press Escape
menu_closes "Escape"
require "program has handled the keys" win_sync "$APP_WIN"
check "window still shown after Escape" win_shown "$APP_WIN"

# Show toggles exactly like a left press: it hides a shown window.
menu_open "shown, Show"
require "choose Show (s)" press s
menu_closes "Show"
check "Show from the menu hides a shown window" wait_until 5 win_withdrawn "$APP_WIN"
menu_open "hidden, Show"
require "choose Show (s)" press s
menu_closes "Show"
check "Show from the menu shows a hidden window" wait_until 5 win_shown "$APP_WIN"

log "--- typed text is saved by Exit from the tray while hidden"
require "click into the edit area" memo_click "$APP_WIN"
require "type 隠す前のメモ" type_text '隠す前のメモ'
require "program has taken the keys" win_sync "$APP_WIN"
require "left press on the icon" tray_press 1
require "left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
exit_from_tray_menu
printf -v memo '%s\r\n' '隠す前のメモ'
check_file_bytes "Memo/0.txt holds the text typed before hiding" "$APP_DIR/Memo/0.txt" "$memo"

log "--- Paste while hidden"
require "clipboard holds クリップ" clip_set 'クリップ'
app_install
app_start
require "window appears" app_wait_window 15
require "icon embedded in trayer's panel" tray_wait_icon 15
require "left press on the icon" tray_press 1
require "left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
menu_open "hidden, Paste"
require "choose Paste (p)" press p
menu_closes "Paste"
require "program has handled the paste" win_sync "$APP_WIN"
check "window still hidden after Paste" win_withdrawn "$APP_WIN"
exit_from_tray_menu
printf -v memo '%s\r\n' 'クリップ'
check_file_bytes "Memo/0.txt holds the pasted text" "$APP_DIR/Memo/0.txt" "$memo"
check_eq "nothing else written beside the executable" "Memo Tabs.ini quillet quillet.ini" "$(dir_entries "$APP_DIR")"

e2e_finish
