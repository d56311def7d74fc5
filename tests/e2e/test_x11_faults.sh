#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# X11 desktops beyond the plain case:
# - the XEmbed tray icon (trayer, tint2 under openbox) answers a left press
#   (the window hides and shows) and a right press (the tray menu) while the
#   settings dialog or the rename box is open, and the dialog is still open
#   and answering after;
# - under openbox with a tray but no task bar, a settings dialog minimised
#   from its title bar comes back with the window on the hot key, and the
#   window takes input once the dialog is closed;
# - the first toggle (--toggle, as the hot key does) after the window manager restored a minimised
#   window hides it again (none is lost);
# - on a scaled display (QT_SCALE_FACTOR=2, Xft.dpi: 192) a widened window
#   keeps its stored height, and the size stays the same to the pixel over
#   three more sessions;
# - a window left mostly on a monitor that is gone comes back wholly on the
#   remaining one (icewm, openbox).
#
# usage: bash test_x11_faults.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
e2e_init "$@"

for tool in xrandr xrdb icewm; do
    command -v "$tool" >/dev/null || { echo "$E2E_NAME: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done

# One screen as wide as two monitors side by side; the monitors are set with
# xrandr --setmonitor where they matter.
XVFB_ARGS=(-screen 0 2560x800x24)
x_start

HOTKEY=('[HotKey]' Used=1 fsModifiers=3 vk=84 '')
hot_key() { bounded 10 xdotool key ctrl+alt+t; }

# shot NAME: a screenshot of the whole screen beside the build, for a look.
shot() { timeout 20 "$E2E_TMP/xtool" png root "${QUILLET_E2E_SHOTS:-$QUILLET_BUILD}/e2e-x11-$1.png"; }

# open_box KIND: opens the settings dialog (settings) or the rename box
# (rename) from the tab strip; sets DIALOG.
open_box() {
    local key=F12 title='設定'
    [[ $1 == rename ]] && key=F2 title='タブの名前の変更'
    win_focus "$APP_WIN" || return 1
    bounded 10 xdotool mousemove --window "$APP_WIN" 20 "$(tab_strip_y)" click 1 && press "$key" || return 1
    DIALOG=$(app_window_named "$title" 10)
}

# dialog_answers: DIALOG is still shown, answers pings, and closes when asked
# to (WM_DELETE_WINDOW, as its close button).
dialog_answers() {
    win_shown "$DIALOG" && win_sync "$DIALOG" && win_close "$DIALOG" || return 1
    wait_until 5 bash -c "! xwininfo -id $DIALOG 2>/dev/null | grep -q IsViewable"
}

# menu_closed: APP_MENU is no longer shown.
menu_closed() { [[ -n "$APP_MENU" ]] && ! win_shown "$APP_MENU"; }

# tray_during_dialogs HOST: a left press, another, and a right press on the
# icon while each of the two dialogs is open.
tray_during_dialogs() {
    local host=$1 kind
    app_install
    app_start
    require "$host: window appears" app_wait_window 15
    require "$host: icon embedded" tray_find_icon 20
    for kind in settings rename; do
        require "$host, $kind open: the dialog opens" open_box "$kind"
        require "$host, $kind open: left press" tray_press 1
        check "$host, $kind open: left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
        [[ $kind == settings ]] && shot "$host-$kind-hidden"
        require "$host, $kind open: left press again" tray_press 1
        check "$host, $kind open: left press shows the window" wait_until 5 win_shown "$APP_WIN"
        require "$host, $kind open: right press" tray_press 3
        APP_MENU=""
        if menu_wait 5; then
            pass "$host, $kind open: right press opens the tray menu"
            [[ $kind == settings ]] && shot "$host-$kind-menu"
            require "$host, $kind open: Escape closes the menu" press Escape
            check "$host, $kind open: the menu closes" wait_until 5 menu_closed
        else
            fail "$host, $kind open: right press opens the tray menu" "no menu within 5 s"
        fi
        check "$host, $kind open: the dialog is still open and answers (it closes when asked)" dialog_answers
    done
    require "$host: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    app_wait_exit 10 || die "$host: program ends" "still running"
}

log "=== the tray while a dialog is open"
tray_start
tray_during_dialogs trayer
stop_pid "$TRAY_PID"
openbox_start
tint2_start
tray_during_dialogs tint2
stop_pid "$TRAY_PID"

log "=== openbox with a tray but no task bar: the settings dialog minimised from its title bar"
# openbox iconifies the window with its dialog; the window goes to the tray.
tray_start
app_install
ini_write "$APP_DIR/quillet.ini" "${HOTKEY[@]}"
app_start
require "window appears" app_wait_window 15
require "settings dialog opens" open_box settings
require "minimise the dialog as its title bar does" bounded 10 xdotool windowminimize "$DIALOG"
require "the dialog is iconified" wait_until 5 bash -c "! xwininfo -id $DIALOG | grep -q IsViewable"
shot minimised-dialog
require "hot key" hot_key
check "hot key: the window is shown" wait_until 5 win_shown "$APP_WIN"
check "hot key: the dialog is shown with it" wait_until 5 win_shown "$DIALOG"
shot minimised-dialog-back
check "the dialog answers (it closes when asked)" dialog_answers
require "click into the edit area" memo_click "$APP_WIN"
require "type into the window" type_more "typed after"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "minimised dialog: program ends" "still running"
check_file_bytes "the window took the typing" "$APP_DIR/Memo/0.txt" $'typed after\r\n'
stop_pid "$TRAY_PID"

# Without a tray or a hot key a title bar's minimise stays an ordinary one (with
# a hot key it hides the window, which the window manager cannot restore).
log "=== openbox without a panel: the first toggle after a restore by the window manager"
app_install
app_start
require "window appears" app_wait_window 15
require "minimise request" bounded 10 xdotool windowminimize "$APP_WIN"
require "window minimised" wait_until 5 bash -c "! xwininfo -id $APP_WIN | grep -q IsViewable"
require "restore through the window manager (_NET_ACTIVE_WINDOW)" bounded 10 xdotool windowactivate "$APP_WIN"
require "window shown again" wait_until 5 win_shown "$APP_WIN"
require "program has seen it" win_sync "$APP_WIN"
require "first --toggle from a second start" bash -c "cd '$APP_DIR' && timeout 10 ./quillet --toggle"
check "the first toggle after the restore hides the window" wait_until 5 bash -c "! xwininfo -id $APP_WIN | grep -q IsViewable"
require "--show brings it back" bash -c "cd '$APP_DIR' && timeout 10 ./quillet --show"
require "window shown" wait_until 5 win_shown "$APP_WIN"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "restore: program ends" "still running"

# scaled_sessions LABEL: under the scale of the current environment, a window
# widened by the user in the first session, then three sessions untouched:
# the stored geometry of each.
scaled_sessions() {
    local label=$1 session x y w h stored=()
    app_install
    ini_write "$APP_DIR/quillet.ini" '[Window]' Height=334 Width=431 Top=20 Left=40 RunTasktray=0 ''
    for session in 1 2 3 4; do
        app_start
        require "$label, session $session: window appears" app_wait_window 15
        require "$label, session $session: program is idle" win_sync "$APP_WIN"
        if ((session == 1)); then
            read -r x y w h < <(win_geometry "$APP_WIN")
            require "$label: widen the window by 40 device pixels" bounded 10 xdotool windowsize --sync "$APP_WIN" $((w + 40)) "$h"
            require "$label: program has seen it" win_sync "$APP_WIN"
        fi
        require "$label, session $session: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
        app_wait_exit 10 || die "$label, session $session: program ends" "still running"
        stored+=("$(ini_window "$APP_DIR/quillet.ini")")
        log "$label, session $session: stored ${stored[-1]}"
    done
    read -r _ _ w h <<<"${stored[0]}"
    check_eq "$label: widening keeps the stored height" 334 "$h"
    check "$label: widening gives a wider window ($w)" test "$w" -gt 431
    check_eq "$label: three untouched sessions keep the size to the pixel" \
        "${stored[0]}|${stored[0]}|${stored[0]}" "${stored[1]}|${stored[2]}|${stored[3]}"
}

log "=== a scaled display under openbox"
APP_PREFIX=(env QT_SCALE_FACTOR=2)
scaled_sessions "QT_SCALE_FACTOR=2"
APP_PREFIX=()
require "Xft.dpi: 192" bash -c "printf 'Xft.dpi: 192\n' | xrdb -merge"
scaled_sessions "Xft.dpi: 192"
require "Xft.dpi back" xrdb -remove

log "=== a window left on a monitor that is gone"
# The session before had two monitors side by side; this one has only the left.
require "one 1280x800 monitor" xrandr --setmonitor LEFT 1280/338x800/211+0+0 screen
# lost_monitor WM: the window stored with 6 pixels on the left monitor.
lost_monitor() {
    local x y w h
    app_install
    ini_write "$APP_DIR/quillet.ini" '[Window]' Height=400 Width=500 Top=100 Left=1274 RunTasktray=0 ''
    app_start
    require "$1: window appears" app_wait_window 15
    require "$1: program is idle" win_sync "$APP_WIN"
    shot "lost-monitor-$1"
    read -r x y w h < <(outer_geometry "$APP_WIN")
    check "$1: the window is wholly on the monitor ($x $y $w $h)" \
        test "$x" -ge 0 -a "$y" -ge 0 -a $((x + w)) -le 1280 -a $((y + h)) -le 800
    require "$1: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    app_wait_exit 10 || die "$1: program ends" "still running"
    read -r _ _ w h < <(ini_window "$APP_DIR/quillet.ini")
    check_eq "$1: its size is kept" "500 400" "$w $h"
}
lost_monitor openbox
stop_pid "$WM_PID"
mkdir -p "$E2E_TMP/home-icewm"
HOME="$E2E_TMP/home-icewm" icewm >"$E2E_TMP/icewm.log" 2>&1 &
WM_PID=$!
E2E_PIDS+=("$WM_PID")
wm_owned icewm "$WM_PID"
lost_monitor icewm

e2e_finish
