#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# GNOME 48: gnome-shell headless on a virtual monitor, with the real
# xdg-desktop-portal, its GNOME backend and the Settings app's shortcut
# provider, started by the test's own private session bus (and a private
# system bus); the program runs natively on it with its desktop entry
# installed in a data folder of the test's.
#
# - the hot key request carries the program's app id (registered with the
#   portal) and the combination to the Settings app's provider, which makes
#   its "Add Keyboard Shortcuts" dialog; while it waits the program says
#   nothing (accepting the dialog is not scriptable here: it is made but not
#   shown on the virtual monitor);
# - without a tray (no AppIndicator extension) `quillet --toggle` hides the
#   window and brings it back;
# - the AppIndicator extension turned on later: the program's item is
#   registered with its watcher, and --toggle still hides and shows.
#
# usage: bash test_gnome.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

PORTAL=/usr/libexec/xdg-desktop-portal
GNOME_PORTAL=/usr/libexec/xdg-desktop-portal-gnome
PROVIDER=/usr/libexec/gnome-control-center-global-shortcuts-provider
PERMISSIONS=/usr/libexec/xdg-permission-store
APPINDICATOR=ubuntu-appindicators@ubuntu.com # gnome-shell-extension-appindicator
# GNOME 48 is installed for this test on Debian 13 only (see scripts/install-deps).
debian13_only "GNOME 48"
for tool in gnome-shell "$PORTAL" "$GNOME_PORTAL" "$PROVIDER" "$PERMISSIONS" dbus-daemon gdbus dbus-monitor; do
    [[ -x "$(command -v "$tool")" ]] ||
        die "$tool is installed (scripts/install-deps: gnome-shell xdg-desktop-portal-gnome gnome-control-center)"
done

desktop_session
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_DATA_HOME/gnome-shell/extensions"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
export WAYLAND_DISPLAY=quillet-gnome
# Settings in a file of the test's (the shell's extensions among them), read
# by the shell and every GNOME part the bus starts.
export GSETTINGS_BACKEND=keyfile
# The program's desktop entry and command as a package installs them: the
# portal takes the app id the program registers only for an installed entry
# whose command is there.
export XDG_DATA_DIRS="$E2E_TMP/share:/usr/local/share:/usr/share" PATH="$E2E_TMP/bin:$PATH"
mkdir -p "$E2E_TMP/share/applications" "$E2E_TMP/bin"
cp "$E2E_LIB_DIR/../../packaging/io.github.quillet.Quillet.desktop" "$E2E_TMP/share/applications/"
cp "$QUILLET_BIN" "$E2E_TMP/bin/quillet"

# system_bus_start: a system bus of the test's own that starts nothing (the
# shell asks it for logind and others, and does without them).
system_bus_start() {
    local dir="$E2E_TMP/system-bus"
    mkdir -p "$dir/services"
    printf '%s\n' '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"' \
        ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">' \
        '<busconfig>' '  <type>system</type>' "  <listen>unix:path=$dir/socket</listen>" \
        '  <auth>EXTERNAL</auth>' "  <servicedir>$dir/services</servicedir>" \
        '  <policy context="default">' '    <allow send_destination="*" eavesdrop="true"/>' \
        '    <allow eavesdrop="true"/>' '    <allow own="*"/>' '  </policy>' '</busconfig>' >"$dir/system.conf"
    dbus-daemon --nofork --nopidfile --config-file="$dir/system.conf" --print-address=1 >"$dir/address" 2>"$dir/log" &
    E2E_PIDS+=("$!")
    wait_until 10 grep -q '^unix:' "$dir/address" || die "start a private system bus" "$(cat "$dir/log")"
    DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$dir/address")
    export DBUS_SYSTEM_BUS_ADDRESS
}

# settings_write EXTENSION...: the shell's settings with these extensions on.
settings_write() {
    local list="" e
    for e in "$@"; do list+="${list:+, }'$e'"; done
    printf '%s\n' '[org/gnome/shell]' "enabled-extensions=[$list]" 'disable-user-extensions=false' \
        'welcome-dialog-last-shown-version='"'999'" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
}

# The window watch: an extension of the test's that logs every window the
# shell maps and unmaps ("quillet-watch added PID CLASS TITLE").
WATCH=quillet-watch@quillet.invalid
mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions/$WATCH"
printf '%s\n' '{"uuid": "'$WATCH'", "name": "window watch", "description": "test", "shell-version": ["48"]}' \
    >"$XDG_DATA_HOME/gnome-shell/extensions/$WATCH/metadata.json"
cat >"$XDG_DATA_HOME/gnome-shell/extensions/$WATCH/extension.js" <<'EOF'
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

function note(what, w) {
    console.log(`quillet-watch ${what} ${w.get_pid()} ${w.get_wm_class()} ${w.get_title()}`);
}

