#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Folders that refuse writes. The program reports a failed autosave once in a
# message box, leaves every existing file as it was, keeps the texts and
# writes them in full once the folder takes writes again.
#   (a) the Memo folder refuses writes (chattr +i; where the file systems
#       here do not have it, a regular file named Memo stands in its way);
#   (b) the program's own folder refuses writes: Tabs.ini, then at exit
#       Tabs.ini and quillet.ini;
#       a signal while the first message at exit is open ends the program
#       at once (the messages after it are only printed);
#   (c) a crash while the list cannot be written: the new tab's file is
#       on disk, Tabs.ini does not name it yet. The next session must not
#       lose that text: the next new tab does not take that number.
# Root ignores permission bits, so only the immutable flag stops writes.
#
# usage: bash test_unwritable.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start

# A folder where chattr +i works: the temporary root, else beside the build,
# else /var/tmp (tmpfs does not have the flag).
parent=""
for candidate in "$E2E_TMP" "$QUILLET_BUILD" /var/tmp; do
    if immutable_works "$candidate"; then
        parent=$candidate
        break
    fi
done
if [[ -n "$parent" && "$parent" != "$E2E_TMP" ]]; then
    parent=$(mktemp -d "$parent/quillet-e2e-unwritable.XXXXXX")
    E2E_REMOVE+=("$parent")
fi
log "immutable folders: ${parent:-not available here}"

# expect_box LABEL TEXT: a message box appears, the program printed TEXT with
# its message; Return closes the box.
expect_box() {
    if ! app_wait_box 8; then
        fail "$1: a message box appears" "program output:" "$(app_log)"
        return
    fi
    pass "$1: a message box appears"
    if app_log | grep -qF -- "$2"; then
        pass "$1: the message names $2"
    else
        fail "$1: the message names $2" "program output:" "$(app_log)"
    fi
    check "$1: Return closes the message box" box_accept
}

log "--- (a) the Memo folder refuses writes"
app_install "${parent:-$E2E_TMP}"
mkdir "$APP_DIR/Memo"
printf 'first note\r\n' >"$APP_DIR/Memo/0.txt"
printf 'second note\r\n' >"$APP_DIR/Memo/1.txt"
printf '0\r\n1\r\n' >"$APP_DIR/Tabs.ini"
before_0=$(fingerprint "$APP_DIR/Memo/0.txt")
before_1=$(fingerprint "$APP_DIR/Memo/1.txt")
before_list=$(fingerprint "$APP_DIR/Tabs.ini")
start_window
if [[ -n "$parent" ]]; then
    require "chattr +i Memo" set_immutable "$APP_DIR/Memo"
    writable_again() { clear_immutable "$APP_DIR/Memo"; }
else
    log "no file system here takes chattr +i: a regular file named Memo instead"
    require "Memo folder replaced by a file" eval 'mv "$APP_DIR/Memo" "$APP_DIR/Memo.away" && : >"$APP_DIR/Memo"'
    writable_again() { rm -f "$APP_DIR/Memo" && mv "$APP_DIR/Memo.away" "$APP_DIR/Memo"; }
fi
memo_dir=$APP_DIR/Memo
[[ -n "$parent" ]] || memo_dir=$APP_DIR/Memo.away
require "type into tab 0" type_more 'added'
expect_box "(a) failed autosave" "$APP_DIR/Memo/0.txt"
check_eq "(a) Memo/0.txt untouched" "$before_0" "$(fingerprint "$memo_dir/0.txt")"
check_eq "(a) Memo/1.txt untouched" "$before_1" "$(fingerprint "$memo_dir/1.txt")"
check_eq "(a) Tabs.ini untouched" "$before_list" "$(fingerprint "$APP_DIR/Tabs.ini")"
check_eq "(a) no temporary file left in Memo" "0.txt 1.txt" "$(dir_entries "$memo_dir")"
require "(a) type more while the folder still refuses writes" type_more 'more'
no_box "(a) the same failure is not reported again"
check_eq "(a) Memo/0.txt still untouched" "$before_0" "$(fingerprint "$memo_dir/0.txt")"

