#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The one-copy guard and its control socket, as hostile or unusual setups
# meet them:
#   (a) a client of the same user holds ~1000 silent connections to the
#       socket: the program keeps saving, and ends through its shut-down on
#       SIGTERM (its file descriptors are limited to 256 here, so a socket
#       that kept every connection would run out of them);
#   (b) a runtime folder whose path is too long for a socket in it (over 80
#       bytes): a second start still finds the first;
#   (c) a second start through a link to the notebook folder finds the first;
#   (d) lock files of older versions in the notebook folder (one synced from
#       another machine, one left by a crash here) do not keep the program
#       from starting; the other machine's is left alone, ours is cleared;
#   (e) a copy that holds the notebook but cannot be reached: the second
#       start says so in a message box and ends with status 1.
#
# usage: bash test_control_socket.sh /path/to/build/quillet
# shellcheck disable=SC2317,SC2016 # helpers run through check, require, wait_until and eval
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

x_start
tray_start

# hide_first LABEL: hides the running copy's window with a press on its icon.
hide_first() {
    require "$1: icon embedded" tray_wait_icon 15
    require "$1: left press on the icon" tray_press 1
    require "$1: left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
}

# socket_of FOLDER: the one socket of the program in FOLDER.
socket_of() { find "$1" -maxdepth 1 -type s -name 'quillet-*.socket'; }

