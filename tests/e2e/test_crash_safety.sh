#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# A crash (kill -9) loses nothing that the autosave had time to write: what
# was typed is on disk once the autosave ran (2 s after the last key), with
# the tab list naming it, and stays there through the kill. The
# next start after the crash loads it, a new tab made there survives the next
# crash too, and a normal close after that writes the same notebook.
#
# usage: bash test_crash_safety.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start

# saved ENTRIES FILE TEXT [FILE TEXT...]: Memo holds the files ENTRIES and
# nothing else (no temporary file), and each FILE holds exactly its TEXT.
saved() {
    [[ "$(dir_entries "$APP_DIR/Memo")" == "$1" ]] || return 1
    shift
    while (($#)); do
        cmp -s "$1" <(printf '%s' "$2") || return 1
        shift 2
    done
}

# crash ENTRIES FILE TEXT...: waits (10 s at most) until the autosave (2 s
# after the last key) has written the files as saved ENTRIES FILE TEXT...
# says, then kill -9.
crash() {
    require "program has taken the keys" win_sync "$APP_WIN"
    wait_until 10 saved "$@" || log "the autosave has not written the files within 10 s"
    proc_alive "$APP_PID" || die "program still runs before the kill" "$(app_log)"
    require "kill -9" app_kill
    check_eq "killed by SIGKILL" 137 "$APP_STATUS"
}

log "--- first start, typing, crash"
app_install
start_window
require "type hello, Enter, クラッシュ前" eval "type_text hello && press Return && type_text 'クラッシュ前'"
printf -v memo 'hello\r\n%s\r\n' 'クラッシュ前'
crash 0.txt "$APP_DIR/Memo/0.txt" "$memo" "$APP_DIR/Tabs.ini" $'0\r\n'
check_file_bytes "Memo/0.txt holds the text typed before the crash" "$APP_DIR/Memo/0.txt" "$memo"
check_file_bytes "Tabs.ini names the tab 0" "$APP_DIR/Tabs.ini" $'0\r\n'
check_eq "Memo holds 0.txt and no temporary file" "0.txt" "$(dir_entries "$APP_DIR/Memo")"

log "--- second start after the crash: a new tab, crash again"
start_window
# Tab moves the focus to the tab strip; Ctrl+N there adds tab 1, Right selects it.
require "new tab from the strip, select it" press Tab ctrl+n Right
require "click into the edit area" memo_click "$APP_WIN"
require "type into tab 1" type_text 'second tab'
crash "0.txt 1.txt" "$APP_DIR/Memo/1.txt" $'second tab\r\n' "$APP_DIR/Tabs.ini" $'0\r\n1\r\n'
check_file_bytes "Memo/0.txt is unchanged" "$APP_DIR/Memo/0.txt" "$memo"
check_file_bytes "Memo/1.txt holds the new tab's text" "$APP_DIR/Memo/1.txt" $'second tab\r\n'
check_file_bytes "Tabs.ini names both tabs" "$APP_DIR/Tabs.ini" $'0\r\n1\r\n'
check_eq "Memo holds 0.txt, 1.txt and no temporary file" "0.txt 1.txt" "$(dir_entries "$APP_DIR/Memo")"

log "--- third start after the crash: append to tab 0, close normally"
start_window
require "append to tab 0" eval "press ctrl+End && type_text 'after two crashes'"
require "program has taken the keys" win_sync "$APP_WIN"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends after closing its window" "still running 10 s after WM_DELETE_WINDOW"
check_eq "exit status" 0 "$APP_STATUS"
printf -v memo 'hello\r\n%s\r\n%s\r\n' 'クラッシュ前' 'after two crashes'
check_file_bytes "Memo/0.txt holds the loaded and the new text" "$APP_DIR/Memo/0.txt" "$memo"
check_file_bytes "Memo/1.txt is unchanged" "$APP_DIR/Memo/1.txt" $'second tab\r\n'
check_file_bytes "Tabs.ini still names both tabs" "$APP_DIR/Tabs.ini" $'0\r\n1\r\n'
# The lock file the crashes left behind is taken over and removed at the end.
check_eq "nothing else left beside the executable" "Memo Tabs.ini quillet quillet.ini" "$(dir_entries "$APP_DIR")"

e2e_finish
