#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# shellcheck disable=SC2317 # functions called through wait_until and the trap
# Japanese typed through real input methods, as a user types it: romaji keys,
# a pre-edit (underlined, not yet part of the text), Space to convert, Return
# to commit. Into the edit area and into the rename box (F2 on the tab strip).
# While a pre-edit is pending nothing of it reaches the note, and no save
# happens after the autosave delay; once committed the UTF-8 bytes are in
# Memo/<name>.txt and Tabs.ini.
#
# Two input methods:
#   ibus + anthy   run by whoever runs the test (anthy works as root too)
#   fcitx5 + mozc  mozc refuses to run as root: when the test runs as root it
#                  makes a user of its own for this run (lib.sh's user_add),
#                  runs fcitx5, its session bus and the program as that user
# An input method that is not installed is skipped with the reason.
# anthy and mozc take the home folder from the user database, not from $HOME:
# they run with home_shim.so preloaded, which gives them the phase's home
# (checked: their files are there), so nothing goes into the real home of
# whoever runs the test.
#
# usage: bash test_input_method.sh /path/to/build/quillet
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

RUN_AS=()    # setpriv command that runs a process as IM_USER (it execs: same PID)
IM_USER=""   # user made for this run, removed at the end
SHIM="$E2E_TMP/home_shim.so"
cc -std=gnu11 -O1 -Wall -shared -fPIC -o "$SHIM" "$E2E_LIB_DIR/home_shim.c" -ldl || die "build home_shim.so"
# The user the input method may run as (IM_USER) passes through to it.
chmod go+x "$E2E_TMP"
chmod go+r "$SHIM"

# ---------------------------------------------------------------- processes

# descendants PID: the PIDs of every process below PID, deepest last.
descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}

# end_tree PID: ends PID, then whatever it started that is still running.
end_tree() {
    local below pid
    below=$(descendants "$1")
    stop_pid "$1"
    for pid in $below; do
        if proc_alive "$pid"; then
            kill -TERM "$pid" 2>/dev/null
            wait_until 5 eval "! proc_alive $pid" || kill -KILL "$pid" 2>/dev/null
        fi
    done
}

