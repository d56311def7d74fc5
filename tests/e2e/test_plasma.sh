#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The hot key on KDE Plasma 6: KWin on a virtual output (it hosts kglobalaccel)
# with the real xdg-desktop-portal and its KDE backend, started by the test's
# own private session bus; the program runs natively on KWin with its desktop
# entry installed in a data folder of the test's.
#
# - the first start binds Ctrl+Alt+Q: kglobalaccel holds the program's
#   component (named after its app id) with the combination active, and the
#   portal opens System Settings on it, as it does at every bind;
# - the key (kglobalaccel's invokeShortcut) hides the window and shows it;
# - a second start finds the binding (ListShortcuts): no System Settings, no
#   window but the program's, and the key still toggles;
#
# usage: bash test_plasma.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

LIBEXEC=/usr/lib/x86_64-linux-gnu/libexec
PORTAL=/usr/libexec/xdg-desktop-portal
KDE_PORTAL=$LIBEXEC/xdg-desktop-portal-kde
PERMISSIONS=/usr/libexec/xdg-permission-store
# Plasma 6 is installed for this test on Debian 13 only (see scripts/install-deps).
debian13_only "Plasma 6"
for tool in kwin_wayland "$PORTAL" "$KDE_PORTAL" "$PERMISSIONS" dbus-daemon dbus-monitor gdbus; do
    [[ -x "$(command -v "$tool")" ]] ||
        die "$tool is installed (scripts/install-deps: kwin-wayland plasma-workspace xdg-desktop-portal-kde systemsettings)"
done

# A session of the test's own, and the desktop's name, by which the portal
# picks its KDE backend. No crash dialog for a desktop part that fails.
desktop_session
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland KDE_SESSION_VERSION=6 KDE_DEBUG=1
export WAYLAND_DISPLAY=quillet-kwin
# The program's desktop entry and command as a package installs them: the
# portal takes the app id the program registers only for an installed entry
# whose command is there.
export XDG_DATA_DIRS="$E2E_TMP/share:/usr/local/share:/usr/share" PATH="$E2E_TMP/bin:$PATH"
mkdir -p "$E2E_TMP/share/applications" "$E2E_TMP/bin"
cp "$E2E_LIB_DIR/../../packaging/io.github.quillet.Quillet.desktop" "$E2E_TMP/share/applications/"
cp "$QUILLET_BIN" "$E2E_TMP/bin/quillet"

bus_start "org.freedesktop.portal.Desktop=$PORTAL" \
    "org.freedesktop.impl.portal.desktop.kde=$KDE_PORTAL" \
    "org.freedesktop.impl.portal.PermissionStore=$PERMISSIONS"

# kwin_start: KWin on a virtual output, on this bus; its scripts' output
# (the window watch below) goes to its log. Waits for its socket and its
# shortcut service.
KWIN_PID=""
KWIN_LOG="$E2E_TMP/kwin.log"
kwin_start() {
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES='kwin_scripting=true' \
        kwin_wayland --virtual --no-lockscreen --width 1280 --height 800 --socket "$WAYLAND_DISPLAY" \
        >"$KWIN_LOG" 2>&1 &
    KWIN_PID=$!
    E2E_PIDS+=("$KWIN_PID")
    wait_until 30 kglobalaccel_up || die "kwin_wayland starts" "$(tail -n 30 "$KWIN_LOG")"
    [[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]] || die "kwin_wayland listens on $WAYLAND_DISPLAY"
    log "kwin_wayland $KWIN_PID on $WAYLAND_DISPLAY"
}
kglobalaccel_up() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.kde.kglobalaccel 2>/dev/null | grep -q true
}

# watch_windows: a KWin script that logs every window added, removed and
# activated ("quillet-watch added PID CLASS CAPTION").
watch_windows() {
    cat >"$E2E_TMP/watch.js" <<'EOF'
function note(what, w) {
    if (w)
        print("quillet-watch " + what + " " + w.pid + " " + w.resourceClass + " " + w.caption);
}
workspace.windowList().forEach(function (w) { note("present", w); });
workspace.windowAdded.connect(function (w) { note("added", w); });
workspace.windowRemoved.connect(function (w) { note("removed", w); });
workspace.windowActivated.connect(function (w) { note("activated", w); });
print("quillet-watch ready");
EOF
    local id
    id=$(gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.loadScript "$E2E_TMP/watch.js" quillet-watch | grep -o '[0-9]\+' | head -n 1)
    [[ -n "$id" ]] || die "KWin loads the window watch"
    gdbus call --session --dest org.kde.KWin --object-path "/Scripting/Script$id" --method org.kde.kwin.Script.run \
        >/dev/null || die "KWin runs the window watch"
    wait_until 10 grep -q 'quillet-watch ready' "$KWIN_LOG" || die "the window watch reports" "$(tail "$KWIN_LOG")"
}

# monitor_start: records every call to the portal's global shortcuts, as seen
# on the bus.
MONITOR="$E2E_TMP/monitor.log"
monitor_start() {
    dbus-monitor --session "interface='org.freedesktop.portal.GlobalShortcuts'" >"$MONITOR" 2>&1 &
    E2E_PIDS+=("$!")
    wait_until 10 grep -q NameAcquired "$MONITOR" || die "dbus-monitor starts" "$(cat "$MONITOR")"
}

