#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# One notebook on two machines kept in step by two real Syncthing instances
# (loopback only: no discovery, relays, NAT or usage reports; own homes; the
# folder watched with a delay of 1 s), with a copy of the program on each
# side, each on its own X display and, where the test may make a UTS
# namespace (as root), under its own host name:
#
#   1. both copies start while the sync runs: neither keeps the other out;
#   2. a tab deleted and one renamed on A: B shows the same tabs, nothing
#      comes back;
#   3. both lists changed while the machines are apart (A deletes a tab, B
#      makes one): once together, both show the merged tabs;
#   4. one note typed on both while apart: both texts are kept on both
#      machines, and each user is told of the other version;
#   5. New on both at once while apart (both make the same number): both
#      new notes are kept on both machines, and each user is told.
#
# Syncthing runs its own folder scans, so "settled" means: both instances
# idle with nothing to fetch from each other, both programs answering, the
# two folders holding the same files, and all that unchanged for longer than
# the watch delay (a write Syncthing has not noticed yet would otherwise pass
# for no write).
#
# Skipped (77) when syncthing is not installed (scripts/install-deps test).
#
# usage: bash test_syncthing.sh /path/to/build/quillet
# shellcheck disable=SC2317 # the helpers run through wait_until and eval
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
if ! command -v syncthing >/dev/null; then
    echo "$E2E_NAME: syncthing is not installed (scripts/install-deps test): skipped" >&2
    exit 77
fi
for tool in curl jq python3; do
    command -v "$tool" >/dev/null || { echo "$E2E_NAME: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done
e2e_init "$@"

two_displays

# ------------------------------------------------------------ the two instances

# free_ports N: N TCP ports of the loopback that nothing listens on now.
free_ports() {
    python3 - "$1" <<'EOF'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
EOF
}
read -r LISTEN_A LISTEN_B GUI_A GUI_B <<<"$(free_ports 4)" || die "find free ports"

# st_env SIDE: sets ST_ENV to that side's private home and folders, for env.
# STMONITORED: Syncthing runs as the one process we started (without it, it
# starts a monitor and the monitor the real one, which outlive its end).
ST_ENV=()
st_env() {
    local home=$E2E_TMP/home-$1
    ST_ENV=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
        XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache"
        STNODEFAULTFOLDER=1 STNOUPGRADE=1 STNORESTART=1 STMONITORED=yes)
}

for side in A B; do
    mkdir -p "$E2E_TMP/home-$side" "$E2E_TMP/notes-$side/.stfolder"
    st_env "$side"
    env "${ST_ENV[@]}" syncthing generate --home="$E2E_TMP/st-$side" --no-default-folder --skip-port-probing \
        >"$E2E_TMP/st-$side.generate.log" 2>&1 || die "syncthing generate $side" "$(cat "$E2E_TMP/st-$side.generate.log")"
done
st_env A
ID_A=$(env "${ST_ENV[@]}" syncthing serve --home="$E2E_TMP/st-A" --device-id) || die "device id of A"
st_env B
ID_B=$(env "${ST_ENV[@]}" syncthing serve --home="$E2E_TMP/st-B" --device-id) || die "device id of B"
KEY_A=key-a-$$-$RANDOM KEY_B=key-b-$$-$RANDOM
NOTES_A=$E2E_TMP/notes-A NOTES_B=$E2E_TMP/notes-B

# Each configuration: loopback only, the other device at its address, one
# shared folder watched with a delay of 1 s.
python3 - <<EOF || die "configure syncthing"
import copy, xml.etree.ElementTree as ET
sides = {
    "A": ("$E2E_TMP/st-A", "$ID_A", $LISTEN_A, $GUI_A, "$KEY_A", "$NOTES_A"),
    "B": ("$E2E_TMP/st-B", "$ID_B", $LISTEN_B, $GUI_B, "$KEY_B", "$NOTES_B"),
}
def set_text(parent, tag, value):
    node = parent.find(tag)
    if node is None:
        node = ET.SubElement(parent, tag)
    node.text = str(value)
