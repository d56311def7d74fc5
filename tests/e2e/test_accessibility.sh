#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# What a screen reader sees, through the real AT-SPI stack: a private session
# bus that can start nothing (its only service folder is our own, empty one),
# the accessibility bus of at-spi-bus-launcher and the at-spi2-registryd
# registry, and a pyatspi client (atspi_client.py). The client lists the tabs by
# name and sees the selected one; it follows the tabs chosen with the arrow
# keys, a rename, a New and a drag, both by reading the tree and by the events
# it hears; the rename box and the settings dialog name all their controls.
#
# usage: bash test_accessibility.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

LAUNCHER=/usr/libexec/at-spi-bus-launcher
REGISTRY=/usr/libexec/at-spi2-registryd
CLIENT="$E2E_LIB_DIR/atspi_client.py"
# python3-pyatspi is for the system's Python, whatever python3 comes first in PATH.
PYTHON=/usr/bin/python3
for tool in "$LAUNCHER" "$REGISTRY" dbus-daemon gdbus; do
    command -v "$tool" >/dev/null || { echo "$E2E_NAME: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done
"$PYTHON" -c 'import pyatspi' 2>/dev/null ||
    { echo "$E2E_NAME: python3-pyatspi is missing (scripts/install-deps)" >&2; exit 2; }

x_start
tray_start
export HOME="$E2E_TMP/home" GSETTINGS_BACKEND=memory
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"

# ------------------------------------------------------------ the AT-SPI stack

# The session bus: our own configuration, whose only service folder is empty.
mkdir "$E2E_TMP/services"
cat >"$E2E_TMP/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <servicedir>$E2E_TMP/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$E2E_TMP/session.conf" --nofork --nopidfile --print-address=1 \
    >"$E2E_TMP/bus.address" 2>"$E2E_TMP/bus.log" &
BUS_PID=$!
E2E_PIDS+=("$BUS_PID")
wait_until 10 test -s "$E2E_TMP/bus.address" || die "start the session bus" "$(cat "$E2E_TMP/bus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_TMP/bus.address")
export DBUS_SESSION_BUS_ADDRESS
log "session bus $BUS_PID at $DBUS_SESSION_BUS_ADDRESS"

# bus_call DEST PATH METHOD [ARGS...] on the session bus, 5 s at most.
bus_call() {
    local dest=$1 path=$2 method=$3
    shift 3
    timeout 10 gdbus call --session --timeout 5 --dest "$dest" --object-path "$path" --method "$method" "$@"
}

"$LAUNCHER" --launch-immediately >"$E2E_TMP/launcher.log" 2>&1 &
LAUNCHER_PID=$!
E2E_PIDS+=("$LAUNCHER_PID")
a11y_address() {
    A11Y_ADDRESS=$(bus_call org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
        sed -n "s/^('\(.*\)',)\$/\1/p")
    [[ -n "$A11Y_ADDRESS" ]]
}
wait_until 15 a11y_address || die "start at-spi-bus-launcher" "$(cat "$E2E_TMP/launcher.log")"
# The accessibility bus is the launcher's child; it ends with the launcher, and
# is ended by its PID too should it not.
A11Y_BUS_PID=$(pgrep -P "$LAUNCHER_PID" dbus-daemon | head -n 1)
[[ -n "$A11Y_BUS_PID" ]] && E2E_PIDS+=("$A11Y_BUS_PID")
log "accessibility bus ${A11Y_BUS_PID:-?} at $A11Y_ADDRESS"

# The registry, started before anyone asks the accessibility bus for it (that
# bus would otherwise start the machine's copy).
"$REGISTRY" >"$E2E_TMP/registry.log" 2>&1 &
REGISTRY_PID=$!
E2E_PIDS+=("$REGISTRY_PID")
registry_up() {
    timeout 10 gdbus call --address "$A11Y_ADDRESS" --timeout 5 --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
        org.a11y.atspi.Registry 2>/dev/null | grep -q true
}
wait_until 15 registry_up || die "start at-spi2-registryd" "$(cat "$E2E_TMP/registry.log")"
pass "AT-SPI stack runs on private buses"

# client COMMAND ARGS...: the screen reader's side, 60 s at most.
client() { timeout 60 "$PYTHON" "$CLIENT" "$@"; }

# The listener comes first, so the program knows from its start that someone listens.
"$PYTHON" "$CLIENT" listen >"$E2E_TMP/events.log" 2>"$E2E_TMP/listen.log" &
LISTEN_PID=$!
E2E_PIDS+=("$LISTEN_PID")
wait_until 15 grep -q '^ready$' "$E2E_TMP/events.log" ||
    die "start the event listener" "$(cat "$E2E_TMP/listen.log")"

# heard PATTERN SECONDS: waits until the listener has heard an event line
# matching the extended regular expression PATTERN.
heard() {
    wait_until "$2" grep -qE "$1" "$E2E_TMP/events.log"
}

# check_tabs LABEL WANT: the client reads the tabs as WANT within 15 s.
check_tabs() {
    local seen
    if seen=$(client wait-tabs "$APP_PID" "$2" 15); then
        pass "$1"
    else
        fail "$1" "expected: '$2'" "seen:     '$seen'"
    fi
}

# ------------------------------------------------------------ the program

app_install
mkdir -p "$APP_DIR/Memo"
printf 'メモ\r\n仕事\r\n日記\r\n' >"$APP_DIR/Tabs.ini"
for name in メモ 仕事 日記; do printf '%s\r\n' "$name" >"$APP_DIR/Memo/$name.txt"; done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
app_start
app_wait_window 15 || die "window appears" "program output:" "$(app_log)"
require "window takes the keyboard focus" win_focus "$APP_WIN"

check_tabs "the tabs by name, the first selected" "メモ * | 仕事 | 日記"
log "the tree as the client sees it:"
client tree "$APP_PID" | tee "$E2E_TMP/tree.txt" >&2
check "the edit area is named after its tab" grep -qE '^ +text "メモ"' "$E2E_TMP/tree.txt"
check "the tabs have the press action" grep -qE '^ +page tab "メモ" \[selected\] actions=Press$' "$E2E_TMP/tree.txt"

log "--- arrow keys"
require "Tab moves the focus to the tab strip" press Tab
check "the focus is on the selected tab" heard $'^focus:\tpage tab\tメモ\t' 15
require "Right" press Right
check_tabs "Right selects the second tab" "メモ | 仕事 * | 日記"
check "selection heard" heard $'^object:state-changed:selected\tpage tab\t仕事\t1$' 15
check "the focus follows" heard $'^focus:\tpage tab\t仕事\t' 15

log "--- rename"
require "F2" press F2
box=$(app_window_named 'タブの名前の変更' 10) || die "F2 opens the rename box" "no window titled タブの名前の変更"
pass "F2 opens the rename box"
require "rename box takes the focus" win_focus "$box"
controls=$(client controls "$APP_PID" 'タブの名前の変更')
check "the rename box names its controls" test $? -eq 0
log "rename box controls:" "$controls"
check "the entry is named by its prompt" grep -q '^text: タブの名前を変更してください$' <<<"$controls"
require "type the new name, Enter" eval "type_text '予定' && press Return"
require "main window takes the focus again" win_focus "$APP_WIN"
check_tabs "the renamed tab" "メモ | 予定 * | 日記"
check "rename heard" heard $'^object:property-change:accessible-name\tpage tab\t予定\t' 15

log "--- New"
require "Ctrl+N" press ctrl+n
new_name=""
new_tab() {
    mapfile -t lines < <(client tabs "$APP_PID")
    ((${#lines[@]} == 4)) || return 1
    new_name=${lines[3]%%$'\t'*}
    [[ -n "$new_name" ]]
}
check "a fourth tab appears" wait_until 15 new_tab
check_tabs "the new tab at the end" "メモ | 予定 * | 日記 | $new_name"
check "the new child heard" heard $'^object:children-changed:add\tpage tab list\t' 15

log "--- drag"
mapfile -t lines < <(client tabs "$APP_PID")
read -r ax ay aw ah <<<"${lines[0]##*$'\t'}"
read -r cx cy cw ch <<<"${lines[2]##*$'\t'}"
if ((aw > 0 && ah > 0 && cw > 0 && ch > 0)); then
    pass "the tabs' places on the screen ($ax,$ay ${aw}x$ah; $cx,$cy ${cw}x$ch)"
else
    die "the tabs' places on the screen" "${lines[@]}"
fi
x=$((ax + aw / 2))
y=$((ay + ah / 2))
tx=$((cx + cw / 2))
require "drag メモ onto 日記" eval "xdotool mousemove $((x + 1)) $y mousemove $x $y mousedown 1 &&
    for step in 2 4 6 10 20 40; do xdotool mousemove \$((x + step)) $y; sleep 0.02; done &&
    xdotool mousemove $tx $y && sleep 0.05 && xdotool mouseup 1"
# The press that began the drag chose メモ, and moving the selected tab leaves
# none selected.
check_tabs "the new order, none selected" "予定 | 日記 | メモ | $new_name"
log "the tree after the rename, New and drag:"
client tree "$APP_PID" >&2
check "the moved names heard" heard $'^object:property-change:accessible-name\tpage tab\tメモ\t' 15

log "--- settings dialog"
require "focus the tab strip, F12" eval "win_focus $APP_WIN && press F12"
dialog=$(app_window_named '設定' 10) || die "F12 opens the settings dialog" "no window titled 設定"
pass "F12 opens the settings dialog"
controls=$(client controls "$APP_PID" '設定')
check "the settings dialog names every control that takes the focus" test $? -eq 0
log "settings dialog controls:" "$controls"
check "ten controls take the focus" test "$(grep -c . <<<"$controls")" -ge 10
check "the key list and the key code field are named" grep -qx 'text: キーコード' <<<"$controls"
require "close the dialog" win_close "$dialog"
wait_until 10 bash -c "! xwininfo -id $dialog 2>/dev/null | grep -q IsViewable" || fail "the dialog closes"

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends" "still running 10 s after WM_DELETE_WINDOW"
check_file_bytes "Tabs.ini holds what the client saw" "$APP_DIR/Tabs.ini" \
    "予定"$'\r\n'"日記"$'\r\n'"メモ"$'\r\n'"$new_name"$'\r\n'

# Nothing was started by a bus on its own.
check_eq "the session bus started no service" "" "$(pgrep -P "$BUS_PID" | paste -sd ' ' -)"
[[ -n "$A11Y_BUS_PID" ]] &&
    check_eq "the accessibility bus started no service" "" "$(pgrep -P "$A11Y_BUS_PID" | paste -sd ' ' -)"
log "events heard:"
cat "$E2E_TMP/events.log" >&2
e2e_finish
