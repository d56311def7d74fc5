#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# One notebook on two machines: two copies of the program, each on its own X
# display and its own copy of the notebook folder, and a small copier in
# between that carries one file at a time the way a sync tool does (a
# temporary beside the file, then a rename into place, the time kept):
#
#   1. a tab deleted on A: once A's list reaches B, B drops the tab and never
#      writes it back (B's list is the one A wrote: not even a new inode);
#   2. a tab made on A whose list reaches B before its note: B keeps the
#      name in its list, and shows the tab once the note arrives;
#   3. a conflict copy of a note arriving on B while its user types: a notice
#      names it in B's window, no box comes, and every key reaches the note.
#
# usage: bash test_two_machines.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

two_displays

make_notebook() {
    mkdir "$1/Memo"
    printf 'a\r\n' >"$1/Memo/a.txt"
    printf 'b\r\n' >"$1/Memo/b.txt"
    printf 'c\r\n' >"$1/Memo/c.txt"
    printf 'a\r\nb\r\nc\r\n' >"$1/Tabs.ini"
}
app_install
DIR_A=$APP_DIR
make_notebook "$DIR_A"
app_install
DIR_B=$APP_DIR
make_notebook "$DIR_B"

# carry FROM TO PATH: the copier's one step, as Syncthing takes a file in.
carry() {
    local tmp
    tmp="$(dirname "$2/$3")/.syncthing.$(basename "$3").tmp"
    cp -p "$1/$3" "$tmp" && mv -f "$tmp" "$2/$3"
}

on A
start_window
PID_A=$APP_PID WIN_A=$APP_WIN
on B
start_window
PID_B=$APP_PID WIN_B=$APP_WIN
# idle B: two pings, so that the event a watch sends and the look it queues have run.
settle() { win_sync "$APP_WIN" && win_sync "$APP_WIN"; }

log "--- 1. a tab deleted on A"
on A
require "choose tab b on A" press Tab Right
require "delete tab b on A" press ctrl+d
wait_file_bytes "$DIR_A/Tabs.ini" $'a\r\nc\r\n' 8 || die "1: A writes its list" "$(app_log)"
pass "1: A writes its list without b"
carry "$DIR_A" "$DIR_B" Tabs.ini
carried=$(fingerprint "$DIR_B/Tabs.ini")
on B
require "B is idle" settle
check_eq "1: B shows two tabs" 2 "$(tab_centers "$WIN_B" | wc -l)"

log "--- 2. a tab made on A, its list on B before its note"
on A
require "new tab on A, chosen" press ctrl+n Left
require "type into it" type_more 'two'
wait_file_bytes "$DIR_A/Memo/2.txt" $'two\r\n' 8 || die "2: A writes its note" "$(dir_entries "$DIR_A/Memo")" "$(od -c "$DIR_A/Memo/2.txt")"
wait_file_bytes "$DIR_A/Tabs.ini" $'a\r\nc\r\n2\r\n' 8 || die "2: A writes its list" "$(cat "$DIR_A/Tabs.ini")"
pass "2: A writes the new tab 2"
carry "$DIR_A" "$DIR_B" Tabs.ini
carried=$(fingerprint "$DIR_B/Tabs.ini")
on B
require "B is idle" settle
check_eq "2: no tab yet on B without its note" 2 "$(tab_centers "$WIN_B" | wc -l)"
carry "$DIR_A" "$DIR_B" Memo/2.txt
require "B is idle" settle
check_eq "2: the tab comes on B with its note" 3 "$(tab_centers "$WIN_B" | wc -l)"

log "--- 3. a conflict copy arrives on B while its user types"
require "type into B" type_more ' one'
printf 'theirs\r\n' >"$DIR_B/Memo/.syncthing.tmp"
mv "$DIR_B/Memo/.syncthing.tmp" "$DIR_B/Memo/a.sync-conflict-20261216-000000-ABCDEFG.txt"
require "type more into B" type_text ' two'
check "3: B names the conflict copy" wait_until 8 eval \
    'app_log | grep -qF "$DIR_B/Memo/a.sync-conflict-20261216-000000-ABCDEFG.txt"'
# shellcheck disable=SC2034 # no_box waits for the autosave from this change
LAST_CHANGE_US=${EPOCHREALTIME/[.,]/}
no_box "3: no message box on B"

log "--- the exit of both"
for side in B A; do
    on "$side"
    kill -TERM "$APP_PID"
    app_wait_exit 15 || die "$side ends on SIGTERM" "$(app_log)"
    check_eq "$side: exit status" 0 "$APP_STATUS"
done
check_file_bytes "B keeps the list A wrote (no tab b back)" "$DIR_B/Tabs.ini" $'a\r\nc\r\n2\r\n'
check_eq "B did not write its unchanged list again" "$carried" "$(fingerprint "$DIR_B/Tabs.ini")"
check_file_bytes "A's list" "$DIR_A/Tabs.ini" $'a\r\nc\r\n2\r\n'
check_file_bytes "B: every key typed reached the note" "$DIR_B/Memo/a.txt" $'a\r\n one two\r\n'
check_file_bytes "B: the conflict copy is left as it came" \
    "$DIR_B/Memo/a.sync-conflict-20261216-000000-ABCDEFG.txt" $'theirs\r\n'
check_file_bytes "B: the note of b is kept" "$DIR_B/Memo/b.txt" $'b\r\n'

e2e_finish
