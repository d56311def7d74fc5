#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Wayland sessions: the program runs natively (QT_QPA_PLATFORM=wayland) on a
# headless weston and a headless sway, with a stand-in of the desktop portal's
# global shortcuts (portal_double.py) on a private session bus.
#
# - the hot key is bound through the portal with the configured combination,
#   and the portal's activation shows and hides the window (seen in sway's
#   window tree);
# - no portal, a portal without global shortcuts, a refused binding, a binding
#   that leaves the shortcut out and a mouse-button hot key each end in a
#   message, and the program keeps running;
# - the stored Left and Top survive a Wayland run byte for byte;
# - text typed under Wayland is saved when SIGTERM ends the program;
# - under XWayland (an X11 client with WAYLAND_DISPLAY set) the portal is used too.
#
# usage: bash test_wayland.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

PYTHON=/usr/bin/python3 # the system one: it has dbus-python and gi
DOUBLE="$E2E_LIB_DIR/portal_double.py"
for tool in weston sway swaymsg wtype jq dbus-daemon setpriv; do
    command -v "$tool" >/dev/null || die "$tool is installed (scripts/install-deps)"
done
"$PYTHON" -c 'import dbus, gi' 2>/dev/null || die "python3-dbus and python3-gi are installed (scripts/install-deps)"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY XAUTHORITY SESSION_MANAGER QT_IM_MODULE XMODIFIERS
export XDG_RUNTIME_DIR="$E2E_TMP/wl-runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

DOUBLE_PID=""
RECORD=""
COMPOSITOR_PID=""

# double_start MODE [tray]: the portal stand-in on the bus, answering in MODE
# (accept, refuse, drop, none), with a tray host's watcher too when asked;
# waits until it owns the portal's name.
double_start() {
    RECORD="$E2E_TMP/portal-$1.$RANDOM.log"
    : >"$RECORD"
    "$PYTHON" "$DOUBLE" "$1" "$RECORD" ${2:+"$2"} >>"$E2E_TMP/double.log" 2>&1 &
    DOUBLE_PID=$!
    E2E_PIDS+=("$DOUBLE_PID")
    local deadline=$((SECONDS + (10) * E2E_PATIENCE))
    until grep -qx ready "$RECORD"; do
        proc_alive "$DOUBLE_PID" && ((SECONDS < deadline)) || die "portal stand-in ($1) starts" "$(cat "$E2E_TMP/double.log")"
        nap 0.05
    done
}

double_stop() {
    [[ -n "$DOUBLE_PID" ]] && stop_pid "$DOUBLE_PID"
    DOUBLE_PID=""
}

# wait_record LINE [SECONDS]: waits (10 s by default) until the stand-in has
# recorded LINE (a whole line).
wait_record() {
    local deadline=$((SECONDS + (${2:-10}) * E2E_PATIENCE))
    until grep -qxF -- "$1" "$RECORD"; do
        ((SECONDS >= deadline)) && return 1
        nap 0.05
    done
}

# wait_record_prefix TEXT [SECONDS]: like wait_record, for a line starting with TEXT.
wait_record_prefix() {
    local deadline=$((SECONDS + (${2:-10}) * E2E_PATIENCE))
    until grep -q "^$1" "$RECORD"; do
        ((SECONDS >= deadline)) && return 1
        nap 0.05
    done
}

# weston_start: a headless weston on a socket of its own; sets WAYLAND_DISPLAY.
weston_start() {
    export WAYLAND_DISPLAY="quillet-weston-$$"
    weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" \
        --width=1280 --height=800 >"$E2E_TMP/weston.log" 2>&1 &
    COMPOSITOR_PID=$!
    E2E_PIDS+=("$COMPOSITOR_PID")
    wait_socket "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || die "weston starts" "$(cat "$E2E_TMP/weston.log")"
}

compositor_stop() {
    stop_pid "$COMPOSITOR_PID"
    COMPOSITOR_PID=""
}

wait_socket() {
    local deadline=$((SECONDS + (10) * E2E_PATIENCE))
    until [[ -S "$1" ]]; do
        proc_alive "$COMPOSITOR_PID" && ((SECONDS < deadline)) || return 1
        nap 0.05
    done
}

# app_wayland_start SETTINGS-LINE...: a fresh copy with these settings,
# started natively on the compositor.
app_wayland_start() {
    app_install
    ini_write "$APP_DIR/quillet.ini" "$@"
    QT_QPA_PLATFORM=wayland app_start
}

# wait_log TEXT [SECONDS]: waits (10 s by default) until the program has
# printed TEXT (every message it shows, it also prints).
wait_log() {
    local deadline=$((SECONDS + (${2:-10}) * E2E_PATIENCE))
    until app_log | grep -qF -- "$1"; do
        ((SECONDS >= deadline)) && return 1
        nap 0.1
    done
}

# app_term LABEL: SIGTERM; the program must end through its own shut-down.
app_term() {
    kill -TERM "$APP_PID"
    if app_wait_exit 10 && ((APP_STATUS != 143)); then
        pass "$1: SIGTERM ends the program through its shut-down (status $APP_STATUS)"
    else
        fail "$1: SIGTERM ends the program through its shut-down" "status '$APP_STATUS'" "$(app_log)"
        proc_alive "$APP_PID" && app_kill
    fi
}