require "(a) the folder takes writes again" writable_again
require "(a) type one more character" type_more '!'
printf -v memo0 'first note\r\naddedmore!\r\n'
wait_file_bytes "$APP_DIR/Memo/0.txt" "$memo0" 6
check_file_bytes "(a) the next autosave writes the full text of tab 0" "$APP_DIR/Memo/0.txt" "$memo0"
check_eq "(a) Memo/1.txt still untouched" "$before_1" "$(fingerprint "$APP_DIR/Memo/1.txt")"
no_box "(a) no message box once the autosave succeeds"
require "(a) WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "(a) program ends after closing its window" "$(app_log)"
check_eq "(a) exit status" 0 "$APP_STATUS"
check_file_bytes "(a) Memo/0.txt after the exit" "$APP_DIR/Memo/0.txt" "$memo0"
check_file_bytes "(a) Memo/1.txt after the exit" "$APP_DIR/Memo/1.txt" $'second note\r\n'
check_file_bytes "(a) Tabs.ini after the exit" "$APP_DIR/Tabs.ini" $'0\r\n1\r\n'

log "--- (b) the program's folder refuses writes"
if [[ -z "$parent" ]]; then
    log "SKIP (b): no file system here takes chattr +i, and nothing else stops root writing a folder"
    e2e_finish
fi
app_install "$parent"
mkdir "$APP_DIR/Memo"
printf 'zero\r\n' >"$APP_DIR/Memo/0.txt"
printf '0\r\n' >"$APP_DIR/Tabs.ini"
printf -v ini '%s\r\n' \
    '[Window]' 'Height=334' 'Width=431' 'Top=102' 'Left=182' 'RunTasktray=0' '' \
    '[ConfigWindow]' 'Height=334' 'Width=431' 'Top=102' 'Left=182' '' \
    '[HotKey]' 'Used=0' 'fsModifiers=0' 'vk=0' ''
printf '%s' "$ini" >"$APP_DIR/quillet.ini"
before_list=$(fingerprint "$APP_DIR/Tabs.ini")
before_ini=$(fingerprint "$APP_DIR/quillet.ini")
start_window
require "chattr +i on the program's folder" set_immutable "$APP_DIR"
# Tab moves the focus to the tab strip; Ctrl+N there adds tab 1, Right selects
# it. The new tab's autosave fails on the list: its box comes before the
# typing, which it would otherwise take when it comes in the middle of it.
require "(b) new tab from the strip, select it" press Tab ctrl+n Right
expect_box "(b) failed autosave of the tab list" "$APP_DIR/Tabs.ini"
require "(b) type into tab 1" type_more 'tab one'
check_eq "(b) Tabs.ini untouched" "$before_list" "$(fingerprint "$APP_DIR/Tabs.ini")"
check_file_bytes "(b) Memo/0.txt untouched" "$APP_DIR/Memo/0.txt" $'zero\r\n'
check_eq "(b) no temporary file left beside the executable" "Memo Tabs.ini quillet quillet.ini" \
    "$(dir_entries "$APP_DIR")"

require "(b) the folder takes writes again" clear_immutable "$APP_DIR"
require "(b) type one more character" type_more '!'
# An autosave from before the '!' may write the list first: wait for both.
wait_file_bytes "$APP_DIR/Tabs.ini" $'0\r\n1\r\n' 6
wait_file_bytes "$APP_DIR/Memo/1.txt" $'tab one!\r\n' 6
check_file_bytes "(b) the next autosave writes the tab list" "$APP_DIR/Tabs.ini" $'0\r\n1\r\n'
check_file_bytes "(b) and the new tab's text" "$APP_DIR/Memo/1.txt" $'tab one!\r\n'
no_box "(b) no message box once the autosave succeeds"

# At exit the list and the settings are written whatever changed: both fail.
require "(b) chattr +i on the program's folder again" set_immutable "$APP_DIR"
before_list=$(fingerprint "$APP_DIR/Tabs.ini")
require "(b) type into tab 1 again" type_more '?'
require "(b) WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
boxes=0
while ((boxes < 4)) && app_wait_box 5; do
    boxes=$((boxes + 1))
    if ((boxes == 1)); then
        # The failed save asks; ending without it is one of its answers.
        win_focus "$APP_BOX" && press alt+q || break
    else
        box_accept || break
    fi