# end_user_processes: ends, one by one by PID, the processes of IM_USER (the
# user made for this run only): mozc_server detaches from fcitx5.
end_user_processes() {
    [[ -n "$IM_USER" ]] || return 0
    local pid
    for pid in $(pgrep -u "$IM_USER" 2>/dev/null); do
        kill -TERM "$pid" 2>/dev/null
    done
    wait_until 5 eval "! pgrep -u '$IM_USER' >/dev/null"
    for pid in $(pgrep -u "$IM_USER" 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null
    done
}

# phase_env NAME: a fresh home and runtime folder for one input method, owned by
# IM_USER when there is one; the program gets a folder of its own there.
phase_env() {
    export HOME="$E2E_TMP/home-$1" XDG_RUNTIME_DIR="$E2E_TMP/runtime-$1"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    app_install "$HOME"
    if [[ -n "$IM_USER" ]]; then
        chown -R "$IM_USER:" "$HOME" "$XDG_RUNTIME_DIR"
    fi
}

# ---------------------------------------------------------------- the user's steps

# memo_file NAME: the note file of the tab NAME in APP_DIR.
memo_file() { echo "$APP_DIR/Memo/$1.txt"; }

# warm_up: a key typed and taken back. fcitx5 passes the first keys of a new
# window straight through while it connects it to mozc (and starts mozc).
warm_up() {
    press a && nap 1 && press BackSpace && nap 0.5
}

# type_japanese IM: the steps a user takes, the same for every input method,
# in the program's window that has the focus, with the input method already
# switched to kana. IM names the checks and the screenshots.
type_japanese() {
    local im=$1 memo
    memo=$(memo_file 0)

    require "$im: a key typed and taken back" warm_up
    # A conversion, committed: the note is saved after the autosave delay.
    require "$im: type nihongo, Space converts, Return commits" eval \
        "bounded 10 xdotool type --delay 60 nihongo && nap 0.3 && press space && nap 0.3 && press Return"
    if wait_file_bytes "$memo" $'日本語\r\n' 10; then
        pass "$im: committed 日本語 is saved as UTF-8"
    else
        screenshot "$im-commit"
        die "$im: committed 日本語 is saved as UTF-8" "Memo/0.txt: $(od -An -tx1 "$memo" 2>/dev/null)" "$(app_log)"
    fi

    # A pre-edit left pending past the autosave delay.
    local before
    before=$(fingerprint "$memo")
    require "$im: type kanji, not committed" bounded 10 xdotool type --delay 60 kanji
    nap 2.6
    screenshot "$im-preedit"
    check_eq "$im: pending pre-edit is not saved (file untouched after 2.6 s)" "$before" "$(fingerprint "$memo")"
    check_file_bytes "$im: note holds only the committed text" "$memo" $'日本語\r\n'
    require "$im: Return commits the pre-edit as kana" press Return
    if wait_file_bytes "$memo" $'日本語かんじ\r\n' 10; then
        pass "$im: committed かんじ is saved"
    else
        fail "$im: committed かんじ is saved" "Memo/0.txt: $(od -An -tx1 "$memo" 2>/dev/null)"
    fi
    screenshot "$im-committed"

    # The rename box: Tab moves the focus to the strip, where F2 opens it.
    require "$im: Tab to the strip, F2" press Tab F2
    local box
    box=$(app_window_named 'タブの名前の変更' 10) || die "$im: F2 opens the rename box"
    pass "$im: F2 opens the rename box"
    require "$im: rename box takes the focus" win_focus "$box"
    require "$im: a key typed and taken back, the name selected" eval "warm_up && press ctrl+a"
    require "$im: type shigoto over the selected name" bounded 10 xdotool type --delay 60 shigoto
    nap 0.5
    screenshot "$im-rename-preedit"
    require "$im: Return commits the pre-edit" press Return
    nap 0.5
    check "$im: the Return that commits does not close the box" win_shown "$box"
    screenshot "$im-rename-committed"
    require "$im: Return accepts the box" press Return
    wait_until 5 eval "! win_shown $box" || fail "$im: the rename box closes"

    require "$im: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    app_wait_exit 10 || die "$im: program ends" "still running 10 s after WM_DELETE_WINDOW"
    check_file_bytes "$im: Tabs.ini holds the kana name in UTF-8" "$APP_DIR/Tabs.ini" $'しごと\r\n'
    check_file_bytes "$im: Memo/しごと.txt holds the note" "$(memo_file しごと)" $'日本語かんじ\r\n'
}

# ---------------------------------------------------------------- ibus + anthy

# anthy_selected: selects anthy; true once ibus reports it. "ibus engine anthy"
# may report a failure while it sets the engine all the same.
anthy_selected() {
    PATH=/usr/bin:/bin ibus engine anthy 2>/dev/null
    [[ "$(PATH=/usr/bin:/bin ibus engine 2>/dev/null)" == anthy ]]
}

ibus_phase() {
    if ! command -v ibus-daemon >/dev/null || [[ ! -x /usr/libexec/ibus-engine-anthy ]]; then
        log "SKIP ibus + anthy: ibus or ibus-anthy is not installed (scripts/install-deps)"
        return
    fi
    log "--- ibus + anthy, as $(id -un)"
    phase_env ibus
    bus_start
    # ibus-anthy runs the system's python3: a PATH with only the system folders.
    # ibus-daemon ends with the process that started it: a shell that waits
    # for it stays for the test.
    local pidfile="$E2E_TMP/ibus.pid"
    PATH=/usr/bin:/bin LD_PRELOAD="$SHIM" bash -c 'ibus-daemon --xim --panel=disable --replace & echo $! >"$1"; wait' \
        _ "$pidfile" >"$E2E_TMP/ibus.log" 2>&1 &
    local wrapper=$!
    E2E_PIDS+=("$wrapper")
    wait_until 5 test -s "$pidfile" || die "ibus: daemon starts" "$(cat "$E2E_TMP/ibus.log")"
    local daemon
    daemon=$(cat "$pidfile")
    E2E_PIDS+=("$daemon")
    if ! wait_until 20 anthy_selected; then
        die "ibus: engine anthy is selected" "$(cat "$E2E_TMP/ibus.log")"
    fi
    pass "ibus: engine anthy is selected"

    export QT_IM_MODULE=ibus XMODIFIERS=@im=ibus
    app_start
    require "ibus: window appears" app_wait_window 15
    require "ibus: window takes the keyboard focus" win_focus "$APP_WIN"
    # anthy starts in Latin mode; Ctrl+J switches it to hiragana.
    require "ibus: Ctrl+J switches anthy to hiragana" press ctrl+j
    type_japanese ibus
    check "ibus: anthy keeps its files in the test's home" test -d "$HOME/.anthy"

    end_tree "$daemon"
    stop_pid "$wrapper"
    end_tree "$BUS_PID"
    unset QT_IM_MODULE XMODIFIERS
}

# ---------------------------------------------------------------- fcitx5 + mozc

# fcitx_profile: one group holding the US keyboard and mozc, mozc first, one
# input state for all windows (the rename box goes on in kana).
fcitx_profile() {
    mkdir -p "$XDG_CONFIG_HOME/fcitx5"
    printf '%s\n' '[Behavior]' 'ShareInputState=All' >"$XDG_CONFIG_HOME/fcitx5/config"
    printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=mozc' '' \
        '[Groups/0/Items/0]' 'Name=keyboard-us' 'Layout=' '' \
        '[Groups/0/Items/1]' 'Name=mozc' 'Layout=' '' \
        '[GroupOrder]' '0=Default' >"$XDG_CONFIG_HOME/fcitx5/profile"
}

fcitx_answers() { "${RUN_AS[@]}" fcitx5-remote >/dev/null 2>&1; }

# mozc_selected: turns the input method of the focused window on and to mozc;
# true once fcitx5 reports mozc there.
mozc_selected() {
    "${RUN_AS[@]}" fcitx5-remote -o
    "${RUN_AS[@]}" fcitx5-remote -s mozc
    [[ "$("${RUN_AS[@]}" fcitx5-remote -n 2>/dev/null)" == mozc ]]
}

fcitx_phase() {
    if ! command -v fcitx5 >/dev/null || [[ ! -e /usr/lib/mozc/mozc_server ]] ||
        [[ ! -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so ]]; then
        log "SKIP fcitx5 + mozc: fcitx5, fcitx5-mozc or fcitx5-frontend-qt6 is not installed (scripts/install-deps)"
        return
    fi
    if ((EUID == 0)); then
        # Its home is the phase's home: mozc looks there through the user database.
        user_add im "$E2E_TMP/home-fcitx"
        IM_USER=$REPLY
        RUN_AS=(setpriv --reuid="$IM_USER" --regid="$IM_USER" --clear-groups --)
    fi
    log "--- fcitx5 + mozc, as ${IM_USER:-$(id -un)}"
    phase_env fcitx
    fcitx_profile
    [[ -n "$IM_USER" ]] && chown -R "$IM_USER:" "$HOME"
    BUS_AS=("${RUN_AS[@]}")
    bus_start
    LD_PRELOAD="$SHIM" "${RUN_AS[@]}" fcitx5 --disable=all --enable=mozc,dbus,dbusfrontend,fcitx4frontend,xim,keyboard,xcb \
        >"$E2E_TMP/fcitx5.log" 2>&1 &
    local fcitx=$!
    E2E_PIDS+=("$fcitx")
    if ! wait_until 20 fcitx_answers; then
        die "fcitx5: answers on the bus" "$(tail -n 20 "$E2E_TMP/fcitx5.log")"
    fi
    pass "fcitx5: answers on the bus"

    export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx
    APP_PREFIX=("${RUN_AS[@]}")
    app_start
    require "fcitx5: window appears" app_wait_window 15
    require "fcitx5: window takes the keyboard focus" win_focus "$APP_WIN"
    # The program's window has the focus: switch its input context to mozc,
    # once the program has made it and mozc is loaded.
    if ! wait_until 15 mozc_selected; then
        die "fcitx5: mozc is the input method" "fcitx5-remote -n: $("${RUN_AS[@]}" fcitx5-remote -n 2>&1)" \
            "$(tail -n 20 "$E2E_TMP/fcitx5.log")"
    fi
    pass "fcitx5: mozc is the input method"
    type_japanese fcitx5
    check "fcitx5: mozc keeps its files in the test's home" eval 'test -d "$HOME/.mozc" || test -d "$XDG_CONFIG_HOME/mozc"'

    # shellcheck disable=SC2034 # read by app_start
    APP_PREFIX=()
    end_tree "$fcitx"
    # mozc_server, started by fcitx5 at the first key, has left it.
    end_user_processes
    end_tree "$BUS_PID"
    RUN_AS=() BUS_AS=()
    unset QT_IM_MODULE XMODIFIERS
}

x_start
tray_start
ibus_phase
fcitx_phase
e2e_finish