HOTKEY=("[HotKey]" "Used=1" "fsModifiers=3" "vk=81")
STORED=("[Window]" "Left=-1200" "Top=30000" "Width=500" "Height=400" "RunTasktray=0")
NOT_OFFERED='このデスクトップはグローバルホットキーを提供していません'
REFUSED='デスクトップがこの組み合わせの登録を断りました'
NOT_BOUND='ホットキーはまだ割り当てられていません。'
WAY_BACK='デスクトップのキーボードショートカットの設定でコマンド「quillet --toggle」を'
MOUSE='このデスクトップではマウスのボタンをホットキーにできません'

# ------------------------------------------------------------------ weston

bus_start
weston_start
log "weston $COMPOSITOR_PID on $WAYLAND_DISPLAY, bus $BUS_PID"

log "--- weston: the portal binds the hot key; the position survives"
double_start accept
app_wayland_start "${STORED[@]}" "${HOTKEY[@]}"
check "weston, accept: the portal is asked for a session" wait_record CreateSession
check "weston, accept: the shortcut's trigger is the configured Ctrl+Alt+Q" \
    wait_record "BindShortcuts hotkey-1 CTRL+ALT+q"
check_eq "weston, accept: the app id is registered first, the shortcut offered with the session, listed, then bound" \
    "Register io.github.quillet.Quillet|CreateSession|Offered hotkey-1 CTRL+ALT+q|ListShortcuts|BindShortcuts hotkey-1 CTRL+ALT+q" \
    "$(grep -v '^ready' "$RECORD" | paste -sd '|' -)"
check "weston, accept: no message" bash -c "sleep 1; ! grep -q 'ホットキー' '$APP_DIR.log'"
app_term "weston, accept"
# A second start finds the binding the desktop keeps for the session and binds nothing.
: >"$RECORD"
QT_QPA_PLATFORM=wayland app_start
check "weston, second start: the binding is found by ListShortcuts" wait_record "ListShortcuts hotkey-1"
nap 0.5
check "weston, second start: nothing is bound again" bash -c "! grep -q '^BindShortcuts' '$RECORD'"
kill -USR1 "$DOUBLE_PID"
check "weston, second start: the found shortcut's activation reaches the program" wait_record "Activated hotkey-1"
check "weston, second start: no message" bash -c "! grep -q 'ホットキー' '$APP_DIR.log'"
app_term "weston, second start"
stored_left_top=$(awk '/^\[/ { section = $0 } section ~ /^\[Window\]/ && /^(Left|Top)=/' "$APP_DIR/quillet.ini" | paste -sd ' ' -)
check_eq "weston: Left and Top are kept byte for byte" $'Left=-1200\r Top=30000\r' "$stored_left_top"
check "weston: the size is still written" grep -q '^Width=' "$APP_DIR/quillet.ini"
double_stop

# Each refusal: a message naming why, and the program goes on.
# An empty list after an accepted binding is not a refusal: the desktop waits
# for the user in its keyboard settings, and the message says so.
for case in "none:$NOT_OFFERED" "refuse:$REFUSED" "drop:$NOT_BOUND" "absent:$NOT_OFFERED" "button:$MOUSE"; do
    mode=${case%%:*} message=${case#*:}
    log "--- weston: $mode"
    settings=("${HOTKEY[@]}")
    case $mode in
        absent) ;;
        button) settings=("[HotKey]" "Used=1" "fsModifiers=3" "vk=1"); double_start accept ;;
        *) double_start "$mode" ;;
    esac
    app_wayland_start "${settings[@]}"
    [[ $mode == drop ]] || message="ホットキーを登録できませんでした。$message"
    check "weston, $mode: the message says why" wait_log "$message"
    [[ $mode == drop ]] && check "weston, drop: the message says where to assign the key" \
        wait_log "デスクトップのキーボードショートカットの設定で Quillet のショートカットにキーを割り当ててください"
    nap 0.5
    check "weston, $mode: the program keeps running" proc_alive "$APP_PID"
    [[ $mode == button ]] && check "weston, button: nothing is asked of the portal" bash -c "! grep -q CreateSession '$RECORD'"
    app_term "weston, $mode"
    double_stop
done
# A first start (no settings file) with neither a tray nor a hot key says how
# to bring a hidden window back.
log "--- weston: first start without a tray or hot key"
app_install
QT_QPA_PLATFORM=wayland app_start
check "weston, first start: the message tells to bind quillet --toggle in the keyboard settings" wait_log "$WAY_BACK"
app_term "weston, first start"
check "weston, first start: Left and Top are written with the settings" \
    bash -c "grep -q '^Left=' '$APP_DIR/quillet.ini' && grep -q '^Top=' '$APP_DIR/quillet.ini'"
check_eq "weston, first start: the settings file has the format's 18 lines" 18 "$(wc -l <"$APP_DIR/quillet.ini")"
compositor_stop

# ------------------------------------------------------------------ sway

