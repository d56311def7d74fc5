#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The X server goes away (it crashed, or was killed) a moment after typing,
# before the autosave: Qt ends the program on its own, and every note is saved
# on the way out. The list and the other notes stay as they were.
#
# usage: bash test_display_lost.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
app_install
mkdir "$APP_DIR/Memo"
printf '0\r\nB\r\n' >"$APP_DIR/Tabs.ini"
: >"$APP_DIR/Memo/0.txt"
printf 'b\r\n' >"$APP_DIR/Memo/B.txt"
b_before=$(fingerprint "$APP_DIR/Memo/B.txt")

start_window
require "type into the first tab" type_more "typed just before"
now_ms
typed_at=$NOW_MS
# The autosave comes 2 s after the last key: until then the text is only in
# the window.
[[ -s "$APP_DIR/Memo/0.txt" ]] && log "the autosave came first: this run does not show the save on the way out"
kill -KILL "$XVFB_PID"
now_ms
log "X server killed $((NOW_MS - typed_at)) ms after the last key"
wait_exit "$XVFB_PID" 5 || die "X server ends"
# A killed server leaves its socket behind: take it away, unless another
# server listens on it by now.
python3 - "/tmp/.X11-unix/X${DISPLAY#:}" <<'PY'
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
try:
    s.connect(sys.argv[1])
except ConnectionRefusedError:
    os.unlink(sys.argv[1])
except OSError:
    pass
PY

if ! app_wait_exit 10; then
    die "program ends once its display is gone" "still running 10 s after the X server died" "$(app_log)"
fi
if ((APP_STATUS >= 128)); then
    fail "program ends without a crash" "status $APP_STATUS" "$(app_log)"
else
    pass "program ends without a crash (status $APP_STATUS)"
fi
check_file_bytes "Memo/0.txt holds the typed text" "$APP_DIR/Memo/0.txt" $'typed just before\r\n'
check_file_bytes "Tabs.ini intact" "$APP_DIR/Tabs.ini" $'0\r\nB\r\n'
check_eq "the other note is not rewritten" "$b_before" "$(fingerprint "$APP_DIR/Memo/B.txt")"
check "no temporary left behind" test -z "$(find "$APP_DIR" -name '.quillet-*.tmp')"
e2e_finish
