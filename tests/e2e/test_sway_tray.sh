#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The tray item in swaybar (a StatusNotifierWatcher and host on a private
# session bus), with the program native on a headless sway:
# - swaybar first: the item is registered with its icon (pixmaps and a
#   name); Activate hides and shows the window; ContextMenu (swaybar's right
#   button, it has no dbusmenu) opens our menu, also while the window is
#   hidden, and its Show works; the dbusmenu lists the three
#   items, and "clicked" on Exit ends the program with the typed text saved;
# - swaybar after the program, and swaybar restarted: the item is registered
#   with each new watcher and toggles the window;
# - `quillet --show` from another start with XDG_ACTIVATION_TOKEN set hands
#   the token to the running copy.
#
# usage: bash test_sway_tray.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

PYTHON=/usr/bin/python3 # the system one: it has dbus-python
for tool in sway swaybar swaymsg wtype jq dbus-daemon gdbus setpriv; do
    command -v "$tool" >/dev/null || die "$tool is installed (scripts/install-deps)"
done

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY XAUTHORITY SESSION_MANAGER QT_IM_MODULE XMODIFIERS
export XDG_RUNTIME_DIR="$E2E_TMP/wl-runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

COMPOSITOR_PID=""
BAR_PID=""
BAR_ID=quillet-bar

# watcher_up: swaybar's watcher is on the bus.
watcher_up() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true
}

# bar_start: swaybar on the session bus, as the user's session starts it;
# waits until its watcher is there.
bar_start() {
    swaybar -s "$SWAYSOCK" -b "$BAR_ID" >>"$E2E_TMP/swaybar.log" 2>&1 &
    BAR_PID=$!
    E2E_PIDS+=("$BAR_PID")
    wait_until 10 watcher_up || die "swaybar starts its tray" "$(cat "$E2E_TMP/swaybar.log")"
    log "swaybar $BAR_PID"
}

bar_stop() {
    stop_pid "$BAR_PID"
    BAR_PID=""
}

# item_registered: the watcher lists the program's item; sets ITEM (its bus
# name) and ITEMS (how many items of the program it lists).
item_registered() {
    local items
    items=$(gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems 2>/dev/null)
    ITEM=$(grep -o "org\.kde\.StatusNotifierItem-$APP_PID-[0-9]*" <<<"$items" | head -n 1)
    ITEMS=$(grep -o "StatusNotifierItem-$APP_PID-" <<<"$items" | wc -l)
    [[ -n "$ITEM" ]]
}

