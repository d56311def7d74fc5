#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The hot key through the real KDE portal stack of the machine: xdg-desktop-portal,
# xdg-desktop-portal-kde and kglobalaccel5, activated on a private session bus
# from service files of the test's own, under Xvfb with XDG_CURRENT_DESKTOP=KDE.
# The program runs as an X11 client with WAYLAND_DISPLAY set, so it asks the
# portal for its hot key; kglobalaccel5 grabs the key on the X display, where
# xdotool presses it.
#
# - the first start binds Ctrl+Alt+Q (kglobalaccel lists the program's
#   component) and shows no message;
# - the key press hides the window and the next one shows it again;
# - a second start finds the binding and the key press still toggles.
#
# usage: bash test_kde_portal.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

PORTAL=/usr/libexec/xdg-desktop-portal
KDE_PORTAL=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
KGLOBALACCEL=/usr/bin/kglobalaccel5
# Only Debian 12's Plasma 5.27 stack is installed for this test (see scripts/install-deps).
if [[ ! -x $KGLOBALACCEL ]] && ! grep -q '^VERSION_CODENAME=bookworm' /etc/os-release; then
    echo "test_kde_portal: skipped: no Plasma 5 portal stack on this release" >&2
    exit 77
fi
for tool in "$PORTAL" "$KDE_PORTAL" "$KGLOBALACCEL" xdotool dbus-daemon; do
    [[ -x "$(command -v "$tool")" ]] ||
        die "$tool is installed (scripts/install-deps: xdg-desktop-portal xdg-desktop-portal-kde libkf5globalaccel-bin)"
done

x_start
# The portal picks its backends by the desktop's name; the services the bus
# starts inherit the environment of the bus.
export XDG_CURRENT_DESKTOP=KDE
bus_start "org.freedesktop.portal.Desktop=$PORTAL" \
    "org.freedesktop.impl.portal.desktop.kde=$KDE_PORTAL" \
    "org.kde.kglobalaccel=$KGLOBALACCEL" \
    "org.freedesktop.impl.portal.PermissionStore=/usr/libexec/xdg-permission-store"
# Not a real compositor: only so that the program takes the portal for its hot key.
export WAYLAND_DISPLAY=quillet-kde-$$
# jwm gives the window a frame and the focus, as on a desktop.
wm_start 2>/dev/null || true

HOTKEY=("[HotKey]" "Used=1" "fsModifiers=3" "vk=81")

# kglobalaccel_components: the components kglobalaccel holds shortcuts for.
kglobalaccel_components() {
    dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
        org.kde.KGlobalAccel.allComponents 2>/dev/null | sed -n 's/^ *object path "\(.*\)"$/\1/p'
}

# press_toggles RUN: the key press hides the shown window, the next shows it.
press_toggles() {
    win_shown "$APP_WIN" || wait_until 5 win_shown "$APP_WIN"
    xdotool key --clearmodifiers ctrl+alt+q
    check "$1: the key press hides the window" wait_until 10 win_withdrawn "$APP_WIN"
    xdotool key --clearmodifiers ctrl+alt+q
    check "$1: the next key press shows it again" wait_until 10 win_shown "$APP_WIN"
}

app_install
ini_write "$APP_DIR/quillet.ini" "${HOTKEY[@]}"
app_start
require "first start: window appears" app_wait_window 20
check "first start: kglobalaccel holds the program's shortcut" \
    wait_until 20 bash -c 'dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
        org.kde.KGlobalAccel.allComponents 2>/dev/null | grep -q "component/"'
log "kglobalaccel components: $(kglobalaccel_components | paste -sd ' ' -)"
nap 1 # the answer reaches the program after kglobalaccel took the key
press_toggles "first start"
check "first start: no hot key message" bash -c "! grep -q 'ホットキー' '$APP_DIR.log'"
app_term_ok() {
    kill -TERM "$APP_PID"
    app_wait_exit 10 || app_kill
}
app_term_ok

log "--- second start: the binding is found again"
app_start
require "second start: window appears" app_wait_window 20
nap 2
press_toggles "second start"
check "second start: no hot key message" bash -c "! grep -q 'ホットキー' '$APP_DIR.log'"
app_term_ok

bus_stop
e2e_finish
