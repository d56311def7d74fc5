#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Other programs write the notebook's files while the program runs (another
# editor, a sync tool; here printf):
#
#   1. a note never opened here and a line added to Tabs.ini with its note:
#      at SIGTERM the note keeps the other program's text and the list keeps
#      the added tab;
#   2. the shown note changed elsewhere, then a tab chosen and the note typed
#      into: the typing follows the other program's text, nothing is kept
#      beside and nothing is said;
#   3. the shown note changed elsewhere before anything is typed: taken in
#      at once (the files are watched); then typed into here and changed
#      elsewhere, before an autosave and before the exit: the program's text
#      is saved, the other version is kept beside it under a name that says
#      so, and a notice in the window's bar (no box) names both files.
#
# usage: bash test_external_changes.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start

app_install
MEMO=$APP_DIR/Memo
mkdir "$MEMO"
printf 'a\r\n' >"$MEMO/a.txt"
printf 'b\r\n' >"$MEMO/b.txt"
printf 'a\r\nb\r\n' >"$APP_DIR/Tabs.ini"

# other_versions NOTE: the names of the other versions kept beside NOTE, on one line.
other_versions() {
    find "$MEMO" -maxdepth 1 -name "$1 (ほかで変更 *).txt" -printf '%f\n' | LC_ALL=C sort | paste -sd ' ' -
}

# sigterm_and_wait LABEL: SIGTERM, then waits until the program has ended;
# message boxes shown at the exit are counted in BOXES and closed.
BOXES=0
sigterm_and_wait() {
    BOXES=0
    kill -TERM "$APP_PID"
    local deadline=$((SECONDS + (15) * E2E_PATIENCE))
    while proc_alive "$APP_PID" && ((SECONDS < deadline)); do
        if app_find_box; then
            BOXES=$((BOXES + 1))
            box_accept || break
        fi
        nap 0.1
    done
    app_wait_exit 5 || die "$1: program ends on SIGTERM" "program output:" "$(app_log)"
    pass "$1: program ends on SIGTERM"
    check_eq "$1: exit status" 0 "$APP_STATUS"
}

log "--- 1. a note never opened and the list, changed while running"
start_window
require "program is idle" win_sync "$APP_WIN"
a_before=$(fingerprint "$MEMO/a.txt")
printf 'changed by another program\r\n' >"$MEMO/b.txt"
printf 'c from elsewhere\r\n' >"$MEMO/c.txt"
printf 'c\r\n' >>"$APP_DIR/Tabs.ini"
b_changed=$(fingerprint "$MEMO/b.txt")
c_written=$(fingerprint "$MEMO/c.txt")
sigterm_and_wait "1"
check_eq "1: no message box at the exit" 0 "$BOXES"
check_eq "1: b.txt is the other program's file, not written over" "$b_changed" "$(fingerprint "$MEMO/b.txt")"
check_file_bytes "1: b.txt holds the other program's text" "$MEMO/b.txt" $'changed by another program\r\n'
check_file_bytes "1: Tabs.ini names the added tab" "$APP_DIR/Tabs.ini" $'a\r\nb\r\nc\r\n'
check_eq "1: c.txt left as the other program wrote it" "$c_written" "$(fingerprint "$MEMO/c.txt")"
check_eq "1: a.txt left alone" "$a_before" "$(fingerprint "$MEMO/a.txt")"
check_eq "1: nothing kept beside" "" "$(other_versions b)$(other_versions a)"

log "--- 2. the shown note changed elsewhere, then typed into"
start_window
require "program is idle" win_sync "$APP_WIN"
printf 'a from elsewhere\r\n' >"$MEMO/a.txt"
# Choosing another tab and back looks at the files again.
require "choose tab b from the strip" press Tab Right
require "choose tab a again" press Left
require "type into tab a" type_more 'typed here'
if wait_file_bytes "$MEMO/a.txt" $'a from elsewhere\r\ntyped here\r\n' 8; then
    pass "2: the autosave writes the other program's text and the typing after it"
else
    check_file_bytes "2: the autosave writes the other program's text and the typing after it" \
        "$MEMO/a.txt" $'a from elsewhere\r\ntyped here\r\n'
fi
no_box "2: no message box"
check_eq "2: nothing kept beside" "" "$(other_versions a)"
sigterm_and_wait "2"
check_eq "2: no message box at the exit" 0 "$BOXES"
check_file_bytes "2: Tabs.ini as before" "$APP_DIR/Tabs.ini" $'a\r\nb\r\nc\r\n'