item_call() { gdbus call --session --dest "$ITEM" --object-path "$@"; }
# item_method NAME ARG...: calls the item's method NAME.
item_method() { item_call /StatusNotifierItem --method "org.kde.StatusNotifierItem.$1" "${@:2}" >/dev/null; }
item_get() { item_call /StatusNotifierItem --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"; }

# app_sway_start SETTINGS-LINE...: a fresh copy with these settings, native on sway.
app_sway_start() {
    app_install
    ini_write "$APP_DIR/quillet.ini" "$@"
    QT_QPA_PLATFORM=wayland QT_LOGGING_RULES='quillet.activation.debug=true' app_start
}

wait_log() {
    local deadline=$((SECONDS + (${2:-10}) * E2E_PATIENCE))
    until app_log | grep -qF -- "$1"; do
        ((SECONDS >= deadline)) && return 1
        nap 0.1
    done
}

# shellcheck disable=SC2119 # a bus that may start nothing
bus_start
# sway's own start of swaybar runs true: the bar is left to bar_start.
sway_start 'focus_on_window_activation focus' "bar {" "    id $BAR_ID" "    swaybar_command true" "    position top" "}"
log "sway $COMPOSITOR_PID on $WAYLAND_DISPLAY"

log "--- swaybar first"
bar_start
app_sway_start "[Window]" "Width=500" "Height=400"
require "swaybar first: the window is shown" sway_wait_windows Quillet 15
require "swaybar first: the item is registered" wait_until 10 item_registered
log "item $ITEM"
check_eq "swaybar first: one item of the program (none of Qt's own)" 1 "$ITEMS"
check "swaybar first: the item is of an application" grep -qF "'ApplicationStatus'" <<<"$(item_get Category)"
check "swaybar first: the item names its icon" grep -qF "'io.github.quillet.Quillet'" <<<"$(item_get IconName)"
pixmaps=$(item_get IconPixmap)
for size in 16 22 24 32 48 64 128 256; do
    check "swaybar first: a $size px pixmap" grep -qF "($size, $size, " <<<"$pixmaps"
done
check "swaybar first: the menu is not the item" grep -qF "false" <<<"$(item_get ItemIsMenu)"
require "swaybar first: Activate" item_method Activate 0 0
check "swaybar first: Activate hides the window" sway_wait_windows ""
require "swaybar first: Activate again" item_method Activate 0 0
check "swaybar first: Activate shows the window" sway_wait_windows Quillet

# swaybar has no menu of its own: its right button calls ContextMenu, and our
# menu opens (sway floats it: a client cannot place a window by a bar).
menu_shown() {
    swaymsg -t get_tree 2>/dev/null | jq -e --argjson pid "$APP_PID" \
        '[.. | objects | select(.pid? == $pid and .type? == "floating_con" and .visible? == true)] | length == 1' \
        >/dev/null
}
menu_gone() { ! menu_shown; }
escape_menu() { timeout 10 wtype -k Escape; menu_gone; }
require "swaybar first: ContextMenu" item_method ContextMenu 1200 10
check "swaybar first: ContextMenu opens the tray menu" wait_until 10 menu_shown
check "swaybar first: Escape closes it" wait_until 10 escape_menu
# With the window hidden, as a user reaches for Show: the menu still opens,
# and its Show brings the window back (a harmless key first, see wtype).
require "swaybar first: Activate hides the window for the menu" item_method Activate 0 0
require "swaybar first: hidden" sway_wait_windows ""
require "swaybar first: ContextMenu while hidden" item_method ContextMenu 1200 10
check "swaybar first: the menu opens while the window is hidden" wait_until 10 menu_shown
require "swaybar first: choose Show in it" timeout 10 wtype -k Down -k Up -s 300 s
check "swaybar first: Show from the menu brings the window back" sway_wait_windows Quillet
check "swaybar first: the menu has closed" wait_until 10 menu_gone

layout=$(item_call /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []')
for label in '表示(_S)' '貼り付け(_P)' '終了(_X)'; do
    check "swaybar first: the dbusmenu holds $label" grep -qF "'label': <'$label'>" <<<"$layout"
done
check_eq "swaybar first: the root and five entries" 6 "$(grep -oE '\([0-9]+, \{' <<<"$layout" | wc -l)"
check_eq "swaybar first: two of them separators" 2 "$(grep -oF "'type': <'separator'>" <<<"$layout" | wc -l)"
require "swaybar first: type into the window" timeout 10 wtype -k End -s 300 -d 20 'sway text'
check "swaybar first: Exit chosen in the dbusmenu" "$PYTHON" "$E2E_LIB_DIR/dbusmenu_click.py" "$ITEM" '終了'
app_wait_exit 10 || die "swaybar first: Exit ends the program" "still running" "$(app_log)"
check_eq "swaybar first: exit status" 0 "$APP_STATUS"
check "swaybar first: the typed text is saved" grep -qF 'sway text' "$APP_DIR/Memo/0.txt"

log "--- swaybar after the program, then restarted"
bar_stop
app_sway_start "[Window]" "Width=500" "Height=400"
require "late bar: the window is shown" sway_wait_windows Quillet 15
bar_start
check "late bar: the item is registered with the new watcher" wait_until 10 item_registered
check_eq "late bar: one item of the program" 1 "$ITEMS"
require "late bar: Activate" item_method Activate 0 0
check "late bar: Activate hides the window" sway_wait_windows ""
bar_stop
bar_start
check "restarted bar: the item is registered again" wait_until 10 item_registered
require "restarted bar: Activate" item_method Activate 0 0
check "restarted bar: Activate shows the window" sway_wait_windows Quillet

log "--- another start passes its activation token"
FIRST_PID=$APP_PID FIRST_DIR=$APP_DIR
# focused_pid: the process whose window has sway's focus.
focused_pid() { swaymsg -t get_tree 2>/dev/null | jq -r '.. | objects | select(.focused? == true) | .pid // empty'; }
focus_on() { [[ "$(focused_pid)" == "$1" ]]; }
# Another window takes the focus: a copy on another notebook.
app_sway_start "[Window]" "Width=400" "Height=300"
OTHER_PID=$APP_PID
APP_PID=$FIRST_PID APP_DIR=$FIRST_DIR
require "token: the other window has the focus" wait_until 15 focus_on "$OTHER_PID"
# remote TOKEN ARG: another start of the first copy, given TOKEN by its launcher.
remote() {
    (cd "$APP_DIR" && QT_QPA_PLATFORM=wayland XDG_ACTIVATION_TOKEN=$1 timeout 10 ./quillet "$2") >>"$APP_DIR.log" 2>&1
}
remote quillet-made-up-token --show
check "token: the running copy got the token with --show" \
    wait_log 'activation token from another start: "quillet-made-up-token"'
check "token: a token sway did not make moves no focus" focus_on "$OTHER_PID"
# sway_exec_token: the token sway gives a program it starts (sway 1.9 and
# later put one in the environment of what `exec` runs, as a launcher's start
# gets); empty where sway gives none.
sway_exec_token() {
    local file="$E2E_TMP/sway/exec-token"
    rm -f "$file"
    swaymsg exec "printf '%s\\n' \"\${XDG_ACTIVATION_TOKEN-}\" >$file.part && mv $file.part $file" >/dev/null ||
        return 0
    wait_until 10 test -f "$file" && cat "$file"
}
token=$(sway_exec_token)
# Older sway gives none to what it starts: a token asked for over the protocol
# (as a launcher without a window does) is what it honours then.
[[ -n "$token" ]] || token=$("$PYTHON" "$E2E_LIB_DIR/wl_token.py" 2>>"$E2E_TMP/wl_token.log")
require "token: sway hands out a token, as to a launcher ($token)" test -n "$token"
remote "$token" --show
check "token: the running copy got sway's token" wait_log "activation token from another start: \"$token\""
check "token: with it the window takes the focus" wait_until 10 focus_on "$FIRST_PID"
remote 'bad token' --toggle
check "token: a token with a space is not passed on; the toggle still is" sway_wait_windows ""
check "token: nothing of it reached the window" bash -c "! grep -qF 'bad token' '$APP_DIR.log'"
stop_pid "$OTHER_PID"
stop_pid "$APP_PID"
bar_stop
e2e_finish