done
app_wait_exit 10 || die "(b) program ends after its messages at exit" "$(app_log)"
pass "(b) program ends after its messages at exit"
check "(b) the failures at exit are shown ($boxes message boxes)" test "$boxes" -ge 1
check "(b) the messages name Tabs.ini" eval 'app_log | grep -qF -- "$APP_DIR/Tabs.ini"'
check "(b) the messages name quillet.ini" eval 'app_log | grep -qF -- "$APP_DIR/quillet.ini"'
check_eq "(b) Tabs.ini untouched at exit" "$before_list" "$(fingerprint "$APP_DIR/Tabs.ini")"
check_eq "(b) quillet.ini untouched at exit" "$before_ini" "$(fingerprint "$APP_DIR/quillet.ini")"
check_file_bytes "(b) Memo/1.txt written at exit" "$APP_DIR/Memo/1.txt" $'tab one!?\r\n'
check_file_bytes "(b) Memo/0.txt untouched" "$APP_DIR/Memo/0.txt" $'zero\r\n'
clear_immutable "$APP_DIR"

log "--- (b) SIGTERM while the first message at exit is open"
app_install "$parent"
mkdir "$APP_DIR/Memo"
printf 'zero\r\n' >"$APP_DIR/Memo/0.txt"
printf '0\r\n' >"$APP_DIR/Tabs.ini"
start_window
require "chattr +i on the program's folder" set_immutable "$APP_DIR"
require "(b) type into tab 0" type_more 'x'
require "(b) WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
if app_wait_box 10; then
    pass "(b) a message at exit is shown"
    kill -TERM "$APP_PID"
    if app_wait_exit 5; then
        pass "(b) SIGTERM ends the program at once"
    else
        die "(b) SIGTERM ends the program at once" "still running 5 s after SIGTERM" "$(app_log)"
    fi
    check_eq "(b) exit status" 0 "$APP_STATUS"
    # The settings fail after the list: printed, with nobody left to close a box.
    check "(b) the later failure is printed" eval 'app_log | grep -qF -- "$APP_DIR/quillet.ini"'
else
    fail "(b) a message at exit is shown" "program output:" "$(app_log)"
fi
check_file_bytes "(b) Memo/0.txt written at exit" "$APP_DIR/Memo/0.txt" $'zero\r\nx\r\n'
clear_immutable "$APP_DIR"

log "--- (c) a crash while the list cannot be written"
app_install "$parent"
mkdir "$APP_DIR/Memo"
printf 'zero\r\n' >"$APP_DIR/Memo/0.txt"
printf '0\r\n' >"$APP_DIR/Tabs.ini"
start_window
require "chattr +i on the program's folder" set_immutable "$APP_DIR"
require "(c) new tab from the strip, select it" press Tab ctrl+n Right
expect_box "(c) failed autosave of the tab list" "$APP_DIR/Tabs.ini"
require "(c) type into tab 1" type_more 'only in 1.txt'
# The note goes to disk before the list, which still fails (reported once).
wait_file_bytes "$APP_DIR/Memo/1.txt" $'only in 1.txt\r\n' 10
require "(c) kill -9" app_kill
clear_immutable "$APP_DIR"
check_file_bytes "(c) Memo/1.txt was written before the list" "$APP_DIR/Memo/1.txt" $'only in 1.txt\r\n'
check_file_bytes "(c) Tabs.ini still names only tab 0" "$APP_DIR/Tabs.ini" $'0\r\n'
# The next session: a new tab, some text, its autosave.
start_window
require "(c) next session: new tab from the strip, select it" press Tab ctrl+n Right
require "(c) next session: type into the new tab" type_more 'next session'
# new_tab_saved: the autosave has named a new tab in the list and written a note with the text.
new_tab_saved() {
    grep -qxF -- $'2\r' "$APP_DIR/Tabs.ini" && grep -rqF -- 'next session' "$APP_DIR/Memo"
}
wait_until 10 new_tab_saved || log "(c) next session: the autosave has not written the new tab within 10 s"
check "(c) next session: the text of the crashed session is still on disk" \
    grep -rqF -- 'only in 1.txt' "$APP_DIR/Memo"
# Files of deleted tabs stay in Memo unnamed by design, so the crashed tab's
# file is not taken back into the list: the new tab passes its number over.
check_file_bytes "(c) next session: Memo/1.txt untouched" "$APP_DIR/Memo/1.txt" $'only in 1.txt\r\n'
check "(c) next session: the new tab took a free number" grep -qxF -- $'2\r' "$APP_DIR/Tabs.ini"
require "(c) WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "(c) program ends after closing its window" "$(app_log)"
log "(c) at the end: Tabs.ini $(tr '\r\n' ' /' <"$APP_DIR/Tabs.ini"); Memo: $(dir_entries "$APP_DIR/Memo")"

e2e_finish
