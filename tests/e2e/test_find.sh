#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Finding a word in another tab, as a user does under a window manager: type
# a Japanese word into one tab, go to another tab, open the list of the hits
# in every note with Ctrl+Shift+F, search, choose the hit. Its tab is then
# selected with the word selected: what is typed next replaces the word in
# that tab's note, which the file shows after exit.
#
# usage: bash test_find.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
wm_start

app_install
mkdir -p "$APP_DIR/Memo"
printf 'first\r\nsecond\r\n' >"$APP_DIR/Tabs.ini"
printf '' >"$APP_DIR/Memo/first.txt"
printf 'start\r\n' >"$APP_DIR/Memo/second.txt"

start_window
require "window takes the keyboard focus" win_focus "$APP_WIN"
require "type a word into the first tab" type_text "alpha 探し物 omega"
# Tab moves the focus to the strip, Right selects the second tab.
require "Tab, Right, Tab back to the edit area" press Tab Right Tab
require "program has taken the keys" win_sync "$APP_WIN"

require "Ctrl+Shift+F in the second tab" press ctrl+shift+f
box=$(app_window_named 'すべてのメモから検索' 10) || die "Ctrl+Shift+F opens the list" "no window titled すべてのメモから検索"
pass "Ctrl+Shift+F opens the list"
require "the list takes the focus" win_focus "$box"
require "type the word, Enter" eval "type_text '探し物' && press Return"
require "program has searched" win_sync "$box"
screenshot find-all
require "Down to the hit, Enter chooses it" press Down Return
wait_until 10 eval '! win_shown "$box"' || die "choosing a hit closes the list" "still shown after 10 s"
pass "choosing a hit closes the list"
require "main window takes the focus again" win_focus "$APP_WIN"
require "type over the selection" type_text "X"
require "program has taken the keys" win_sync "$APP_WIN"

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends" "still running 10 s after WM_DELETE_WINDOW"
check_eq "exit status" 0 "$APP_STATUS"
check_file_bytes "the hit's tab was selected, the word replaced" "$APP_DIR/Memo/first.txt" $'alpha X omega\r\n'
check_file_bytes "the tab searched from is unchanged" "$APP_DIR/Memo/second.txt" $'start\r\n'
check_file_bytes "Tabs.ini unchanged" "$APP_DIR/Tabs.ini" $'first\r\nsecond\r\n'
e2e_finish
