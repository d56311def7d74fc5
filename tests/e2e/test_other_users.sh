#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Other users on the same machine cannot get in the way of the one-copy guard.
# The program runs as an ordinary user, "the owner":
#   (a) another user has bound, first, a socket under the name the program
#       once used in the temporary folder (computable from the uid and the
#       folder): the program runs with its guard all the same, and a second
#       start brings its own window back without asking the other user's
#       socket anything;
#   (b) a copy installed with a notebook in a folder that refuses the lock
#       file (owned by root; the notebook opens read-only): a second start by
#       the owner still ends and brings the first copy's window back.
# Needs root (useradd, and running as those users); skips without it.
#
# usage: bash test_other_users.sh /path/to/build/quillet
# shellcheck disable=SC2317,SC2016 # helpers run through check, require, wait_until and eval
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

if [[ $(id -u) -ne 0 ]] || ! command -v useradd >/dev/null || ! command -v setpriv >/dev/null; then
    log "SKIP: needs root, useradd and setpriv to play another user"
    e2e_finish
fi

# add_user TAG: a user made for this run; sets REPLY to "UID GID".
add_user() {
    user_add "$1"
    REPLY="$(id -u "$REPLY") $(id -g "$REPLY")"
}
add_user owner
read -r owner_uid owner_gid <<<"$REPLY"
add_user other
read -r other_uid other_gid <<<"$REPLY"
# as_other COMMAND...: runs COMMAND as the other user, in this process (exec),
# so its PID is the command's own.
as_other() { exec setpriv --reuid="$other_uid" --regid="$other_gid" --clear-groups -- "$@"; }

# Every user must reach the test's folders and the X server.
chmod 0755 "$E2E_TMP"
XVFB_ARGS=(-ac)
x_start
tray_start
# The temporary folder (lib.sh's, in the temporary root) is shared, as /tmp is.
chmod 1777 "$TMPDIR"
cc -std=gnu11 -O1 -Wall -o "$E2E_TMP/sockholder" "$E2E_LIB_DIR/sockholder.c" || die "build sockholder"

# The owner's own runtime folder and home; app_start runs the program as the owner.
owner_runtime="$E2E_TMP/runtime-owner"
owner_home="$E2E_TMP/home-owner"
mkdir -m 0700 "$owner_runtime" "$owner_home"
chown "$owner_uid:$owner_gid" "$owner_runtime" "$owner_home"
as_owner=(setpriv --reuid="$owner_uid" --regid="$owner_gid" --clear-groups --
    env HOME="$owner_home" XDG_RUNTIME_DIR="$owner_runtime")
APP_PREFIX=("${as_owner[@]}")

log "--- (a) another user holds the old socket name first"
app_install
chown "$owner_uid:$owner_gid" "$APP_DIR"
folder=$(realpath "$APP_DIR")
squat_name="quillet-$owner_uid-$(printf '%s\0%s' "$owner_uid" "$folder" | sha256sum | cut -c1-24)"
(as_other "$E2E_TMP/sockholder" "$TMPDIR/$squat_name") >"$E2E_TMP/squatter.out" 2>&1 &
E2E_PIDS+=("$!")
require "(a) the other user listens on $TMPDIR/$squat_name" \
    wait_until 5 grep -qx ready "$E2E_TMP/squatter.out"
require "(a) and the socket is the other user's" test "$(stat -c %u "$TMPDIR/$squat_name")" = "$other_uid"
app_start
require "(a) window appears" app_wait_window 15
require "(a) icon embedded" tray_wait_icon 15
require "(a) left press on the icon" tray_press 1
require "(a) left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
second_start "(a)"
check "(a) the second start shows the first copy's window" wait_until 5 win_shown "$APP_WIN"
check "(a) the first copy still runs" proc_alive "$APP_PID"
check_eq "(a) the other user's socket heard nothing" "ready" "$(cat "$E2E_TMP/squatter.out")"
check "(a) the program's socket is in its runtime folder" \
    eval 'find "$owner_runtime" -maxdepth 1 -type s -name "quillet-*" | grep -q .'
require "(a) kill the first copy" app_kill

log "--- (b) a folder that refuses the lock file"
app_install
# It holds a notebook: a folder the user cannot write that holds none is
# passed over for the per-user folders. The notebook opens read-only.
mkdir "$APP_DIR/Memo"
printf 'shared\r\n' >"$APP_DIR/Memo/0.txt"
printf '0\r\n' >"$APP_DIR/Tabs.ini"
chmod -R a+rX "$APP_DIR"
app_start
require "(b) the read-only message is shown" app_wait_box 15
check "(b) it names the folder" eval 'app_log | grep -qF -- "フォルダー $APP_DIR に書き込めません"'
require "(b) Return closes it" box_accept
require "(b) window appears" app_wait_window 15
require "(b) the folder really refuses the lock file" test ! -e "$APP_DIR/.quillet.lock"
require "(b) icon embedded" tray_wait_icon 15
require "(b) left press on the icon" tray_press 1
require "(b) left press hides the window" wait_until 5 win_withdrawn "$APP_WIN"
second_start "(b)"
check "(b) the second start shows the first copy's window" wait_until 5 win_shown "$APP_WIN"
check "(b) the first copy still runs" proc_alive "$APP_PID"
check "(b) the lock is in the user's runtime folder" \
    eval 'find "$owner_runtime" -maxdepth 1 -name "quillet-*.lock" | grep -q .'
check_file_bytes "(b) the notebook is left as it was" "$APP_DIR/Memo/0.txt" $'shared\r\n'
require "(b) kill the first copy" app_kill

e2e_finish