log "--- sway: the hot key shows and hides the window; typed text is saved"
sway_start
log "sway $COMPOSITOR_PID on $WAYLAND_DISPLAY${SWAY_USER:+ as $SWAY_USER}"
# With a tray the hot key hides the window; without one it would only minimise it.
double_start accept tray
app_wayland_start "${HOTKEY[@]}"
require "sway: the window is shown" sway_wait_windows Quillet 15
require "sway: the shortcut is bound" wait_record "BindShortcuts hotkey-1 CTRL+ALT+q"
require "sway: the tray icon is registered" wait_record_prefix 'RegisterStatusNotifierItem '
nap 0.3 # the answer to the binding is on its way to the program
kill -USR1 "$DOUBLE_PID"
check "sway: the portal's activation hides the window" sway_wait_windows ""
kill -USR1 "$DOUBLE_PID"
check "sway: the next activation shows it again" sway_wait_windows Quillet
# wtype uploads a keymap of its own with each run, and the first key after it
# may come before the program has taken it: a harmless key goes first.
require "sway: type into the window" timeout 10 wtype -k End -s 300 -d 20 'wayland text'
# Another program puts text on the clipboard, the window is hidden right
# after the typing (before the autosave), and the tray menu's Paste is chosen.
# (The compositor tells only the focused window about a new clipboard: text
# copied while the window is hidden is not seen until it is shown.)
wl-copy --foreground 'クリップ' >"$E2E_TMP/wl-copy.log" 2>&1 &
CLIP_PID=$!
E2E_PIDS+=("$CLIP_PID")
nap 0.5
kill -USR1 "$DOUBLE_PID"
check "sway: hidden again right after typing" sway_wait_windows ""
item=$(sed -n 's/^RegisterStatusNotifierItem //p' "$RECORD" | head -n 1)
check "sway: Paste chosen in the tray menu (dbusmenu Event)" "$PYTHON" "$E2E_LIB_DIR/dbusmenu_click.py" "$item" '貼り付け'
nap 1
check "sway: Paste while hidden does not end the program" proc_alive "$APP_PID"
stop_pid "$CLIP_PID"
app_term "sway"
check "sway: the note holds the typed text and the clipboard's current text after it" \
    grep -qF 'wayland textクリップ' "$APP_DIR/Memo/0.txt"
double_stop

log "--- sway without a tray or hot key: hiding stays reversible"
# remote ARG...: another start of the same copy, as a user would type it.
remote() { (cd "$APP_DIR" && QT_QPA_PLATFORM=wayland timeout 10 ./quillet "$@") >>"$APP_DIR.log" 2>&1; }
app_wayland_start "[Window]" "Width=500" "Height=400" "RunTasktray=0"
require "sway, no tray: the window is shown" sway_wait_windows Quillet 15
remote --toggle
check "sway, no tray: --toggle hides the window" sway_wait_windows ""
remote --show
check "sway, no tray: --show brings it back" sway_wait_windows Quillet
remote --toggle
check "sway, no tray: --toggle hides it again" sway_wait_windows ""
remote --toggle
check "sway, no tray: --toggle brings it back" sway_wait_windows Quillet
remote --toggle
sway_wait_windows "" || fail "sway, no tray: hidden before the second start"
remote
check "sway, no tray: a second start brings it back" sway_wait_windows Quillet
check "sway, no tray: the program still runs" proc_alive "$APP_PID"
app_term "sway, no tray"
# sway tiled the window over the whole output: that is not the user's size.
check_eq "sway: the tiled size does not replace the stored one" "Width=500 Height=400" \
    "$(grep -E '^(Width|Height)=' "$APP_DIR/quillet.ini" | head -n 2 | tr -d '\r' | sort -r | paste -sd ' ' -)"

double_start refuse
app_wayland_start "${HOTKEY[@]}"
check "sway, refuse: a message box is shown beside the window" sway_wait_windows "Quillet quillet" 15
check "sway, refuse: the message says why" wait_log "$REFUSED"
app_term "sway, refuse"
double_stop
compositor_stop

# ------------------------------------------------------------------ XWayland

log "--- XWayland: an X11 client with WAYLAND_DISPLAY set uses the portal"
saved_bus=$DBUS_SESSION_BUS_ADDRESS
x_start
export DBUS_SESSION_BUS_ADDRESS=$saved_bus WAYLAND_DISPLAY=quillet-xwayland-$$
tray_start
double_start accept
app_install
ini_write "$APP_DIR/quillet.ini" "${HOTKEY[@]}"
app_start
require "XWayland: window appears" app_wait_window 15
check "XWayland: the shortcut is bound through the portal" wait_record "BindShortcuts hotkey-1 CTRL+ALT+q"
nap 0.3
kill -USR1 "$DOUBLE_PID"
deadline=$((SECONDS + (10) * E2E_PATIENCE))
until win_withdrawn "$APP_WIN" || ((SECONDS >= deadline)); do nap 0.1; done
check "XWayland: the portal's activation hides the window" win_withdrawn "$APP_WIN"
app_term "XWayland"
double_stop
bus_stop

e2e_finish