log "--- 3. a note changed in both places"
start_window
require "type into tab a" type_more 'ours'
wait_file_bytes "$MEMO/a.txt" $'a from elsewhere\r\ntyped here\r\nours\r\n' 8 ||
    die "3: the autosave writes tab a" "$(od -c "$MEMO/a.txt" | head)"
pass "3: the autosave writes tab a"
# The shown note is watched: a change made before anything is typed is taken
# in at once, so the typing goes after it.
printf 'first theirs\r\n' >"$MEMO/a.txt"
# Two pings: the watch's event, then the look it queues, have run.
require "program is idle" win_sync "$APP_WIN"
require "program is idle" win_sync "$APP_WIN"
require "type into tab a after the outside change" type_more ' mine'
if wait_file_bytes "$MEMO/a.txt" $'first theirs\r\n mine\r\n' 8; then
    pass "3: a change made before the typing is taken in, the typing follows it"
else
    check_file_bytes "3: a change made before the typing is taken in, the typing follows it" \
        "$MEMO/a.txt" $'first theirs\r\n mine\r\n'
fi
check_eq "3: nothing kept beside while taking in" "" "$(other_versions a)"
printf 'a from elsewhere\r\ntyped here\r\nours\r\n' >"$MEMO/a.txt"
require "program is idle" win_sync "$APP_WIN"
require "program is idle" win_sync "$APP_WIN"
# Typed, then changed elsewhere before the autosave: both are kept, and the
# notice goes to the bar under the tab strip; no box takes the keyboard.
require "type more into tab a" type_more ' and more'
printf 'theirs\r\n' >"$MEMO/a.txt"
if wait_until 8 eval 'app_log | grep -qF -- "$MEMO/a (ほかで変更 "'; then
    pass "3: the autosave tells of the other version"
    check "3: the notice names a.txt" eval 'app_log | grep -qF -- "$MEMO/a.txt"'
else
    fail "3: the autosave tells of the other version" "program output:" "$(app_log)"
fi
no_box "3: no message box: the notice is in the window's bar"
check_file_bytes "3: a.txt holds the program's text" "$MEMO/a.txt" \
    $'a from elsewhere\r\ntyped here\r\nours\r\n and more\r\n'
kept=$(other_versions a)
if [[ "$kept" =~ ^'a (ほかで変更 '[0-9]{4}-[0-9]{2}-[0-9]{2}' '[0-9]{6}').txt'$ ]]; then
    pass "3: the other version is kept beside: $kept"
    check_file_bytes "3: it holds the other program's text" "$MEMO/$kept" $'theirs\r\n'
else
    fail "3: the other version is kept beside, one file" "found: '$kept'" "in Memo: $(dir_entries "$MEMO")"
fi
no_box "3: the message is shown once"

log "--- 3. changed in both places right before the exit"
# Typed first: a look at the files (the click into the window activates it)
# would otherwise take the other program's text into the note not edited yet.
require "type into tab a once more" type_more '!'
printf 'theirs again\r\n' >"$MEMO/a.txt"
kept_told=$(app_log | grep -c 'ほかのプログラムでも変更されていました')
sigterm_and_wait "3 at the exit"
# Asked to end, the program shows no box that nobody may be there to close:
# the notice goes to its output.
check_eq "3 at the exit: no message box once asked to end" 0 "$BOXES"
check_eq "3 at the exit: the notice is printed" $((kept_told + 1)) \
    "$(app_log | grep -c 'ほかのプログラムでも変更されていました')"
check_file_bytes "3 at the exit: a.txt holds the program's text" "$MEMO/a.txt" \
    $'a from elsewhere\r\ntyped here\r\nours\r\n and more!\r\n'
printf 'theirs again\r\n' >"$E2E_TMP/theirs-again"
found=$(find "$MEMO" -maxdepth 1 -name 'a (ほかで変更 *).txt' -exec cmp -s {} "$E2E_TMP/theirs-again" \; -printf '%f\n')
check_eq "3 at the exit: two other versions kept beside" 2 "$(find "$MEMO" -maxdepth 1 -name 'a (ほかで変更 *).txt' | wc -l)"
check "3 at the exit: one holds the text changed before the exit ($found)" test -n "$found"
check_file_bytes "3 at the exit: b.txt still the other program's" "$MEMO/b.txt" $'changed by another program\r\n'
check_file_bytes "3 at the exit: Tabs.ini as before" "$APP_DIR/Tabs.ini" $'a\r\nb\r\nc\r\n'
check_eq "no temporary left" "" "$(find "$APP_DIR" "$MEMO" -maxdepth 1 -name '.quillet-*' -printf '%f ')"

e2e_finish
