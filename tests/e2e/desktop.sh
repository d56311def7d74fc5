# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# shellcheck shell=bash
# Real desktop parts for the end-to-end tests: window managers (openbox,
# xfwm4), tray hosts (tint2, lxpanel, xfce4-panel) and a private session bus.
# Source it after lib.sh. Every process started here is recorded in E2E_PIDS
# and ended by lib.sh's EXIT trap; every wait is bounded.

# have PACKAGE-COMMAND...: true when every command is installed.
have() {
    local c
    for c in "$@"; do command -v "$c" >/dev/null || return 1; done
}

# xfce_bus_start: the private session bus of lib.sh's bus_start, which may
# start the Xfce settings daemon (xfwm4 and xfce4-panel keep their settings
# there) and nothing else.
xfce_bus_start() {
    local xfconfd
    xfconfd=$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.xfce.Xfconf.service 2>/dev/null | head -n 1)
    [[ -x "$xfconfd" ]] || die "xfconfd is installed (scripts/install-deps)"
    bus_start "org.xfce.Xfconf=$xfconfd"
}

# selection_owned SELECTION SECONDS NAME PID: waits until SELECTION has an
# owner; dies when the process PID (NAME) ends first or after SECONDS.
selection_owned() {
    local deadline=$((SECONDS + ($2) * E2E_PATIENCE))
    until [[ "$(xtool owner "$1" 2>/dev/null)" =~ ^0x[1-9a-f] ]]; do
        proc_alive "$4" || die "start $3" "$3 ended:" "$(cat "$E2E_TMP/$3.log")"
        ((SECONDS >= deadline)) && die "start $3" "$1 not owned within $(($2 * E2E_PATIENCE)) s"
        nap 0.05
    done
}

# wm_owned NAME PID: waits (10 s) until a window manager owns WM_S0.
wm_owned() {
    selection_owned WM_S0 10 "$1" "$2"
    # _NET_SUPPORTING_WM_CHECK comes a moment after the selection.
    wait_until 5 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
    log "$1 $2 manages the screen"
}

# openbox_start: openbox with its own scratch HOME (it writes its settings there).
openbox_start() {
    mkdir -p "$E2E_TMP/home-openbox"
    HOME="$E2E_TMP/home-openbox" openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
    WM_PID=$!
    E2E_PIDS+=("$WM_PID")
    wm_owned openbox "$WM_PID"
}

# xfwm4_start: xfwm4 on the session bus (xfce_bus_start first: without one it does
# not come up), no compositor.
xfwm4_start() {
    mkdir -p "$E2E_TMP/home-xfwm4"
    HOME="$E2E_TMP/home-xfwm4" xfwm4 --compositor=off --sm-client-disable >"$E2E_TMP/xfwm4.log" 2>&1 &
    WM_PID=$!
    E2E_PIDS+=("$WM_PID")
    wm_owned xfwm4 "$WM_PID"
}

# tray_owned NAME PID: waits (15 s) until the system tray selection is owned.
tray_owned() {
    selection_owned _NET_SYSTEM_TRAY_S0 15 "$1" "$2"
    log "$1 $2 owns the system tray"
}

# panel_start NAME: the panel NAME with its default configuration in a home
# of its own; waits until it owns the tray. Sets TRAY_PID.
panel_start() {
    mkdir -p "$E2E_TMP/home-$1"
    HOME="$E2E_TMP/home-$1" "$1" >"$E2E_TMP/$1.log" 2>&1 &
    TRAY_PID=$!
    E2E_PIDS+=("$TRAY_PID")
    tray_owned "$1" "$TRAY_PID"
}

# tint2_start: tint2 with the default panel (needs a window manager first).
tint2_start() { panel_start tint2; }

# lxpanel_start: lxpanel with its default panel, which holds a tray.
lxpanel_start() { panel_start lxpanel; }

# xfce_panel_start: xfce4-panel on the session bus; waits until its status
# tray is the StatusNotifierWatcher.
xfce_panel_start() {
    mkdir -p "$E2E_TMP/home-xfce"
    HOME="$E2E_TMP/home-xfce" xfce4-panel --disable-wm-check >"$E2E_TMP/xfce4-panel.log" 2>&1 &
    TRAY_PID=$!
    E2E_PIDS+=("$TRAY_PID")
    # It takes 20 s and more on a machine busy with other tests.
    local deadline=$((SECONDS + (60) * E2E_PATIENCE))
    until sni_watcher_up; do
        proc_alive "$TRAY_PID" || die "start xfce4-panel" "ended:" "$(cat "$E2E_TMP/xfce4-panel.log")"
        ((SECONDS >= deadline)) && die "start xfce4-panel" "no StatusNotifierWatcher within $((60 * E2E_PATIENCE)) s" \
            "$(cat "$E2E_TMP/xfce4-panel.log")"
        nap 0.1
    done
    log "xfce4-panel $TRAY_PID is the StatusNotifierWatcher"
}

# sni_watcher_up: the session bus has an org.kde.StatusNotifierWatcher
# (polled while a panel starts: dbus-send starts at a fraction of gdbus's cost).
sni_watcher_up() {
    [[ "$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null)" == *'boolean true'* ]]
}

# tray_find_icon [SECONDS]: like lib.sh's tray_wait_icon for any host: waits
# until a viewable window of APP_PID lies inside another client's top-level
# window (the host's panel), placed and at least 8x8; sets TRAY_ICON.
tray_find_icon() {
    local found
    found=$(xtool icon "$APP_PID" "${APP_WIN:-0}" - $(((${1:-10}) * E2E_PATIENCE * 1000))) || return 1
    TRAY_ICON=${found%% *}
}

# icon_colours WINDOW: the number of distinct colours in WINDOW as on screen.
icon_colours() {
    timeout 20 "$E2E_TMP/xtool" colours "$1" 2>/dev/null
}

# icon_not_flat WINDOW: the window shows more than a few colours (a blank
# icon is one flat colour, or two with the panel's edge).
icon_not_flat() {
    local n
    n=$(icon_colours "$1")
    [[ "$n" =~ ^[0-9]+$ ]] && ((n >= 4))
}

# outer_geometry WINDOW: "LEFT TOP WIDTH HEIGHT" of the frame the window
# manager put around WINDOW (the child of the root that holds it).
outer_geometry() {
    local top
    top=$(top_level_of "$1") || return 1
    win_geometry "$top"
}

# ini_window FILE: "Left Top Width Height" from the [Window] section.
ini_window() {
    tr -d '\r' <"$1" | sed -n '/^\[Window\]/,/^$/p' |
        awk -F= '/^Left=/ { l = $2 } /^Top=/ { t = $2 } /^Width=/ { w = $2 } /^Height=/ { h = $2 }
                 END { print l, t, w, h }'
}
