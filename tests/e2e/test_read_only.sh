#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# A notebook that cannot be read or written whole opens read-only for the run,
# as a user meets it: one message at the start names the file or folder and
# says why; typing changes nothing on the screen; New (Ctrl+N on the tab
# strip) is refused with the reason; closing the window or SIGTERM ends the
# program with no second message, and the notebook is left byte for byte as
# it was, with nothing new in it. One fixture folder per case:
#   list      Tabs.ini ends in NUL bytes after its names
#   dangling  Memo is a link to a folder that is not there (an unmounted drive)
#   noread    Memo has mode 000 (run as an ordinary user: root reads it anyway)
#   memory    a 250 MiB note under an address-space limit the program itself
#             runs in, the note does not fit into
#   folder    a portable copy in a root-owned folder that holds a notebook,
#             run as an ordinary user
# And SIGTERM while the start message is open ends the program at once,
# through its shut-down, without showing the window.
# Run by root, the ordinary user is quillet-e2e (made when missing); run by
# anyone else, that user: then "folder" is a folder without write permission.
#
# usage: bash test_read_only.sh /path/to/build/quillet
# shellcheck disable=SC2317 # the fixture functions run through the table
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

user_setup
XVFB_ARGS=(-ac)
x_start

# The address space the memory case runs in, and the size of its note. The
# program, its window and the other note fit in 150 MiB; a note of 250 MiB
# (under the size limit of the edit area, 256 MiB) needs more than 400 MiB:
# 280 MiB stands clear of both.
MEMORY_LIMIT=$((280 * 1024 * 1024))
BIG_NOTE=$((250 * 1024 * 1024))

# ---------------------------------------------------------------- fixtures
# fixture_CASE DIR: fills the folder DIR (it holds the copy) and sets
#   NAMED     text the start message holds (the file or folder, and why)
#   REASON    text the refusal of New holds (the file or folder)
#   TABS      how many tabs the strip shows
#   AS_TEST_USER  1 when the program runs as the ordinary user
#   OWN_INI   1 when the program may write its settings beside itself
# Every fixture holds a settings file: a copy that has run before.

settings() { ini_write "$1/quillet.ini" '[HotKey]' Used=0 fsModifiers=0 vk=0 ''; }

fixture_list() {
    mkdir "$1/Memo"
    printf 'alpha\r\n' >"$1/Memo/a.txt"
    printf 'beta\r\n' >"$1/Memo/b.txt"
    printf 'a\r\nb\r\n\0\0\0\0' >"$1/Tabs.ini"
    settings "$1"
    NAMED="ファイル $1/Tabs.ini は途中に NUL 文字があるため"
    REASON="$1/Tabs.ini"
    TABS=2
    AS_TEST_USER=0 OWN_INI=1
}

fixture_dangling() {
    ln -s "$1/drive/Memo" "$1/Memo"
    printf 'a\r\n' >"$1/Tabs.ini"
    settings "$1"
    NAMED="メモのフォルダー $1/Memo はリンク先がありません"
    REASON="$1/Memo"
    TABS=0
    AS_TEST_USER=0 OWN_INI=1
}

fixture_noread() {
    mkdir "$1/Memo"
    printf 'alpha\r\n' >"$1/Memo/a.txt"
    printf 'a\r\n' >"$1/Tabs.ini"
    settings "$1"
    [[ $(id -u) == 0 ]] && chown -R "$TEST_USER:" "$1"
    chmod 000 "$1/Memo"
    NAMED="メモのフォルダー $1/Memo を読めません"
    REASON="$1/Memo"
    TABS=0
    AS_TEST_USER=1 OWN_INI=1
}