for side, (home, own, listen, gui, key, notes) in sides.items():
    other = sides["B" if side == "A" else "A"]
    path = home + "/config.xml"
    tree = ET.parse(path)
    root = tree.getroot()
    options = root.find("options")
    set_text(options, "listenAddress", "tcp://127.0.0.1:%d" % listen)
    for tag, value in (("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"),
                       ("relaysEnabled", "false"), ("natEnabled", "false"), ("urAccepted", "-1"),
                       ("autoUpgradeIntervalH", "0"), ("startBrowser", "false"),
                       ("crashReportingEnabled", "false"), ("reconnectionIntervalS", "1"),
                       ("setLowPriority", "false")):
        set_text(options, tag, value)
    gui_node = root.find("gui")
    set_text(gui_node, "address", "127.0.0.1:%d" % gui)
    set_text(gui_node, "apikey", key)
    own_device = root.find("device")
    device = copy.deepcopy(own_device)
    device.set("id", other[1])
    device.set("name", "machine-" + ("B" if side == "A" else "A"))
    device.find("address").text = "tcp://127.0.0.1:%d" % other[2]
    own_device.set("name", "machine-" + side)
    root.insert(list(root).index(own_device) + 1, device)
    folder = copy.deepcopy(root.find("defaults/folder"))
    folder.set("id", "notebook")
    folder.set("label", "notebook")
    folder.set("path", notes)
    folder.set("fsWatcherEnabled", "true")
    folder.set("fsWatcherDelayS", "1")
    for node in folder.findall("device"):
        folder.remove(node)
    for device_id in (own, other[1]):
        ET.SubElement(folder, "device", {"id": device_id, "introducedBy": ""})
    root.insert(0, folder)
    tree.write(path)
EOF

ST_PID_A="" ST_PID_B=""
for side in A B; do
    st_env "$side"
    env "${ST_ENV[@]}" syncthing serve --home="$E2E_TMP/st-$side" --no-browser --no-restart --no-upgrade \
        >"$E2E_TMP/st-$side.log" 2>&1 &
    E2E_PIDS+=("$!")
    if [[ $side == A ]]; then ST_PID_A=$!; else ST_PID_B=$!; fi
done
log "syncthing $ST_PID_A (A) and $ST_PID_B (B)"

# st_get SIDE PATH...: the answers of that side's REST API to GET PATH, one
# after the other (one curl for them all; fails when any one fails).
st_get() {
    local port=$GUI_A key=$KEY_A path urls=()
    [[ $1 == B ]] && port=$GUI_B key=$KEY_B
    for path in "${@:2}"; do urls+=("http://127.0.0.1:$port$path"); done
    curl -sf --fail-early --max-time 5 -H "X-API-Key: $key" "${urls[@]}"
}
st_post() {
    local port=$GUI_A key=$KEY_A
    [[ $1 == B ]] && port=$GUI_B key=$KEY_B
    curl -sf --max-time 5 -X POST -H "X-API-Key: $key" "http://127.0.0.1:$port$2" >/dev/null
}
# st_connected SIDE OTHER_ID: that side is connected to the other device.
st_connected() {
    [[ "$(st_get "$1" /rest/system/connections | jq -r --arg id "$2" '.connections[$id].connected')" == true ]]
}
st_logs() { tail -n 15 "$E2E_TMP/st-A.log" "$E2E_TMP/st-B.log"; }

wait_until 60 st_connected A "$ID_B" || die "the two instances connect" "$(st_logs)"
wait_until 10 st_connected B "$ID_A" || die "B sees A connected" "$(st_logs)"
pass "the two Syncthing instances connect over the loopback"