export default class Watch extends Extension {
    enable() {
        this._ids = [global.display.connect('window-created', (d, w) => {
            note('added', w);
            w.connect('notify::title', () => note('titled', w));
            w.connect('unmanaged', () => note('removed', w));
        })];
        console.log('quillet-watch ready');
    }
    disable() {
        this._ids.forEach(id => global.display.disconnect(id));
    }
}
EOF

SHELL_PID=""
SHELL_LOG="$E2E_TMP/gnome-shell.log"
# shell_start: gnome-shell on a virtual monitor; waits until the watch runs.
shell_start() {
    gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800 --wayland-display "$WAYLAND_DISPLAY" \
        >"$SHELL_LOG" 2>&1 &
    SHELL_PID=$!
    E2E_PIDS+=("$SHELL_PID")
    wait_until 60 grep -q 'quillet-watch ready' "$SHELL_LOG" || die "gnome-shell starts" "$(tail -n 40 "$SHELL_LOG")"
    log "gnome-shell $SHELL_PID on $WAYLAND_DISPLAY"
}

# monitor_start: records the calls of the Settings app's shortcut provider, as
# seen on the bus.
MONITOR="$E2E_TMP/monitor.log"
monitor_start() {
    dbus-monitor --session "interface='org.gnome.Settings.GlobalShortcutsProvider'" >"$MONITOR" 2>&1 &
    E2E_PIDS+=("$!")
    wait_until 10 grep -q NameAcquired "$MONITOR" || die "dbus-monitor starts" "$(cat "$MONITOR")"
}
# provider_call METHOD: the arguments of the first call of METHOD on the
# shortcut provider.
provider_call() {
    awk -v m="interface=org.gnome.Settings.GlobalShortcutsProvider; member=$1" \
        'index($0, m) { on = 1; next } /^(method|signal|error)/ { if (on) exit } on' "$MONITOR"
}

# watched EVENT PID: how many times the window watch saw EVENT for a window of PID.
watched() { grep -c "quillet-watch $1 $2 " "$SHELL_LOG"; }
# watched_more EVENT PID COUNT: EVENT for PID was seen more than COUNT times.
watched_more() { (($(watched "$1" "$2") > $3)); }
# key KEYSYM...: presses these keys together on the shell.
key() { /usr/bin/python3 "$E2E_LIB_DIR/gnome_keys.py" "$@"; }
remote() { (cd "$APP_DIR" && QT_QPA_PLATFORM=wayland timeout 10 ./quillet "$@") >>"$APP_DIR.log" 2>&1; }
# toggles LABEL: `quillet --toggle` hides the window and the next brings it back.
toggles() {
    local removed added
    removed=$(watched removed "$APP_PID") added=$(watched added "$APP_PID")
    remote --toggle
    check "$1: --toggle hides the window" wait_until 10 watched_more removed "$APP_PID" "$removed"
    remote --toggle
    check "$1: the next --toggle brings it back" wait_until 10 watched_more added "$APP_PID" "$added"
}
item_registered() { [[ "$(watcher_items)" == *StatusNotifierItem-$APP_PID-* ]]; }
watcher_items() {
    gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>&1
}

system_bus_start
bus_start "org.freedesktop.portal.Desktop=$PORTAL" \
    "org.freedesktop.impl.portal.desktop.gnome=$GNOME_PORTAL" \
    "org.gnome.Settings.GlobalShortcutsProvider=$PROVIDER" \
    "org.freedesktop.impl.portal.PermissionStore=$PERMISSIONS"
settings_write "$WATCH"
shell_start
monitor_start
# The session starts in the overview; Escape leaves it, as a user does.
key 0xff1b

log "--- the hot key: the request reaches GNOME's dialog with the app id"
HOTKEY=("[HotKey]" "Used=1" "fsModifiers=3" "vk=81")
app_install
ini_write "$APP_DIR/quillet.ini" "${HOTKEY[@]}"
QT_QPA_PLATFORM=wayland app_start
require "the window is mapped" wait_until 20 watched_more added "$APP_PID" 0
check "the Add Keyboard Shortcuts dialog's window is made" \
    wait_until 30 grep -q "quillet-watch titled [0-9]* .* Add Keyboard Shortcuts" "$SHELL_LOG"
check "the Settings app's provider is asked to bind for the program's app id" \
    eval 'provider_call BindShortcuts | grep -qF "string \"io.github.quillet.Quillet\""'
check "the provider is offered the shortcut with its combination" \
    eval 'provider_call BindShortcuts | grep -qF "string \"<ctrl><alt>q\""'
check "while the dialog waits the program runs" proc_alive "$APP_PID"
check "while the dialog waits the program says nothing" bash -c "! grep -q 'ホットキー' '$APP_DIR.log'"

log "--- no tray: hiding stays reversible"
toggles "no tray"

log "--- the AppIndicator extension: the item is registered with its watcher"
gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.EnableExtension "$APPINDICATOR" >/dev/null
check "AppIndicator: the program's item is registered with the extension's watcher" \
    wait_until 20 item_registered
toggles "AppIndicator"
kill -TERM "$APP_PID"
check "the program ends" app_wait_exit 10

e2e_finish
