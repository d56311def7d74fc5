#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Notes that must not be lost on the way out:
# - steady typing, never pausing for the autosave's delay, is on disk within
#   a few seconds all the same, and survives a kill -9;
# - the whole notebook folder removed while the program runs is made again at
#   exit, with every note and the list;
# - a notebook folder whose name is not UTF-8 is not opened under a name
#   that only looks like it: the program says so and writes nothing;
# - a save at exit that fails (a file-size limit, as good as a full disk to
#   the program) asks Retry or Cancel: Cancel keeps the program running with
#   the text, Retry after room is made saves it and ends.
#
# usage: bash test_lost_notes.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start

log "--- steady typing, then kill -9"
app_install
start_window
typed=0
# One save writes the note, then the list (a list never names a note that is
# not on disk yet): the kill comes once both are there.
until [[ -s "$APP_DIR/Memo/0.txt" && -s "$APP_DIR/Tabs.ini" ]] || ((typed >= 40)); do
    # Far quicker than the autosave's delay, so that it never passes idle.
    type_text x || break
    typed=$((typed + 1))
    nap 0.3
done
check "the text is on disk while the typing goes on ($typed keys)" test -s "$APP_DIR/Memo/0.txt"
require "kill -9" app_kill
check "the file holds what was typed before the save" \
    eval '[[ "$(tr -d "\r\n" <"$APP_DIR/Memo/0.txt")" =~ ^x+$ ]]'
check_file_bytes "Tabs.ini names the tab" "$APP_DIR/Tabs.ini" $'0\r\n'

log "--- the whole notebook folder removed while running"
app_install
NOTEBOOK=$E2E_TMP/synced/notebook
mkdir -p "$NOTEBOOK"
APP_ARGS=(--notebook "$NOTEBOOK")
start_window
require "type into tab 0" type_more 'kept in memory'
require "remove the notebook's folder" rm -rf "$E2E_TMP/synced"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 15 || die "program ends after closing its window" "$(app_log)"
check_eq "exit status" 0 "$APP_STATUS"
check_file_bytes "the note is written again" "$NOTEBOOK/Memo/0.txt" $'kept in memory\r\n'
check_file_bytes "the list is written again" "$NOTEBOOK/Tabs.ini" $'0\r\n'
APP_ARGS=()

log "--- a notebook folder whose name is not UTF-8"
app_install
mkdir "$E2E_TMP/zip"$'\xff'
printf '0\r\n' >"$E2E_TMP/zip"$'\xff'/Tabs.ini
APP_ARGS=(--notebook "$E2E_TMP/zip"$'\xff')
app_start
if app_wait_box 15; then
    pass "the program says it cannot open the folder"
    box_accept
fi
app_wait_exit 10 || die "program ends without opening the folder" "$(app_log)"
check_eq "exit status" 1 "$APP_STATUS"
check "the message names the folder" eval 'app_log | grep -qF UTF-8'
check_eq "nothing written into the folder" "Tabs.ini" "$(dir_entries "$E2E_TMP/zip"$'\xff')"
check_eq "no folder named with replacement characters" 0 \
    "$(find "$E2E_TMP" -name '*'$'\xef\xbf\xbd''*' | wc -l)"
APP_ARGS=()

log "--- a failed save at exit: Cancel, then Retry"
app_install
mkdir "$APP_DIR/Memo"
for ((i = 1; i <= 2000; i++)); do printf 'line%05d\r\n' "$i"; done >"$APP_DIR/Memo/0.txt"
printf '0\r\n' >"$APP_DIR/Tabs.ini"
big=$(stat -c %s "$APP_DIR/Memo/0.txt")
APP_PREFIX=(prlimit "--fsize=$big:" --)
start_window
APP_PREFIX=()
require "type past the limit" type_more 'grown'
if app_wait_box 10; then
    check "the failed autosave's box closes" box_accept
fi
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_box 15 || die "a failed save at exit asks" "$(app_log)"
pass "a failed save at exit asks"
require "focus the question" win_focus "$APP_BOX"
require "Cancel" press Escape
nap 0.5
check "the program still runs after Cancel" proc_alive "$APP_PID"
# Shown again (a new native window may stand for it).
check "the window is shown again" app_wait_window 10
require "type more" type_more ' more'
require "WM_DELETE_WINDOW is delivered again" win_close "$APP_WIN"
app_wait_box 15 || die "asked again at the next exit" "$(app_log)"
hard=$(prlimit --pid "$APP_PID" --fsize --output HARD --noheadings | tr -d ' ')
require "make room" prlimit --pid "$APP_PID" "--fsize=$hard:"
require "Retry" box_accept
app_wait_exit 15 || die "program ends after Retry" "$(app_log)"
check_eq "exit status" 0 "$APP_STATUS"
{ for ((i = 1; i <= 2000; i++)); do printf 'line%05d\r\n' "$i"; done; printf 'grown more\r\n'; } >"$E2E_TMP/0.after"
check "the whole text is saved after Retry" cmp -s "$E2E_TMP/0.after" "$APP_DIR/Memo/0.txt"

e2e_finish