fixture_memory() {
    mkdir "$1/Memo"
    printf 'small\r\n' >"$1/Memo/s.txt"
    # 100-byte lines ending in CR LF, written out (no holes).
    yes "$(printf '%098d\r' 0)" | head -c "$BIG_NOTE" >"$1/Memo/big.txt"
    printf 's\r\nbig\r\n' >"$1/Tabs.ini"
    settings "$1"
    NAMED="メモリが不足しているため、ファイル $1/Memo/big.txt を読み込めませんでした"
    REASON="$1/Memo/big.txt"
    TABS=2
    AS_TEST_USER=0 OWN_INI=1
}

fixture_folder() {
    mkdir "$1/Memo"
    printf 'alpha\r\n' >"$1/Memo/a.txt"
    printf 'a\r\n' >"$1/Tabs.ini"
    settings "$1"
    # Root owns it (made by root); anyone else takes the write bits away.
    chmod -R a+rX,a-w "$1"
    NAMED="フォルダー $1 に書き込めません"
    REASON="$1"
    TABS=1
    AS_TEST_USER=1 OWN_INI=0
}

# folder_state DIR: every entry under DIR with its type, inode and bytes
# (md5), one a line; the settings file by name only when OWN_INI (the
# program saves its settings there by design).
folder_state() {
    local path rel
    # Not root: the inside of a folder of mode 000 stays unseen.
    (cd "$1" && find . -mindepth 1 2>/dev/null | LC_ALL=C sort) | while IFS= read -r rel; do
        path=$1/${rel#./}
        if [[ "$OWN_INI" == 1 && "$rel" == ./quillet.ini ]]; then
            printf '%s\n' "$rel"
        elif [[ -L "$path" ]]; then
            printf '%s link %s %s\n' "$rel" "$(stat -c %i "$path")" "$(readlink "$path")"
        elif [[ -d "$path" ]]; then
            printf '%s folder %s\n' "$rel" "$(stat -c '%i %a' "$path")"
        else
            printf '%s %s\n' "$rel" "$(fingerprint "$path")"
        fi
    done
}

# count_messages: sets MESSAGES to how many messages the program has shown so
# far (each one is printed to its output, first line "quillet: "); counted
# by the shell itself, as it is polled.
MESSAGES=0
count_messages() {
    local line
    MESSAGES=0
    [[ -f "$APP_DIR.log" ]] || return 0
    while IFS= read -r line; do
        [[ "$line" == 'quillet: '* ]] && MESSAGES=$((MESSAGES + 1))
    done <"$APP_DIR.log"
    return 0
}

# window_pixels: a digest of what the main window shows.
window_pixels() { xtool pixels "$APP_WIN" | md5sum; }

# start_read_only LABEL: starts the copy in APP_DIR; its start message is
# shown, names the file or folder and says read-only. Leaves it open.
start_read_only() {
    local label=$1
    if [[ "$AS_TEST_USER" == 1 ]]; then
        APP_PREFIX=("${AS_USER[@]}")
    elif [[ "$label" == memory* ]]; then
        APP_PREFIX=(prlimit "--as=$MEMORY_LIMIT" --)
    else
        APP_PREFIX=()
    fi
    : >"$APP_DIR.log"
    app_start
    # The box comes before the main window, and shares its title.
    if ! wait_until 15 eval 'count_messages; ((MESSAGES >= 1))' || ! app_wait_box 10; then
        die "$label: the start message is shown" "program output:" "$(app_log)"
    fi
    pass "$label: the start message is shown"
    local text
    text=$(app_log)
    check "$label: it names the file or folder and why" grep -qF -- "$NAMED" <<<"$text"
    check "$label: it says the notebook is read-only" grep -qF -- '読み取り専用で開いています' <<<"$text"
    count_messages
    check_eq "$label: one message" 1 "$MESSAGES"
    check "$label: no main window while it is open" eval '! app_find_window || ! win_shown "$APP_WIN"'
}

# use_read_only LABEL: accepts the start message; typing changes nothing on
# the screen; Ctrl+N on the tab strip is refused with the reason.
use_read_only() {
    local label=$1
    require "$label: Return closes the start message" box_accept
    require "$label: the window appears" app_wait_window 15
    check_eq "$label: the strip shows the tabs that could be read" "$TABS" "$(tab_centers "$APP_WIN" | wc -l)"
    require "$label: click into the edit area" memo_click "$APP_WIN"
    require "$label: the program has the click" win_sync "$APP_WIN"
    local before
    before=$(window_pixels)
    require "$label: type into the edit area" eval 'type_text "typed" && press Return BackSpace Delete ctrl+v && win_sync "$APP_WIN"'
    check_eq "$label: typing changes nothing in the window" "$before" "$(window_pixels)"
    require "$label: Tab to the strip, Ctrl+N" eval 'press Tab ctrl+n && win_sync "$APP_WIN"'
    if app_wait_box 10; then
        pass "$label: New is refused with a message"
        local refusal
        refusal=$(app_log | sed -n '/^quillet: /h; /^quillet: /!H; ${x;p}')
        if [[ "$refusal" == *読み取り専用で開いているため* && "$refusal" == *"$REASON"* ]]; then
            pass "$label: the refusal says read-only and names $REASON"
        else
            fail "$label: the refusal says read-only and names $REASON" "the message: $refusal"
        fi
        require "$label: Return closes the refusal" box_accept
    else
        fail "$label: New is refused with a message" "program output:" "$(app_log)"
    fi
    check_eq "$label: no tab was added" "$TABS" "$(tab_centers "$APP_WIN" | wc -l)"
}

# ended LABEL HOW STATE: the program ended by itself, through its shut-down,
# with no message after the ones counted, and the folder is as it was.
ended() {
    local label=$1 how=$2 state=$3 shown
    count_messages
    shown=$MESSAGES
    if app_wait_exit 10; then
        pass "$label: the program ends after $how"
    else
        app_find_box && screenshot "read-only-${label//[^a-z]/-}-stuck"
        die "$label: the program ends after $how" "still running 10 s later" "program output:" "$(app_log)"
    fi
    check_eq "$label: exit status" 0 "$APP_STATUS"
    count_messages
    check_eq "$label: no message at exit" "$shown" "$MESSAGES"
    check_eq "$label: every file as it was, nothing new" "$state" "$(folder_state "$APP_DIR")"
}

base=$(user_home read-only)
user_env "$base"
for name in list dangling noread memory folder; do
    log "--- $name"
    # AddressSanitizer reserves terabytes of address space for itself: no
    # address-space limit leaves it room to start.
    if [[ $name == memory ]] && ldd "$QUILLET_BIN" | grep -q libasan; then
        log "SKIP memory: an AddressSanitizer build cannot run under an address-space limit"
        continue
    fi
    if [[ $(id -u) != 0 && $name == folder ]]; then
        log "not root: the folder is the user's own, without write permission"
    fi
    app_install
    "fixture_$name" "$APP_DIR"
    # The ordinary user may enter the fixture (mktemp made it 0700).
    [[ "$AS_TEST_USER" == 1 ]] && chmod go+rx "$APP_DIR"
    state=$(folder_state "$APP_DIR")

    start_read_only "$name"
    screenshot "read-only-$name"
    use_read_only "$name"
    screenshot "read-only-$name-window"
    require "$name: WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
    ended "$name" "closing its window" "$state"

    start_read_only "$name (again)"
    use_read_only "$name (again)"
    kill -TERM "$APP_PID"
    ended "$name (again)" "SIGTERM" "$state"

    if [[ $name == list || $name == folder ]]; then
        start_read_only "$name (SIGTERM on the start message)"
        kill -TERM "$APP_PID"
        ended "$name (SIGTERM on the start message)" "SIGTERM" "$state"
    fi
    # The big note and the fixtures go; a folder of mode 000 needs its bits back first.
    chmod -R u+rwX "$APP_DIR" 2>/dev/null
    rm -rf "$APP_DIR"
done

e2e_finish
