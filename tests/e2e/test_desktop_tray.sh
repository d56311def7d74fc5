#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The tray icon on real tray hosts. XEmbed hosts (trayer without a window
# manager, tint2 and lxpanel under openbox): the icon shows a picture (not one
# flat colour), a left press hides and shows the window, a right press opens
# the tray menu once. StatusNotifierItem (xfce4-panel on a private session
# bus): the item has an icon and a real dbusmenu with Show, Paste and Exit;
# Activate toggles the window and the menu's items work through dbusmenu; a
# restarted panel gets the item again, and a panel started after the program
# gets the item in place of the embedded icon (one icon), which toggles the
# window; a watcher that goes away leaves the icon to the XEmbed tray. A picture of the panel with the item is kept
# (e2e-sni-xfce4-panel.png) and must differ from the panel without it.
#
# usage: bash test_desktop_tray.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
e2e_init "$@"

# menus_open: the number of popup menus APP_PID shows.
menus_open() {
    local id root n=0
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [[ "$id" == "$APP_WIN" ]] && continue
        local info
        info=$(xwininfo -children -id "$id" 2>/dev/null; xwininfo -id "$id" 2>/dev/null)
        [[ "$(awk '/Parent window id:/ { print $4 }' <<<"$info")" == "$root" &&
            "$info" == *'Override Redirect State: yes'* ]] && n=$((n + 1))
    done
    echo "$n"
}

xembed_host() {
    local host=$1
    log "=== $host"
    app_install
    app_start
    require "$host: window appears" app_wait_window 15
    require "$host: icon embedded" tray_find_icon 20
    # The icon is painted a moment after it is placed.
    wait_until 5 icon_not_flat "$TRAY_ICON"
    local colours
    colours=$(icon_colours "$TRAY_ICON")
    check "$host: icon shows a picture ($colours colours)" icon_not_flat "$TRAY_ICON"
    timeout 20 xtool png "$TRAY_ICON" "${QUILLET_E2E_SHOTS:-$QUILLET_BUILD}/e2e-icon-$host.png"
    require "$host: left press" tray_press 1
    check "$host: left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
    require "$host: left press again" tray_press 1
    check "$host: left press shows the window" wait_until 5 win_shown "$APP_WIN"
    require "$host: right press" tray_press 3
    check "$host: right press opens the tray menu" menu_wait 5
    require "$host: program has handled the press" win_sync "$APP_WIN"
    check_eq "$host: exactly one menu opens" 1 "$(menus_open)"
    require "$host: choose Show (s)" press s
    check "$host: Show hides the shown window" wait_until 5 win_withdrawn "$APP_WIN"
    require "$host: right press" tray_press 3
    require "$host: the tray menu opens" menu_wait 5
    require "$host: choose Exit (x)" press x
    app_wait_exit 10 || die "$host: Exit from the tray menu ends the program" "still running"
    check_eq "$host: exit status" 0 "$APP_STATUS"
}

x_start

# XEmbed hosts.
tray_start
xembed_host trayer
stop_pid "$TRAY_PID"
openbox_start
for host in tint2 lxpanel; do
    if ! have "$host"; then
        log "SKIP $host: not installed (scripts/install-deps)"
        continue
    fi
    "${host}_start"
    xembed_host "$host"
    stop_pid "$TRAY_PID"
done