# watched EVENT PID: how many times the window watch saw EVENT for a window of PID.
watched() { grep -c "^js: quillet-watch $1 $2 " "$KWIN_LOG"; }
# watched_more EVENT PID COUNT: EVENT for PID was seen more than COUNT times.
watched_more() { (($(watched "$1" "$2") > $3)); }

COMPONENT=io.github.quillet.Quillet
COMPONENT_PATH=/component/io_github_quillet_Quillet
# shortcut_keys: the keys kglobalaccel holds for the program's hot key.
shortcut_keys() {
    gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
        --method org.kde.KGlobalAccel.shortcutKeys "['$COMPONENT', 'hotkey-1', '', '']" 2>&1
}
# press: the hot key, as kglobalaccel takes it.
press() {
    gdbus call --session --dest org.kde.kglobalaccel --object-path "$COMPONENT_PATH" \
        --method org.kde.kglobalaccel.Component.invokeShortcut hotkey-1 >/dev/null
}
# press_toggles LABEL: the key hides the window and the next press shows it.
press_toggles() {
    local removed added
    removed=$(watched removed "$APP_PID") added=$(watched added "$APP_PID")
    press
    check "$1: the key hides the window" wait_until 10 watched_more removed "$APP_PID" "$removed"
    press
    check "$1: the next press shows it again" wait_until 10 watched_more added "$APP_PID" "$added"
}
# ours PID: PID runs in this test's session (its runtime folder).
ours() { tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; }
# settings_pids: the System Settings or KIO client processes of this session.
settings_pids() {
    local p
    for p in $(pgrep '^(systemsettings|kioclient5?|kde-open5?)$'); do
        ours "$p" && echo "$p"
    done
}
settings_open() { [[ -n "$(settings_pids)" ]]; }

kwin_start
watch_windows
monitor_start

HOTKEY=("[HotKey]" "Used=1" "fsModifiers=3" "vk=81")
CTRL_ALT_Q=$((0x04000000 | 0x08000000 | 0x51)) # Qt::CTRL | Qt::ALT | Qt::Key_Q, as kglobalaccel lists keys

log "--- first start: the key is bound"
app_install
ini_write "$APP_DIR/quillet.ini" "${HOTKEY[@]}"
QT_QPA_PLATFORM=wayland app_start
require "first start: the window is mapped" wait_until 20 watched_more added "$APP_PID" 0
check "first start: kglobalaccel holds the program's component, named after its app id" \
    wait_until 20 bash -c "gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
        --method org.kde.KGlobalAccel.allComponents | grep -qF \"'$COMPONENT_PATH'\""
key_active() { [[ "$(shortcut_keys)" == *"[$CTRL_ALT_Q, "* ]]; }
check "first start: Ctrl+Alt+Q is the shortcut's active key" wait_until 10 key_active
log "kglobalaccel keys of hotkey-1: $(shortcut_keys)"
press_toggles "first start"
check "first start: no hot key message" bash -c "! grep -q 'ホットキー' '$APP_DIR.log'"
# The portal opens System Settings on the component at every bind; where
# Plasma's scheme handler is not set up, KIO's client shows its error instead.
settings_window() { grep -qE "^js: quillet-watch added [0-9]+ (org\.kde\.)?(systemsettings|kioclient) " "$KWIN_LOG"; }
check "first start: the portal opens its settings window (System Settings or KIO's error)" \
    wait_until 20 settings_window
log "$(grep -E 'quillet-watch added [0-9]+ (org\.kde\.)?(systemsettings|kioclient) ' "$KWIN_LOG")"
for pid in $(settings_pids); do
    log "ending $(cat "/proc/$pid/comm") $pid"
    E2E_PIDS+=("$pid")
    stop_pid "$pid"
done
kill -TERM "$APP_PID"
check "first start: the program ends" app_wait_exit 10

log "--- second start: the binding is found, nothing opens"
WATCH_MARK=$(wc -l <"$KWIN_LOG")
MONITOR_MARK=$(wc -l <"$MONITOR")
QT_QPA_PLATFORM=wayland app_start
require "second start: the window is mapped" wait_until 20 watched_more added "$APP_PID" 0
press_toggles "second start"
# After a round of key presses the program has taken the list's answer and
# sent whatever it sends after it.
calls() { tail -n +"$MONITOR_MARK" "$MONITOR" | grep -o "member=$1\$" | wc -l; }
check_eq "second start: the binding is found by ListShortcuts" 1 "$(calls ListShortcuts)"
check_eq "second start: nothing is bound again" 0 "$(calls BindShortcuts)"
check_eq "second start: no window but the program's was mapped" "" \
    "$(tail -n +"$WATCH_MARK" "$KWIN_LOG" | grep '^js: quillet-watch added' | grep -v " $APP_PID ")"
check_eq "second start: no System Settings or KIO client runs" "" "$(settings_pids)"
check "second start: no hot key message" bash -c "! grep -q 'ホットキー' '$APP_DIR.log'"

kill -TERM "$APP_PID"
check "second start: the program ends" app_wait_exit 10

e2e_finish
