#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The end of a session ends the program through its own shut-down, so SIGTERM,
# SIGINT and SIGHUP save the notes and settings just as closing the window
# does. A second start in the same folder shows the saved text, and what is
# typed then is saved together with it. A signal that comes while the program
# waits for the user in a box, a dialog or a menu ends it just the same, at
# once, as if that window was cancelled.
#
# usage: bash test_shutdown.sh /path/to/build/quillet
# shellcheck disable=SC2317 # the open_* helpers run through the table
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start

# start_and_type TEXT...: starts the program in APP_DIR, clicks into the edit
# area, types the texts with Enter between them and returns once the program
# has taken every key.
start_and_type() {
    app_start
    require "window appears" app_wait_window 15
    require "click into the edit area" memo_click "$APP_WIN"
    # Append to whatever the tab already holds.
    local first=1 text
    require "press ctrl+End" press ctrl+End
    for text in "$@"; do
        if ((!first)); then require "press Enter" press Return; fi
        first=0
        require "type $text" type_text "$text"
    done
    require "program has taken the keys" win_sync "$APP_WIN"
}

declare -A signal_number=([TERM]=15 [INT]=2 [HUP]=1)
term_dir=""
for sig in TERM INT HUP; do
    log "--- SIG$sig"
    app_install
    [[ $sig == TERM ]] && term_dir=$APP_DIR
    start_and_type "SIG$sig" '保存されるテキスト'
    kill -s "$sig" "$APP_PID"
    if ! app_wait_exit 10; then
        die "SIG$sig: program ends" "still running 10 s after SIG$sig"
    fi
    pass "SIG$sig: program ends"
    if ((APP_STATUS == 128 + signal_number[$sig])); then
        fail "SIG$sig: program ends through its shut-down" "it was killed by the signal (status $APP_STATUS)"
    else
        pass "SIG$sig: program ends through its shut-down (status $APP_STATUS)"
    fi
    printf -v memo 'SIG%s\r\n%s\r\n' "$sig" '保存されるテキスト'
    check_file_bytes "SIG$sig: Memo/0.txt holds the typed text" "$APP_DIR/Memo/0.txt" "$memo"
    check_file_bytes "SIG$sig: Tabs.ini names the tab" "$APP_DIR/Tabs.ini" $'0\r\n'
    ini_head=$(head -c 10 "$APP_DIR/quillet.ini" 2>/dev/null | od -An -c | tr -s ' ')
    check_eq "SIG$sig: settings file written" "$(printf '[Window]\r\n' | od -An -c | tr -s ' ')" "$ini_head"
done

log "--- second start in the SIGTERM folder"
APP_DIR=$term_dir
start_and_type '続きの行'
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
if ! app_wait_exit 10; then
    die "second start: program ends after closing its window" "still running 10 s after WM_DELETE_WINDOW"
fi
pass "second start: program ends after closing its window"
# The loaded text ends with a line end, so the new line follows it; a caret
# that stops before that last line end would join the two lines instead.
printf -v after 'SIGTERM\r\n%s\r\n%s\r\n' '保存されるテキスト' '続きの行'
printf -v joined 'SIGTERM\r\n%s%s\r\n' '保存されるテキスト' '続きの行'
if cmp -s <(printf '%s' "$joined") "$APP_DIR/Memo/0.txt"; then
    pass "second start: Memo/0.txt holds the saved and the new text (new text joined to the last line)"
else
    check_file_bytes "second start: Memo/0.txt holds the saved and the new text" "$APP_DIR/Memo/0.txt" "$after"
fi
check_file_bytes "second start: Tabs.ini still names one tab" "$APP_DIR/Tabs.ini" $'0\r\n'

log "--- third start: notes left as they were, one changed by another program"
printf 'kept\r\n' >"$APP_DIR/Memo/kept.txt"
printf 'ours\r\n' >"$APP_DIR/Memo/outside.txt"
printf '0\r\nkept\r\noutside\r\n' >"$APP_DIR/Tabs.ini"
zero_before=$(cat "$APP_DIR/Memo/0.txt")
kept_inode=$(stat -c %i "$APP_DIR/Memo/kept.txt")
app_start
require "third start: window appears" app_wait_window 15
require "third start: program is idle" win_sync "$APP_WIN"
printf 'theirs\r\n' >"$APP_DIR/Memo/outside.txt"
kill -TERM "$APP_PID"
app_wait_exit 10 || die "third start: program ends on SIGTERM" "$(app_log)"
pass "third start: program ends on SIGTERM"
check_eq "third start: the unchanged note's file was left in place" "$kept_inode" \
    "$(stat -c %i "$APP_DIR/Memo/kept.txt")"
check_file_bytes "third start: and still holds its note" "$APP_DIR/Memo/kept.txt" $'kept\r\n'
check_file_bytes "third start: the file changed meanwhile keeps the other program's text" \
    "$APP_DIR/Memo/outside.txt" $'theirs\r\n'
check_eq "third start: Memo/0.txt as it was" "$zero_before" "$(cat "$APP_DIR/Memo/0.txt")"
check_file_bytes "third start: Tabs.ini names the three tabs" "$APP_DIR/Tabs.ini" $'0\r\nkept\r\noutside\r\n'

# open_WHAT: opens it from the tab strip (the edit area has the focus) and
# returns once it is shown.
open_rename() {
    press Tab F2 && app_window_named 'タブの名前の変更' 10 >/dev/null && type_text 'not confirmed'
}
open_message() {
    # A name with "/" is refused with a message box.
    press Tab F2 && app_window_named 'タブの名前の変更' 10 >/dev/null && type_text 'a/b' && press Return &&
        app_wait_box 10
}
open_settings() { press Tab F12 && app_window_named '設定' 10 >/dev/null; }
open_menu() { press Tab Menu && menu_wait 10; }

for row in "rename TERM the rename box" "message INT a message box" "settings HUP the settings dialog" \
    "menu TERM the tab menu"; do
    read -r what sig label <<<"$row"
    log "--- SIG$sig while $label is open"
    app_install
    start_and_type "$what"
    require "$label: opens" "open_$what"
    kill -s "$sig" "$APP_PID"
    if ! app_wait_exit 5; then
        screenshot "shutdown-$what-stuck"
        die "$label: SIG$sig ends the program at once" "still running 5 s after SIG$sig"
    fi
    pass "$label: SIG$sig ends the program at once"
    check_eq "$label: through its shut-down" 0 "$APP_STATUS"
    check_file_bytes "$label: the note typed before is saved" "$APP_DIR/Memo/0.txt" "$what"$'\r\n'
    check_file_bytes "$label: the tab keeps its name" "$APP_DIR/Tabs.ini" $'0\r\n'
    # Only the shut-down writes the settings.
    check "$label: the settings are saved" test -s "$APP_DIR/quillet.ini"
done

e2e_finish
