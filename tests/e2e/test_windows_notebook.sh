#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# A notebook folder as Windows leaves it: the list in code page 932 (Shift-JIS),
# notes in code page 932 under names of either encoding, one UTF-8 note and
# one binary file among the notes. The program shows the Japanese tab names,
# says the binary note is shown read-only, and takes typing into one note.
# After exit the edited note holds the edit in code page 932, and every other
# file, the binary one too, is byte for byte as it was; nothing is added.
#
# usage: bash test_windows_notebook.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start

# Code page 932 bytes: 日本語, メモ, 仕事, 追記.
nihongo=$'\x93\xFA\x96\x7B\x8C\xEA'
memo=$'\x83\x81\x83\x82'
shigoto=$'\x8E\x64\x8E\x96'
tsuiki=$'\x92\xC7\x8B\x4C'

app_install
mkdir "$APP_DIR/Memo"
printf '%s\r\n' "$nihongo" "$memo" "$shigoto" readme data >"$APP_DIR/Tabs.ini"
# Under the name's code page 932 bytes, as Windows names them.
printf '%s\r\n' "$nihongo" >"$APP_DIR/Memo/$nihongo.txt"
printf '%s\r\n' "$shigoto" >"$APP_DIR/Memo/$shigoto.txt"
# Under the UTF-8 name of the same text (copied by a tool that converts names).
printf '%s\r\n' "$memo" >"$APP_DIR/Memo/メモ.txt"
printf 'UTF-8 のノート\r\n' >"$APP_DIR/Memo/readme.txt"
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xd8\xff' >"$APP_DIR/Memo/data.txt"

# sums: every file of the notebook with its checksum, by name's bytes.
sums() { (cd "$APP_DIR" && find Tabs.ini Memo -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum); }
before=$(sums)
memo_before=$(LC_ALL=C dir_entries "$APP_DIR/Memo")

message="$APP_DIR/Memo/data.txt は1 バイト目 (0x89) から UTF-8 でも Shift-JIS (CP932) でも読めないため、読み取り専用で表示します"
app_start
# The binary note is named at the start, before the window shows.
if app_wait_box 15; then
    pass "a message box at the start"
"$APP_DIR/Memo/data.txt は1 バイト目 (0x89) から UTF-8 でも Shift-JIS (CP932) でも読めないため、読み取り専用で表示します"
    if app_log | grep -qF -- "$message"; then
        pass "the message names the binary note"
    else
        fail "the message names the binary note" "expected: $message" "program output:" "$(app_log)"
    fi
    check "Return closes the message box" box_accept
else
    fail "a message box at the start" "program output:" "$(app_log)"
fi
app_wait_window 15 || die "window appears" "program output:" "$(app_log)"
pass "window appears"
require "window takes the keyboard focus" win_focus "$APP_WIN"
require "program is ready" win_sync "$APP_WIN"
screenshot windows-notebook

# Tab to the strip, Right twice to 仕事, Tab back to the edit area.
require "choose the third tab" press Tab Right Right Tab
require "type at the end of the note" eval "press ctrl+End && type_text '追記' && win_sync \"\$APP_WIN\""
screenshot windows-notebook-edited
# The binary note's edit area takes no typing.
require "choose the binary note" press shift+Tab Right Right Tab
require "type into it" eval "type_text 'x' && win_sync \"\$APP_WIN\""

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
if ! app_wait_exit 10; then
    app_find_box && fail "no message box at exit" "program output:" "$(app_log)"
    die "program ends" "still running 10 s after WM_DELETE_WINDOW"
fi
check_eq "exit status" 0 "$APP_STATUS"
check_eq "the binary note is named once" 1 "$(app_log | grep -cF -- "$message")"
check_eq "no other message" "" "$(app_log | grep -F -e 'できません' -e 'UTF-8 で保存します')"

check_file_bytes "the edited note is code page 932 with the edit" "$APP_DIR/Memo/$shigoto.txt" \
    "$shigoto"$'\r\n'"$tsuiki"$'\r\n'
# others SUMS: the sums without the edited note's line.
others() { printf '%s\n' "$1" | LC_ALL=C grep -vF "  Memo/$shigoto.txt"; }
check_eq "every other file byte for byte as it was" "$(others "$before")" "$(others "$(sums)")"
check_eq "no file added to the memo folder" "$memo_before" "$(LC_ALL=C dir_entries "$APP_DIR/Memo")"

e2e_finish
