#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The language of the texts at a real start: with LANG=en_US.UTF-8 the tab
# menu's Settings item is reached with S and opens the dialog titled
# "Settings", the rename box is "Rename Tab"; with LANG=C the same keys of the
# Japanese menu (C, M) open "設定" and "タブの名前の変更". The English tray
# menu and dialog are saved as screenshots (e2e-tray-menu-en.png,
# e2e-settings-dialog-en.png) for people to look at. The locales need not be
# installed: the program reads their names.
#
# usage: bash test_language.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start

# tab_menu_item LANG KEY TITLE: opens the tab menu with a right press on the
# tab strip, chooses the item of KEY and checks that a window titled TITLE
# opens. Sets DIALOG (empty when none opened).
tab_menu_item() {
    local lang=$1 key=$2 title=$3
    require "$lang: window takes the keyboard focus" win_focus "$APP_WIN"
    require "$lang: right press on the tab strip" \
        bounded 10 xdotool mousemove --window "$APP_WIN" 20 "$(tab_strip_y)" click 3
    require "$lang: the tab menu opens" menu_wait 5
    require "$lang: press $key in the tab menu" press "$key"
    if DIALOG=$(app_window_named "$title" 10); then
        pass "$lang: $key in the tab menu opens \"$title\""
    else
        fail "$lang: $key in the tab menu opens \"$title\"" "no window titled $title; its windows:" \
            "$(for id in $(xdotool search --all --pid "$APP_PID" --name . 2>/dev/null); do
                xprop -id "$id" WM_NAME _NET_WM_NAME 2>&1 | paste -sd ' ' -
            done)"
        return
    fi
}

# close_dialog LANG: closes DIALOG as its close box does (cancelled).
close_dialog() {
    require "$1: close the dialog" win_close "$DIALOG"
    check "$1: the dialog closes" wait_until 5 eval "! win_shown $DIALOG"
}

# run_in LANG SETTINGS RENAME ENV...: starts the program with the locale
# variables ENV and checks the titles of its settings dialog and rename box.
run_in() {
    local lang=$1 settings=$2 rename=$3
    shift 3
    log "=== $lang: $*"
    app_install
    APP_PREFIX=(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE "$@")
    app_start
    APP_PREFIX=()
    require "$lang: window appears" app_wait_window 15
    require "$lang: icon embedded in the tray" tray_wait_icon 15

    require "$lang: right press on the icon" tray_press 3
    if menu_wait 5; then
        pass "$lang: the tray menu opens"
        require "$lang: program has drawn the menu" win_sync "$APP_WIN"
        [[ $lang == English ]] && screenshot tray-menu-en
        require "$lang: close the tray menu" press Escape
        check "$lang: Esc closes the tray menu" wait_until 5 eval "! win_shown $APP_MENU"
    else
        fail "$lang: the tray menu opens" "no menu within 5 s"
    fi

    tab_menu_item "$lang" "${settings%%:*}" "${settings#*:}"
    if [[ -n "$DIALOG" ]]; then
        [[ $lang == English ]] && screenshot settings-dialog-en
        close_dialog "$lang"
    fi
    DIALOG=""
    tab_menu_item "$lang" "${rename%%:*}" "${rename#*:}"
    [[ -n "$DIALOG" ]] && close_dialog "$lang"
    DIALOG=""

    require "$lang: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    app_wait_exit 10 || die "$lang: program ends" "still running 10 s after WM_DELETE_WINDOW"
    check_eq "$lang: exit status" 0 "$APP_STATUS"
}

DIALOG=""
run_in English s:Settings r:'Rename Tab' LANG=en_US.UTF-8
run_in "C locale" c:設定 m:'タブの名前の変更' LANG=C
# Japanese stays for a Japanese user whose language list says so, also
# under another locale.
run_in Japanese c:設定 m:'タブの名前の変更' LANG=de_DE.UTF-8 LANGUAGE=ja:de
e2e_finish
