#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The tray host ends and a new one starts while the program runs: the icon
# embeds again in the new panel and still toggles the window.
#
# usage: bash test_tray_restart.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start
app_install
app_start
require "window appears" app_wait_window 15
require "icon embedded in trayer's panel" tray_wait_icon 15
old_panel=$TRAY_PANEL

# win_gone WINDOW: WINDOW no longer exists.
win_gone() { ! xwininfo -id "$1" >/dev/null 2>&1; }

stop_pid "$TRAY_PID"
check "no panel left after trayer ended" win_gone "$old_panel"
check "program still runs without a tray host" proc_alive "$APP_PID"
check "window still shown without a tray host" win_shown "$APP_WIN"
require "program has handled the tray's end" win_sync "$APP_WIN"
check_eq "no stray icon window on the screen without a tray host" "$APP_WIN" \
    "$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | paste -sd ' ' -)"

tray_start
# The old panel is gone, so a panel found now is the new trayer's (X may
# hand it the same window id again).
if tray_wait_icon 15; then
    pass "icon embeds again in the new trayer's panel"
else
    die "icon embeds again in the new trayer's panel" \
        "no window of the program is placed inside a trayer panel 15 s after trayer started again"
fi
require "left press on the new icon" tray_press 1
check "left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
require "left press on the new icon again" tray_press 1
check "second left press shows the window" wait_until 5 win_shown "$APP_WIN"

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
if ! app_wait_exit 10; then
    die "program ends after closing its window" "still running 10 s after WM_DELETE_WINDOW"
fi
check_eq "exit status" 0 "$APP_STATUS"

e2e_finish