fd_count() { find "/proc/$APP_PID/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }

log "--- (a) 1000 silent connections"
app_install
APP_PREFIX=(prlimit --nofile=256:256 --)
start_window
APP_PREFIX=()
require "(a) type text" type_text 'before'
require "(a) program has taken the keys" win_sync "$APP_WIN"
socket=$(socket_of "$XDG_RUNTIME_DIR")
require "(a) the socket is in the runtime folder" test -S "$socket"
# Connects 1000 times without blocking, keeps every connection open and
# silent, then waits to be ended. ("holding N": the attempts that did not
# fail at once.)
python3 -c '
import errno, socket, sys, time
held = []
for i in range(1000):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(sys.argv[1])
        held.append(s)
    except OSError as e:
        if e.errno in (errno.EAGAIN, errno.EINPROGRESS):
            held.append(s)
        else:
            s.close()
    if i % 50 == 49:
        time.sleep(0.05)
print("holding", len(held), "of", i + 1, flush=True)
time.sleep(600)
' "$socket" >"$E2E_TMP/flood.out" 2>&1 &
flood_pid=$!
E2E_PIDS+=("$flood_pid")
require "(a) the client has made its 1000 attempts" wait_until 20 grep -q '^holding .* of 1000$' "$E2E_TMP/flood.out"
log "(a) flood: $(cat "$E2E_TMP/flood.out")"
fds=$(fd_count)
if ((fds < 120)); then
    pass "(a) the program holds few descriptors under the flood ($fds)"
else
    fail "(a) the program holds few descriptors under the flood" "$fds open"
fi
require "(a) type more" type_more ' after'
if wait_file_bytes "$APP_DIR/Memo/0.txt" $'before after\r\n' 8; then
    pass "(a) the autosave writes the note during the flood"
else
    fail "(a) the autosave writes the note during the flood" "$(od -c "$APP_DIR/Memo/0.txt" | head -3)" "$(app_log)"
fi
require "(a) type the last words" type_more ' end'
kill -TERM "$APP_PID"
if app_wait_exit 10; then
    pass "(a) the program ends on SIGTERM during the flood"
    check "(a) through its shut-down (status $APP_STATUS)" test "$APP_STATUS" -ne 143
else
    fail "(a) the program ends on SIGTERM during the flood" "still running 10 s after SIGTERM"
fi
check_file_bytes "(a) every typed word is saved" "$APP_DIR/Memo/0.txt" $'before after end\r\n'
check_eq "(a) the socket is gone" "" "$(socket_of "$XDG_RUNTIME_DIR")"
stop_pid "$flood_pid"

log "--- (b) a runtime folder of more than 80 bytes"
saved_runtime=$XDG_RUNTIME_DIR
XDG_RUNTIME_DIR="$E2E_TMP/runtime-of-a-container-nested-in-a-test-harness-nested-in-another-one"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
check "(b) its path is over 80 bytes" test "${#XDG_RUNTIME_DIR}" -gt 80
app_install
start_window
hide_first "(b)"
second_start "(b)"
check "(b) the second start shows the first copy's window" wait_until 5 win_shown "$APP_WIN"
fixed="$TMPDIR/quillet-$(id -u)"
check "(b) the socket is in the user's short folder" test -S "$(socket_of "$fixed")"
check_eq "(b) the short folder is private" "700 $(id -u)" "$(stat -c '%a %u' "$fixed")"
require "(b) close the first copy" win_close "$APP_WIN"
require "(b) it ends" app_wait_exit 10
check_eq "(b) nothing is left in the short folder" "" "$(dir_entries "$fixed")"
XDG_RUNTIME_DIR=$saved_runtime

log "--- (c) a second start through a link to the notebook folder"
app_install
notebook="$E2E_TMP/notebook-c"
mkdir "$notebook"
ln -s "$notebook" "$E2E_TMP/link-c"
APP_ARGS=(--notebook "$notebook")
start_window
APP_ARGS=()
hide_first "(c)"
second_start "(c)" --notebook "$E2E_TMP/link-c"
check "(c) the second start shows the first copy's window" wait_until 5 win_shown "$APP_WIN"
require "(c) close the first copy" win_close "$APP_WIN"
require "(c) it ends" app_wait_exit 10
check_eq "(c) nothing of the guard is in the notebook folder" "Memo Tabs.ini quillet.ini" "$(dir_entries "$notebook")"

log "--- (d) lock files of older versions in the notebook folder"
app_install
machine_id=$(cat /etc/machine-id 2>/dev/null || cat /var/lib/dbus/machine-id 2>/dev/null)
boot_id=$(cat /proc/sys/kernel/random/boot_id)
# Another machine's copy, perhaps running there: synced here by a sync tool.
printf '4242\nquillet\nanother-machine\n0123456789abcdef0123456789abcdef\n%s\n' "$boot_id" >"$APP_DIR/.quillet.lock"
# A crash here left this one (a pid above any pid_max: surely gone).
conflict=".quillet.sync-conflict-20260101-101010-ABCDEFG.lock"
printf '2147483600\nquillet\n%s\n%s\n%s\n' "$(hostname)" "$machine_id" "$boot_id" >"$APP_DIR/$conflict"
start_window
pass "(d) the lock files do not keep the program from starting"
check "(d) the other machine's lock file is left alone" test -e "$APP_DIR/.quillet.lock"
check "(d) the one this machine left is cleared away" test ! -e "$APP_DIR/$conflict"
hide_first "(d)"
second_start "(d)"
check "(d) a second start still finds the first" wait_until 5 win_shown "$APP_WIN"

log "--- (e) the copy that holds the notebook cannot be reached"
rm -f "$(socket_of "$XDG_RUNTIME_DIR")"
first_pid=$APP_PID first_win=$APP_WIN
app_start
if app_wait_box 15; then
    pass "(e) the second start shows a message box"
    check "(e) it says why" eval 'app_log | grep -qF "does not answer"'
    require "(e) Return closes it" box_accept
    require "(e) the second start ends" app_wait_exit 5
    check_eq "(e) with status 1" 1 "$APP_STATUS"
else
    fail "(e) the second start shows a message box" "$(app_log)"
fi
APP_PID=$first_pid APP_WIN=$first_win
check "(e) the first copy still runs" proc_alive "$APP_PID"
require "(e) close the first copy" win_close "$APP_WIN"
require "(e) it ends" app_wait_exit 10

e2e_finish