# both_done: each side's folder is idle, needs nothing, and the other device
# has all of it. One curl and one jq for the four answers (both sides): their
# start costs more than the answers.
both_done() {
    local answers
    answers=$(curl -sf --fail-early --max-time 5 -H "X-API-Key: $KEY_A" \
        "http://127.0.0.1:$GUI_A/rest/db/status?folder=notebook" \
        "http://127.0.0.1:$GUI_A/rest/db/completion?folder=notebook&device=$ID_B" \
        --next -f --max-time 5 -H "X-API-Key: $KEY_B" \
        "http://127.0.0.1:$GUI_B/rest/db/status?folder=notebook" \
        "http://127.0.0.1:$GUI_B/rest/db/completion?folder=notebook&device=$ID_A") || return 1
    [[ "$(jq -rs '[.[0:2], .[2:4] | "\(.[0].state) \(.[0].needTotalItems) \(.[1].completion) \(.[1].needItems)"]
        | join(" ")' <<<"$answers")" == "idle 0 100 0 idle 0 100 0" ]]
}

# tree DIR: every file of the folder (Syncthing's own and passing files
# aside) with its bytes' digest, one per line. Listed by the shell: one
# process (md5sum) per call, as settled runs it many times a second.
tree() (
    cd "$1" || exit 1
    shopt -s globstar dotglob nullglob
    local files=() f
    for f in **; do
        [[ -f "$f" && ! -L "$f" ]] || continue
        case /$f in /.stfolder/* | /.stversions/*) continue ;; esac
        case ${f##*/} in .syncthing.* | '~syncthing~'* | .quillet-*.tmp) continue ;; esac
        files+=("./$f")
    done
    ((${#files[@]})) || exit 0
    exec md5sum -- "${files[@]}"
)

# ------------------------------------------------------------ the two programs

programs_idle() {
    on A && win_sync "$WIN_A" && win_sync "$WIN_A" && on B && win_sync "$WIN_B" && win_sync "$WIN_B"
}

# settled: see the top of this file. 60 s at most.
TREE_A="" TREE_B=""
settled() {
    local deadline=$((SECONDS + (60) * E2E_PATIENCE)) last="" since=0 now
    while ((SECONDS < deadline)); do
        if both_done && programs_idle; then
            TREE_A=$(tree "$NOTES_A") TREE_B=$(tree "$NOTES_B")
            now=${EPOCHREALTIME/[.,]/}
            if [[ "$TREE_A" == "$TREE_B" && "$TREE_A" == "$last" ]]; then
                ((10#$now - since >= 2500000)) && return 0
            else
                last=$([[ "$TREE_A" == "$TREE_B" ]] && echo "$TREE_A") since=$((10#$now))
            fi
        fi
        nap 0.2
    done
    log "not settled:" "A:" "$TREE_A" "B:" "$TREE_B"
    return 1
}

# Different host names where a UTS namespace can be made (root); otherwise
# both run under this machine's name, which only the old lock files look at.
HOSTS=0
if unshare --uts true 2>/dev/null; then
    HOSTS=1
    log "each copy under its own host name"
else
    log "no UTS namespace here: both copies under this machine's host name"
fi

# The notebook: made on A; B gets it through the sync.
mkdir "$NOTES_A/Memo"
printf 'a\r\n' >"$NOTES_A/Memo/a.txt"
printf 'b\r\n' >"$NOTES_A/Memo/b.txt"
printf 'c\r\n' >"$NOTES_A/Memo/c.txt"
printf 'a\r\nb\r\nc\r\n' >"$NOTES_A/Tabs.ini"
require "the notebook reaches B" wait_until 30 test -f "$NOTES_B/Memo/c.txt" -a -f "$NOTES_B/Tabs.ini"

log "--- 1. both start while the sync runs"
for side in A B; do
    app_install
    if [[ $side == A ]]; then DIR_A=$APP_DIR; else DIR_B=$APP_DIR; fi
    notes=$NOTES_A
    [[ $side == B ]] && notes=$NOTES_B
    # Our lines in the folder's .stignore (each machine has its own).
    (cd "$APP_DIR" && ./quillet --notebook "$notes" --write-stignore) >>"$APP_DIR.log" 2>&1 ||
        fail "$side: --write-stignore" "$(app_log)"
    APP_ARGS=(--notebook "$notes")
    APP_PREFIX=()
    # shellcheck disable=SC2016 # the little script's own arguments
    ((HOSTS)) && APP_PREFIX=(unshare --uts sh -c 'hostname "$0" && exec "$@"' "machine-$side")
    on "$side"
    start_window
    if [[ $side == A ]]; then PID_A=$APP_PID WIN_A=$APP_WIN; else PID_B=$APP_PID WIN_B=$APP_WIN; fi
done
APP_ARGS=() APP_PREFIX=()
check "1: .stignore holds our temporaries" grep -qxF '(?d).quillet-*.tmp' "$NOTES_A/.stignore"
require "1: settled" settled
for side in A B; do
    on "$side"
    check_eq "1: $side shows three tabs" 3 "$(tab_centers "$APP_WIN" | wc -l)"
    check "1: $side runs" proc_alive "$APP_PID"
done
if ((HOSTS)); then
    check_eq "1: A runs under its host name" machine-A "$(nsenter -t "$PID_A" -u hostname)"
    check_eq "1: B runs under its host name" machine-B "$(nsenter -t "$PID_B" -u hostname)"
fi
check_eq "1: no lock in the synced folder" "" "$(find "$NOTES_A" "$NOTES_B" -name '.quillet*.lock')"

# tab_click N: chooses the tab at index N of the current copy (the strip
# takes the keyboard, so the tab menu's keys act on it).
tab_click() {
    local x
    x=$(tab_centers "$APP_WIN" | sed -n "$(($1 + 1))p")
    [[ -n "$x" ]] && bounded 10 xdotool mousemove --window "$APP_WIN" "$x" "$(tab_strip_y)" click 1 &&
        win_sync "$APP_WIN"
}
# rename_to NAME: F2 on the chosen tab, NAME over the old one, Enter.
rename_to() {
    local box
    press F2 && box=$(app_window_named 'タブの名前の変更' 10) && win_focus "$box" &&
        type_text "$1" && press Return && win_sync "$APP_WIN"
}
# apart / together: the link between the two machines is cut (both sides'
# changes then meet as conflicts) or made again.
apart() {
    # shellcheck disable=SC2016 # expanded by eval
    st_post A /rest/system/pause && wait_until 15 eval '! st_connected B "$ID_A"'
}
together() {
    st_post A /rest/system/resume && wait_until 60 st_connected A "$ID_B"
}
# told SIDE PATTERN: that side's program named a file matching PATTERN (a
# grep -E pattern) in a notice.
told() {
    local dir=$DIR_A
    [[ $1 == B ]] && dir=$DIR_B
    grep -qE "$2" "$dir.log"
}
# texts_hold SIDE TEXT: some note file of that side holds TEXT.
texts_hold() {
    local notes=$NOTES_A
    [[ $1 == B ]] && notes=$NOTES_B
    grep -rqF -- "$2" "$notes/Memo"
}

log "--- 2. a tab deleted and one renamed on A"
on A
require "2: choose b on A" tab_click 1
require "2: delete it" press ctrl+d
require "2: choose c on A" tab_click 1
require "2: rename it" rename_to renamed
wait_file_bytes "$NOTES_A/Tabs.ini" $'a\r\nrenamed\r\n' 8 || die "2: A writes its list" "$(cat "$NOTES_A/Tabs.ini")"
require "2: settled" settled
for side in A B; do
    notes=$NOTES_A
    [[ $side == B ]] && notes=$NOTES_B
    check_file_bytes "2: $side's list" "$notes/Tabs.ini" $'a\r\nrenamed\r\n'
    check_file_bytes "2: $side's renamed note" "$notes/Memo/renamed.txt" $'c\r\n'
    on "$side"
    check_eq "2: $side shows two tabs" 2 "$(tab_centers "$APP_WIN" | wc -l)"
done

log "--- 3. both lists changed while apart"
require "3: apart" apart
on A
require "3: choose a on A" tab_click 0
require "3: delete it" press ctrl+d
on B
require "3: New on B" eval 'tab_click 0 && press ctrl+n'
require "3: choose it" tab_click 2
require "3: type into it" type_more 'from B'
wait_file_bytes "$NOTES_A/Tabs.ini" $'renamed\r\n' 8 || die "3: A writes its list" "$(cat "$NOTES_A/Tabs.ini")"
wait_file_bytes "$NOTES_B/Tabs.ini" $'a\r\nrenamed\r\n2\r\n' 8 || die "3: B writes its list" "$(cat "$NOTES_B/Tabs.ini")"
wait_file_bytes "$NOTES_B/Memo/2.txt" $'from B\r\n' 8 || die "3: B writes its note"
require "3: together" together
require "3: settled" settled
for side in A B; do
    notes=$NOTES_A
    [[ $side == B ]] && notes=$NOTES_B
    check_file_bytes "3: $side's list: a deleted on A, 2 made on B" "$notes/Tabs.ini" $'renamed\r\n2\r\n'
    check_eq "3: $side: no conflict copy of the list left" "" "$(find "$notes" -maxdepth 1 -name 'Tabs.sync-conflict-*')"
    on "$side"
    check_eq "3: $side shows two tabs" 2 "$(tab_centers "$APP_WIN" | wc -l)"
done
check_file_bytes "3: B's new note on A" "$NOTES_A/Memo/2.txt" $'from B\r\n'

log "--- 4. one note typed on both while apart"
require "4: apart" apart
for side in A B; do
    on "$side"
    require "4: choose renamed on $side" tab_click 0
    require "4: type on $side" type_more " typed on $side"
done
wait_file_bytes "$NOTES_A/Memo/renamed.txt" $'c\r\n typed on A\r\n' 8 || die "4: A saves" "$(od -c "$NOTES_A/Memo/renamed.txt")"
wait_file_bytes "$NOTES_B/Memo/renamed.txt" $'c\r\n typed on B\r\n' 8 || die "4: B saves" "$(od -c "$NOTES_B/Memo/renamed.txt")"
require "4: together" together
require "4: settled" settled
for side in A B; do
    check "4: $side keeps A's text" texts_hold "$side" "typed on A"
    check "4: $side keeps B's text" texts_hold "$side" "typed on B"
    check "4: $side is told of the other version" told "$side" \
        'Memo/renamed(\.sync-conflict-[0-9-]+-[A-Z0-9]+| \(ほかで変更 [^)]*\))\.txt'
    on "$side"
    check_eq "4: $side shows two tabs" 2 "$(tab_centers "$APP_WIN" | wc -l)"
done

log "--- 5. New on both at once while apart"
require "5: apart" apart
for side in A B; do
    on "$side"
    require "5: New on $side" eval 'tab_click 0 && press ctrl+n'
    require "5: choose it on $side" tab_click 2
    require "5: type into it on $side" type_more "new on $side"
done
wait_file_bytes "$NOTES_A/Memo/3.txt" $'new on A\r\n' 8 || die "5: A writes its new note" "$(dir_entries "$NOTES_A/Memo")"
wait_file_bytes "$NOTES_B/Memo/3.txt" $'new on B\r\n' 8 || die "5: B writes its new note" "$(dir_entries "$NOTES_B/Memo")"
require "5: together" together
require "5: settled" settled
for side in A B; do
    notes=$NOTES_A
    [[ $side == B ]] && notes=$NOTES_B
    check "5: $side keeps A's new note" texts_hold "$side" "new on A"
    check "5: $side keeps B's new note" texts_hold "$side" "new on B"
    check_file_bytes "5: $side's list names 3 once" "$notes/Tabs.ini" $'renamed\r\n2\r\n3\r\n'
    check "5: $side is told of the other version" told "$side" \
        'Memo/3(\.sync-conflict-[0-9-]+-[A-Z0-9]+| \(ほかで変更 [^)]*\))\.txt'
    on "$side"
    check_eq "5: $side shows three tabs" 3 "$(tab_centers "$APP_WIN" | wc -l)"
done

log "--- the exit of both"
for side in A B; do
    on "$side"
    no_box "$side: no message box came"
done
for side in B A; do
    on "$side"
    kill -TERM "$APP_PID"
    app_wait_exit 15 || die "$side ends on SIGTERM" "$(app_log)"
    check_eq "$side: exit status" 0 "$APP_STATUS"
done
on A
PID_A="" PID_B=""
programs_idle() { :; }
require "the end: settled" settled
check_eq "the end: both machines hold the same files" "$TREE_A" "$TREE_B"
check_file_bytes "the end: no tab came back, none vanished" "$NOTES_B/Tabs.ini" $'renamed\r\n2\r\n3\r\n'
check_eq "the end: no temporary left" "" "$(find "$NOTES_A" "$NOTES_B" -name '.quillet-*.tmp')"
for pid in "$ST_PID_A" "$ST_PID_B"; do
    stop_pid "$pid"
done
leftover=$(pgrep -f -- "--home=$E2E_TMP/st-")
check_eq "the end: no Syncthing process left" "" "$leftover"
[[ -n "$leftover" ]] && xargs -r kill -KILL <<<"$leftover"
for side in A B; do
    on "$side"
    log "$side was told:" "$(grep -F "$E2E_TMP/notes-" "$APP_DIR.log")"
done
log "files at the end:" "$(cd "$NOTES_B" && find . -path ./.stfolder -prune -o -type f -print | sort)"

e2e_finish
