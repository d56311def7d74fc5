#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Notes in folders arranged against the program: links, chains of links,
# links to nothing, and a strict umask. Each case gets a folder of its own
# holding the program's folder and a folder "outside/" beside it, is set up
# from its fixture, then the program starts, "new" is typed at the end of the
# first tab and the window is closed (which saves everything). The files are
# then as expected and the message, if any, was shown.
#
# Fixture and expected entries, separated by ";" (paths below the program's
# folder, or below the case's folder when they start with "outside/"):
#   PATH=L1,L2   a file holding these lines, each ended by CR LF
#   PATH->TARGET a link (TARGET as written in it)
#   PATH:MODE    the file's permission bits (in a fixture: chmod)
#   PATH!        no such file (expected entries only)
# MESSAGE: text the program reports; "@OUT" stands for the outside folder,
# "@APP" for the program's folder. Empty: no message at all.
#
# usage: bash test_hostile_files.sh /path/to/build/quillet
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start

# name | umask | fixture | expected | message
cases=(
    "chain of links|022|Tabs.ini=t;Memo/;Memo/t.txt->../../outside/hop;outside/hop->t2.txt;outside/t2.txt=old|outside/t2.txt=old,new;Memo/t.txt->../../outside/hop;outside/hop->t2.txt;Tabs.ini=t|"
    "link to nothing in the folder|022|Memo/;Memo/0.txt->1.txt|Memo/1.txt=new;Memo/0.txt->1.txt;Tabs.ini=0|"
    "link to nothing outside the folder|022|Memo/;Memo/0.txt->../../outside/new.txt|outside/new.txt!;Memo/0.txt->../../outside/new.txt;Tabs.ini=0|リンク @APP/Memo/0.txt の先 @OUT/new.txt はフォルダーの外にあるため、ファイルを作成しません"
    "umask 077, new files|077||Memo/0.txt=new;Memo/0.txt:600;Tabs.ini:600;quillet.ini:600|"
    "umask 002, new files|002||Memo/0.txt:664;Tabs.ini:664;quillet.ini:664|"
    "umask 077, files written over keep their mode|077|Tabs.ini=0;Tabs.ini:644;Memo/;Memo/0.txt=old;Memo/0.txt:640|Memo/0.txt=old,new;Memo/0.txt:640;Tabs.ini:644;quillet.ini:600|"
)

# place ENTRY: the path of an entry's file (program folder or outside/).
place() {
    if [[ "$1" == outside/* ]]; then echo "$case_dir/$1"; else echo "$APP_DIR/$1"; fi
}

# lines L1,L2: sets REPLY to the bytes of a file holding these lines (no
# subshell: it would drop the last line break).
lines() {
    local line
    REPLY=""
    IFS=',' read -ra parts <<<"$1"
    for line in "${parts[@]}"; do REPLY+="$line"$'\r\n'; done
}

set_up() {
    local entry path
    IFS=';' read -ra entries <<<"$1"
    for entry in "${entries[@]}"; do
        [[ -z "$entry" ]] && continue
        case "$entry" in
        *'->'*) ln -s "${entry#*->}" "$(place "${entry%%->*}")" ;;
        *=*) lines "${entry#*=}" && printf '%s' "$REPLY" >"$(place "${entry%%=*}")" ;;
        *:*) chmod "${entry#*:}" "$(place "${entry%%:*}")" ;;
        */) mkdir -p "$(place "$entry")" ;;
        esac
    done
}

check_expected() {
    local label=$1 entry path
    IFS=';' read -ra entries <<<"$2"
    for entry in "${entries[@]}"; do
        case "$entry" in
        *'->'*)
            path=$(place "${entry%%->*}")
            check_eq "$label: ${entry%%->*} is still a link" "${entry#*->}" "$(readlink "$path")"
            ;;
        *=*)
            lines "${entry#*=}"
            check_file_bytes "$label: ${entry%%=*}" "$(place "${entry%%=*}")" "$REPLY"
            ;;
        *:*) check_eq "$label: mode of ${entry%%:*}" "${entry#*:}" "$(stat -c %a "$(place "${entry%%:*}")" 2>&1)" ;;
        *!) check "$label: no ${entry%!}" test ! -e "$(place "${entry%!}")" -a ! -L "$(place "${entry%!}")" ;;
        esac
    done
}

saved_umask=$(umask)
for row in "${cases[@]}"; do
    IFS='|' read -r name mask fixture expected message <<<"$row"
    log "--- $name"
    case_dir=$(realpath "$(mktemp -d "$E2E_TMP/case.XXXXXX")")
    mkdir "$case_dir/outside"
    app_install "$case_dir"
    set_up "$fixture"
    outside_before=$(dir_entries "$case_dir/outside")
    umask "$mask"
    app_start
    app_wait_window 15 || die "$name: window appears" "program output:" "$(app_log)"
    umask "$saved_umask"
    require "$name: type into the first tab" type_more 'new'
    message=${message//@OUT/$case_dir/outside}
    message=${message//@APP/$APP_DIR}
    boxes=0
    # A failing write is reported by the autosave, and again at exit.
    if [[ -n "$message" ]] && app_wait_box 8; then
        boxes=1
        box_accept
    fi
    require "$name: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    while ((boxes < 5)) && app_wait_box 5; do
        boxes=$((boxes + 1))
        # A failed save at exit asks; ending without it (Alt+Q) is one of its
        # answers. Any other box is accepted.
        win_focus "$APP_BOX" && press alt+q || break
        wait_until 2 bash -c "! xwininfo -id $APP_BOX 2>/dev/null | grep -q IsViewable" || box_accept || break
    done
    app_wait_exit 10 || die "$name: program ends after closing its window" "$(app_log)"
    check_eq "$name: exit status" 0 "$APP_STATUS"
    if [[ -z "$message" ]]; then
        check_eq "$name: no message box" 0 "$boxes"
    else
        check "$name: a message box is shown" test "$boxes" -ge 1
        if app_log | grep -qF -- "$message"; then
            pass "$name: the message names the link"
        else
            fail "$name: the message names the link" "expected: $message" "program output:" "$(app_log)"
        fi
    fi
    check_expected "$name" "$expected"
    check_eq "$name: nothing new outside the folder" "$outside_before" "$(dir_entries "$case_dir/outside")"
done

e2e_finish
