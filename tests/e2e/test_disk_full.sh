#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# A disk that fills up. The notes are on a tiny tmpfs mounted on the Memo
# folder (where mounting is allowed here), filled by another file until a
# large note no longer fits twice. A small note still saves; the large one
# then fails: the error is reported, the file on disk stays its previous
# content in full (never cut), and once there is room again the next autosave
# writes the whole text.
# Where the test may not mount, the program runs under prlimit --fsize
# instead (a soft file-size limit, which any user may raise again, is as good
# as a full disk to the program), and raising the limit makes the room.
#
# usage: bash test_disk_full.sh /path/to/build/quillet
#   QUILLET_E2E_DISK=prlimit  the file-size limit even where mounting works
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start

app_install
MEMO=$APP_DIR/Memo
mkdir "$MEMO"
if [[ "${QUILLET_E2E_DISK:-}" != prlimit ]] && tmpfs_mount "$MEMO" 256k; then
    method=tmpfs
    log "Memo is a 256 KiB tmpfs"
else
    method=prlimit
    log "cannot mount here: the program runs under prlimit --fsize instead"
fi

# Tab 0: a large note (about 100 KB); tab 1: a small one.
for ((i = 1; i <= 9000; i++)); do printf 'note%05d\r\n' "$i"; done >"$MEMO/0.txt"
printf 'keep one\r\n' >"$MEMO/1.txt"
printf '0\r\n1\r\n' >"$APP_DIR/Tabs.ini"
big=$(stat -c %s "$MEMO/0.txt")
cp "$MEMO/0.txt" "$E2E_TMP/0.before"
before_0=$(fingerprint "$MEMO/0.txt")

if [[ $method == tmpfs ]]; then
    # Another file leaves 64 KiB: too little for a second copy of tab 0.
    avail=$(df --output=avail -B1 "$MEMO" | tail -n 1)
    require "fill the disk up to 64 KiB" fallocate -l $((avail - 65536)) "$MEMO/filler"
    make_room() { rm -f "$MEMO/filler"; }
    memo_entries="0.txt 1.txt filler"
else
    # Any file the program writes may be as large as tab 0 is now, and no
    # larger. Only the soft limit: an ordinary user may raise it again, up to
    # the hard limit, which stays as it was.
    APP_PREFIX=(prlimit "--fsize=$big:" --)
    make_room() {
        local hard
        hard=$(prlimit --pid "$APP_PID" --fsize --output HARD --noheadings | tr -d ' ') &&
            prlimit --pid "$APP_PID" "--fsize=$hard:"
    }
    memo_entries="0.txt 1.txt"
fi
start_window
APP_PREFIX=()

log "--- a small note still fits"
require "select tab 1 from the strip" press Tab Right
require "type into tab 1" type_more 'fits'
wait_file_bytes "$MEMO/1.txt" $'keep one\r\nfits\r\n' 6
check_file_bytes "tab 1 saved while there is room" "$MEMO/1.txt" $'keep one\r\nfits\r\n'
no_box "no message box while there is room"

log "--- the large note no longer fits"
require "select tab 0 from the strip" press Tab Left
require "type into tab 0" type_more 'grown past the room left'
if app_wait_box 8; then
    pass "the failed autosave shows a message box"
    check "the message names Memo/0.txt" eval 'app_log | grep -qF -- "$MEMO/0.txt"'
    # A file-size limit is no full disk: only the tmpfs is said to be full.
    [[ $method != tmpfs ]] || check "the message says the disk is full" eval 'app_log | grep -qF ディスクがいっぱい'
    check "Return closes the message box" box_accept
else
    fail "the failed autosave shows a message box" "program output:" "$(app_log)"
fi
if ! proc_alive "$APP_PID"; then
    app_wait_exit 1
    die "program still runs after the failed save" "it ended with status $APP_STATUS (128+N: signal N)" \
        "every text not saved before is gone" "program output:" "$(app_log)"
fi
check_eq "Memo/0.txt untouched: its previous content in full" "$before_0" "$(fingerprint "$MEMO/0.txt")"
check_file_bytes "Memo/1.txt keeps its last save" "$MEMO/1.txt" $'keep one\r\nfits\r\n'
check_eq "no temporary file left in Memo" "$memo_entries" "$(dir_entries "$MEMO")"
check_file_bytes "Tabs.ini untouched" "$APP_DIR/Tabs.ini" $'0\r\n1\r\n'

require "type more while the disk is still full" type_more ' and more'
no_box "the same failure is not reported again"
check_eq "Memo/0.txt still untouched" "$before_0" "$(fingerprint "$MEMO/0.txt")"

log "--- room again"
require "make room" make_room
require "type one more character" type_more '!'
{ cat "$E2E_TMP/0.before"; printf 'grown past the room left and more!\r\n'; } >"$E2E_TMP/0.after"
deadline=$((SECONDS + (6) * E2E_PATIENCE))
until cmp -s "$E2E_TMP/0.after" "$MEMO/0.txt" || ((SECONDS >= deadline)); do nap 0.1; done
check "the next autosave writes the full text of tab 0 ($((big + 36)) bytes)" cmp -s "$E2E_TMP/0.after" "$MEMO/0.txt"
no_box "no message box once the autosave succeeds"

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends after closing its window" "$(app_log)"
check_eq "exit status" 0 "$APP_STATUS"
check "Memo/0.txt after the exit" cmp -s "$E2E_TMP/0.after" "$MEMO/0.txt"
check_file_bytes "Memo/1.txt after the exit" "$MEMO/1.txt" $'keep one\r\nfits\r\n'
check_file_bytes "Tabs.ini after the exit" "$APP_DIR/Tabs.ini" $'0\r\n1\r\n'

e2e_finish
