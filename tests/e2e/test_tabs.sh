#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Living with tabs as a user does, by mouse and keyboard on a real X server:
# add tabs with Ctrl+N, switch with the arrow keys, rename one with F2 to a
# Japanese name, delete one with Ctrl+D, open the tab menu with a right click,
# and reorder by dragging a tab onto another. Every note is in its file after
# exit and the order survives.
#
# usage: bash test_tabs.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start

# popup_count: how many windows of the program are shown (an open menu adds one).
popup_count() {
    xdotool search --pid "$APP_PID" --onlyvisible '' 2>/dev/null | wc -l
}

log "--- keyboard and menu"
app_install
app_start
require "window appears" app_wait_window 15
require "window takes the keyboard focus" win_focus "$APP_WIN"
require "type into tab 0" type_text zero
# Tab moves the focus to the strip, where the tab menu's keys act.
require "Tab, Ctrl+N twice, Right" press Tab ctrl+n ctrl+n Right
require "Tab back to the edit area, type" eval "press Tab && type_text one"
require "Shift+Tab, F2" press shift+Tab F2
box=$(app_window_named 'タブの名前の変更' 10) || die "F2 opens the rename box" "no window titled タブの名前の変更"
pass "F2 opens the rename box"
require "rename box takes the focus" win_focus "$box"
require "type the new name, Enter" eval "type_text '仕事' && press Return"
require "main window takes the focus again" win_focus "$APP_WIN"
require "Right, Ctrl+D deletes tab 2" press Right ctrl+d
require "program has taken the keys" win_sync "$APP_WIN"

before=$(popup_count)
strip_y=$(tab_strip_y)
require "right click on the tab strip" \
    xdotool mousemove --window "$APP_WIN" 200 "$strip_y" click 3
deadline=$((SECONDS + (5) * E2E_PATIENCE))
while (($(popup_count) <= before && SECONDS < deadline)); do nap 0.05; done
check "right click opens the tab menu" test "$(popup_count)" -gt "$before"
screenshot tab-menu
require "Escape closes it" press Escape

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends" "still running 10 s after WM_DELETE_WINDOW"
check_file_bytes "Tabs.ini: 0 and the renamed tab" "$APP_DIR/Tabs.ini" $'0\r\n仕事\r\n'
check_file_bytes "Memo/0.txt" "$APP_DIR/Memo/0.txt" $'zero\r\n'
check_file_bytes "Memo/仕事.txt" "$APP_DIR/Memo/仕事.txt" $'one\r\n'

log "--- dragging"
app_install
mkdir -p "$APP_DIR/Memo"
for name in A B C D; do printf '%s\r\n' "${name,,}" >"$APP_DIR/Memo/$name.txt"; done
printf 'A\r\nB\r\nC\r\nD\r\n' >"$APP_DIR/Tabs.ini"
app_start
require "window appears" app_wait_window 15
mapfile -t centers < <(tab_centers "$APP_WIN")
require "four tabs found on the strip (${centers[*]})" test "${#centers[@]}" -eq 4
read -r wx wy _ < <(win_geometry "$APP_WIN")
y=$((wy + strip_y))
ax=$((wx + centers[0]))
cx=$((wx + centers[2]))
# A real drag: press on A, move in small steps onto C, release there.
require "drag A onto C" eval "xdotool mousemove $((ax + 1)) $y mousemove $ax $y mousedown 1 &&
    for step in 2 4 6 10 20 40; do xdotool mousemove \$((ax + step)) $y; sleep 0.02; done &&
    xdotool mousemove $cx $y && sleep 0.05 && xdotool mouseup 1"
require "program has taken the drag" win_sync "$APP_WIN"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends" "still running 10 s after WM_DELETE_WINDOW"
check_file_bytes "Tabs.ini holds the new order" "$APP_DIR/Tabs.ini" $'B\r\nC\r\nA\r\nD\r\n'
for name in A B C D; do
    check_file_bytes "Memo/$name.txt unchanged" "$APP_DIR/Memo/$name.txt" "${name,,}"$'\r\n'
done
e2e_finish
