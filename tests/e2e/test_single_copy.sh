#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# One running copy per folder: a second start in the same folder brings the
# running copy's window back (from the tray, or from under another window) and
# ends at once with status 0, touching no file; a copy in another folder runs
# beside it; the lock of a copy that was killed does not keep the next start
# from running.
#
# usage: bash test_single_copy.sh /path/to/build/quillet
# shellcheck disable=SC2317,SC2016 # helpers run through check, require, wait_until and eval
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start
# The copies find each other through a local socket; a killed copy leaves its
# socket file behind: it stays in the test's own runtime folder.

# files_state DIR: every file below DIR with its size and modification time.
files_state() {
    (cd "$1" && find . -printf '%p %s %T@\n' | LC_ALL=C sort)
}

# second_copy LABEL: starts another copy in A's folder and requires it to end
# by itself with status 0 (30 s at most: a guard against a hang), leaving
# every file as it was.
second_copy() {
    local before
    before=$(files_state "$a_dir")
    app_start "$a_dir"
    if app_wait_exit 30; then
        pass "$1: second copy in the same folder ends by itself"
        check_eq "$1: second copy's exit status" 0 "$APP_STATUS"
    else
        fail "$1: second copy in the same folder ends by itself" "still running 30 s after its start"
    fi
    check_eq "$1: second copy touches no file" "$before" "$(files_state "$a_dir")"
    # Back to copy A.
    APP_PID=$a_pid APP_WIN=$a_win APP_DIR=$a_dir TRAY_ICON=$a_icon
}

# covers UPPER LOWER: UPPER is on top and LOWER is not.
covers() {
    win_on_top "$1" && ! win_on_top "$2" 2>/dev/null
}

# close_copy LABEL: closes the window of APP_PID; requires status 0.
close_copy() {
    require "$1: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    if ! app_wait_exit 10; then
        die "$1: program ends after closing its window" "still running 10 s after WM_DELETE_WINDOW"
    fi
    check_eq "$1: exit status" 0 "$APP_STATUS"
    check_eq "$1: one set of files, no lock left" "Memo Tabs.ini quillet quillet.ini" "$(dir_entries "$APP_DIR")"
    check_eq "$1: one note" "0.txt" "$(dir_entries "$APP_DIR/Memo")"
}

log "--- copy A, hidden; a second start in its folder"
app_install
app_start
require "A: window appears" app_wait_window 15
require "A: icon embedded" tray_wait_icon 15
a_pid=$APP_PID a_win=$APP_WIN a_dir=$APP_DIR a_icon=$TRAY_ICON
require "A: click into the edit area" memo_click "$APP_WIN"
require "A: type text" type_text 'コピーA'
require "A: program has taken the keys" win_sync "$APP_WIN"
# Its autosave comes 2 s later: the files are compared once it has run.
printf -v memo '%s\r\n' 'コピーA'
require "A: the autosave has written the text" wait_file_bytes "$APP_DIR/Memo/0.txt" "$memo" 10
require "A: left press on the icon" tray_press 1
require "A: left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
second_copy "A hidden"
check "A hidden: second start shows A's window again" wait_until 5 win_shown "$a_win"
check "A hidden: A's window is on top" win_on_top "$a_win"
check "A still runs" proc_alive "$a_pid"

log "--- copy B in another folder, covering A"
app_install
app_start
require "B: window appears beside A's" app_wait_window 15
b_pid=$APP_PID b_win=$APP_WIN b_dir=$APP_DIR
check "B: A's window is shown at the same time" win_shown "$a_win"
check "B: B's window covers A's" covers "$b_win" "$a_win"
APP_PID=$a_pid APP_WIN=$a_win APP_DIR=$a_dir TRAY_ICON=$a_icon
second_copy "A covered"
check "A covered: second start brings A's window over B's" wait_until 5 win_on_top "$a_win"
check "A covered: A's window is shown" win_shown "$a_win"
check "B still runs" proc_alive "$b_pid"

log "--- tray icon while covered"
require "A: left press on the icon" tray_press 1
check "A: left press hides the window" wait_until 5 win_withdrawn "$a_win"
check "B: window still shown" win_shown "$b_win"
check "B: window now on top" win_on_top "$b_win"
require "A: left press on the icon again" tray_press 1
check "A: second left press shows the window" wait_until 5 win_shown "$a_win"
check "A: shown window is on top of B's" wait_until 5 win_on_top "$a_win"

close_copy "A"
printf -v memo '%s\r\n' 'コピーA'
check_file_bytes "A: Memo/0.txt holds A's text" "$a_dir/Memo/0.txt" "$memo"
APP_PID=$b_pid APP_WIN=$b_win APP_DIR=$b_dir
close_copy "B"

log "--- stale lock of a killed copy"
app_install
app_start
require "C: window appears" app_wait_window 15
kill -KILL "$APP_PID"
require "C: killed" app_wait_exit 10
check_eq "C: ended by SIGKILL" 137 "$APP_STATUS"
check "C: its lock file stays behind" eval 'find "$XDG_RUNTIME_DIR" -maxdepth 1 -name "quillet-*.lock" | grep -q .'
check "C: nothing of the guard is in its folder" test ! -e "$APP_DIR/.quillet.lock"
app_start
if app_wait_window 15; then
    pass "next start in the killed copy's folder opens its window"
else
    fail "next start in the killed copy's folder opens its window" \
        "$(proc_alive "$APP_PID" && echo "running without a window" || echo "it ended")"
fi
require "it keeps running" proc_alive "$APP_PID"
require "click into the edit area" memo_click "$APP_WIN"
require "type text" type_text 'after kill'
require "program has taken the keys" win_sync "$APP_WIN"
close_copy "after the stale lock"
printf -v memo 'after kill\r\n'
check_file_bytes "after the stale lock: Memo/0.txt holds the text" "$APP_DIR/Memo/0.txt" "$memo"

e2e_finish
