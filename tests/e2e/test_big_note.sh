#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# A note past the editor's limits (4,000,000 lines, 256 MiB) once kept the
# window from ever appearing, or showed a blank tab whose typing was never
# saved. Now such a note opens as a read-only tab without its text, with a
# message naming its file; its file is left as it is and the other notes
# work as usual. The files are just past the limits, and are refused
# before they are read in full, so this takes seconds.
#
# usage: bash test_big_note.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
app_install
mkdir "$APP_DIR/Memo"
: >"$APP_DIR/Memo/A.txt"
# One line more than the limit, of one character each.
yes $'y\r' | head -n 4000001 >"$APP_DIR/Memo/lines.txt"
# One byte more than the limit; sparse, so it takes no room on the disk.
truncate -s $((256 * 1024 * 1024 + 1)) "$APP_DIR/Memo/bytes.txt"
printf 'A\r\nlines\r\nbytes\r\n' >"$APP_DIR/Tabs.ini"
lines_before=$(fingerprint "$APP_DIR/Memo/lines.txt")
bytes_before=$(stat -c '%i %s %Y' "$APP_DIR/Memo/bytes.txt")

app_start
require "a message box at start" app_wait_box 15
for name in lines bytes; do
    check "the message names $name.txt" grep -q "ファイル $APP_DIR/Memo/$name.txt は大きすぎて編集欄では扱えない" "$APP_DIR.log"
done
require "accept the message" box_accept
require "window appears" app_wait_window 15
require "type into the first tab" type_more "typed"
# The next tab is the one past the line limit: typing there changes nothing.
require "select the next tab" eval "xdotool mousemove --window $APP_WIN 10 $(tab_strip_y) click 1 && press Right"
require "type into the read-only tab" type_more "lost"
screenshot big-note
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends" "still running 10 s after WM_DELETE_WINDOW"
check_eq "exit status" 0 "$APP_STATUS"

check_file_bytes "the other note is saved" "$APP_DIR/Memo/A.txt" $'typed\r\n'
check_eq "the note past the line limit is left as it was" "$lines_before" "$(fingerprint "$APP_DIR/Memo/lines.txt")"
check_eq "the note past the byte limit is left as it was" "$bytes_before" \
    "$(stat -c '%i %s %Y' "$APP_DIR/Memo/bytes.txt")"
check_file_bytes "Tabs.ini keeps every tab" "$APP_DIR/Tabs.ini" $'A\r\nlines\r\nbytes\r\n'
e2e_finish