# StatusNotifierItem: xfce4-panel on a private session bus.
sni_call() { gdbus call --session --dest "$SNI_DEST" --object-path "$@"; }
sni_get() { sni_call "$SNI_PATH" --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"; }
# sni_registered: the watcher lists an item (the program's: it is the only
# client of this bus that has one); sets SNI_ITEMS, SNI_DEST and SNI_PATH.
# Polled: dbus-send, and the answer read by the shell.
sni_registered() {
    SNI_ITEMS=$(dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null)
    local item
    [[ "$SNI_ITEMS" =~ \"([^\"]*StatusNotifierItem[^\"]*)\" ]] || return 1
    item=${BASH_REMATCH[1]}
    if [[ "$item" == */* ]]; then SNI_DEST=${item%%/*} SNI_PATH=/${item#*/}; else SNI_DEST=$item SNI_PATH=/StatusNotifierItem; fi
}

# sni_has_icon: the item has a picture (a pixmap or an icon name).
sni_has_icon() {
    local pixmap name
    pixmap=$(sni_get IconPixmap)
    name=$(sni_get IconName)
    [[ "${#pixmap}" -gt 200 || "$name" != "(<''>,)" ]]
}

# menu_click LABEL: sends "clicked" to the dbusmenu item labelled LABEL.
menu_click() {
    local layout id
    layout=$(sni_call "$MENU_PATH" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []')
    # Items read "(ID, {..., 'label': <'TEXT'>, ...}": the & of a key is _ here.
    id=$(grep -oE "\(([0-9]+), \{[^}]*'label': <'$1'>" <<<"$layout" | head -n 1 | grep -oE '^\([0-9]+' | tr -d '(')
    [[ -n "$id" ]] || return 1
    sni_call "$MENU_PATH" --method com.canonical.dbusmenu.Event "$id" clicked '<0>' 0 >/dev/null
}

# panel_shot FILE: the picture of the panel (the widest window of TRAY_PID).
panel_shot() {
    local id best="" width=0 x y w h
    for id in $(xdotool search --onlyvisible --pid "$TRAY_PID" 2>/dev/null); do
        read -r x y w h < <(win_geometry "$id")
        ((w > width)) && best="$x $y $w $h" width=$w
    done
    [[ -n "$best" ]] || return 1
    read -r x y w h <<<"$best"
    timeout 20 import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1" 2>/dev/null
}

# shot_differs BEFORE AFTER: more than a few pixels differ, in more than a
# few colours (an icon, not a blank square or a moved edge).
shot_differs() {
    local pixels colours
    pixels=$(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | cut -d' ' -f1)
    local changed
    changed=$(convert "$1" "$2" -compose difference -composite -threshold 0 -trim -format '%wx%h%O' info:- 2>/dev/null)
    colours=$(convert "$2" -crop "$changed" +repage -format '%k' info:- 2>/dev/null)
    log "panel shot: $pixels pixels differ ($changed), $colours colours there"
    [[ "$pixels" =~ ^[0-9]+$ ]] && ((pixels >= 40)) && [[ "$colours" =~ ^[0-9]+$ ]] && ((colours >= 4))
}

if ! have xfce4-panel dbus-daemon gdbus; then
    log "SKIP xfce4-panel: xfce4-panel, dbus-daemon or gdbus not installed (scripts/install-deps)"
else
    log "=== xfce4-panel (StatusNotifierItem)"
    xfce_bus_start
    xfce_panel_start
    SHOTS=${QUILLET_E2E_SHOTS:-$QUILLET_BUILD}
    # The panel draws its plugins a moment after it takes the watcher's name.
    wait_until 10 panel_shot "$E2E_TMP/panel-before.png"
    app_install
    app_start
    require "xfce4-panel: window appears" app_wait_window 15
    SNI_ITEMS=""
    require "xfce4-panel: the item is registered" wait_until 10 sni_registered
    log "registered items: $SNI_ITEMS"
    check "xfce4-panel: the item has an icon" sni_has_icon
    MENU_PATH=$(sni_get Menu | grep -o "objectpath '[^']*'" | cut -d"'" -f2)
    check "xfce4-panel: the item exports its menu (Menu=$MENU_PATH)" test -n "$MENU_PATH" -a "$MENU_PATH" != /NO_DBUSMENU
    layout=$(sni_call "$MENU_PATH" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []')
    for label in '表示(&S)' '貼り付け(&P)' '終了(&X)'; do
        check "xfce4-panel: the menu holds $label" grep -qF "'label': <'${label//&/_}'>" <<<"$layout"
    done
    require "xfce4-panel: Activate" sni_call "$SNI_PATH" --method org.kde.StatusNotifierItem.Activate 0 0
    check "xfce4-panel: Activate hides the window" wait_until 5 win_withdrawn "$APP_WIN"
    shot_panel_with_item() {
        panel_shot "$SHOTS/e2e-sni-xfce4-panel.png" &&
            shot_differs "$E2E_TMP/panel-before.png" "$SHOTS/e2e-sni-xfce4-panel.png"
    }
    check "xfce4-panel: the panel shows the item's picture (e2e-sni-xfce4-panel.png)" wait_until 10 shot_panel_with_item
    require "xfce4-panel: Activate again" sni_call "$SNI_PATH" --method org.kde.StatusNotifierItem.Activate 0 0
    check "xfce4-panel: Activate shows the window" wait_until 5 win_shown "$APP_WIN"
    check "xfce4-panel: Show from the menu" menu_click '表示\(_S\)'
    check "xfce4-panel: Show hides the shown window" wait_until 5 win_withdrawn "$APP_WIN"
    require "xfce4-panel: clipboard holds クリップ" clip_set 'クリップ'
    check "xfce4-panel: Paste from the menu" menu_click '貼り付け\(_P\)'
    require "xfce4-panel: program has handled the paste" win_sync "$APP_WIN"
    check "xfce4-panel: Exit from the menu" menu_click '終了\(_X\)'
    app_wait_exit 10 || die "xfce4-panel: Exit ends the program" "still running"
    printf -v memo '%s\r\n' 'クリップ'
    check_file_bytes "xfce4-panel: the pasted text is saved" "$APP_DIR/Memo/0.txt" "$memo"

    # A restarted panel: the item registers again with the new watcher.
    app_install
    app_start
    require "panel restart: window appears" app_wait_window 15
    require "panel restart: the item is registered" wait_until 10 sni_registered
    stop_pid "$TRAY_PID"
    xfce_panel_start
    check "panel restart: the item registers again" wait_until 10 sni_registered
    require "panel restart: end the program" app_kill

    # A panel that comes after the program: its watcher takes the icon over
    # from its XEmbed tray, and only the item is left.
    stop_pid "$TRAY_PID"
    app_install
    app_start
    require "late panel: window appears" app_wait_window 15
    xfce_panel_start
    require "late panel: the item is registered" wait_until 20 sni_registered
    check "late panel: the item has an icon" sni_has_icon
    no_embedded_icon() { ! tray_find_icon 2; }
    check "late panel: no icon is embedded beside it" no_embedded_icon
    require "late panel: Activate" sni_call "$SNI_PATH" --method org.kde.StatusNotifierItem.Activate 0 0
    check "late panel: the icon hides the window" wait_until 5 win_withdrawn "$APP_WIN"
    require "late panel: end the program" app_kill

    # A watcher that goes away hands the icon back to the XEmbed tray: trayer
    # beside a watcher of its own (the stand-in's), which then ends.
    stop_pid "$TRAY_PID"
    tray_start
    record="$E2E_TMP/watcher.log"
    : >"$record"
    /usr/bin/python3 "$E2E_LIB_DIR/portal_double.py" none "$record" tray >>"$E2E_TMP/double.log" 2>&1 &
    watcher_pid=$!
    E2E_PIDS+=("$watcher_pid")
    watcher_ready() { grep -qx ready "$record"; }
    require "watcher gone: the stand-in watcher is up" wait_until 10 watcher_ready
    app_install
    app_start
    require "watcher gone: window appears" app_wait_window 15
    item_offered() { grep -q '^RegisterStatusNotifierItem ' "$record"; }
    check "watcher gone: the item is offered to the watcher" wait_until 10 item_offered
    no_embedded_icon() { ! tray_find_icon 2; }
    check "watcher gone: nothing is embedded while the watcher is there" no_embedded_icon
    stop_pid "$watcher_pid"
    check "watcher gone: the icon is embedded in trayer" tray_find_icon 20
    require "watcher gone: left press" tray_press 1
    check "watcher gone: the embedded icon hides the window" wait_until 5 win_withdrawn "$APP_WIN"
    require "watcher gone: end the program" app_kill
fi
e2e_finish
