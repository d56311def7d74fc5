#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Installed as a user would: `cmake --install` into a staging root (DESTDIR),
# that binary run by an unprivileged user with a fresh home. Its files go to
# the per-user folders, never beside the executable; the same copy answers
# --show, --hide and --toggle from later starts; --autostart writes and removes
# a valid entry that starts it again. A portable copy in a folder the user
# cannot write, holding no notebook, falls back to the per-user folders
# (here named by XDG_CONFIG_HOME and XDG_DATA_HOME).
# Run by root it makes (or reuses) the user quillet-e2e; run by anyone else,
# it runs as that user.
#
# usage: bash test_installed.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"
command -v desktop-file-validate >/dev/null || { echo "test_installed: desktop-file-validate is missing (scripts/install-deps)" >&2; exit 2; }

build=$(build_root) || die "find the build folder of $QUILLET_BIN"
# Installing writes the build folder's install manifest: the record of the
# user's own `make install` is put back at the end.
keep_file "$build/install_manifest.txt"
id=io.github.quillet.Quillet
user_setup
XVFB_ARGS=(-ac)
x_start
tray_start

log "--- install into a staging root"
stage="$E2E_TMP/stage"
if ! DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$E2E_TMP/install.log" 2>&1; then
    die "cmake --install into DESTDIR" "$(cat "$E2E_TMP/install.log")"
fi
pass "cmake --install into DESTDIR"
for file in usr/bin/quillet "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    usr/share/man/man1/quillet.1.gz usr/share/doc/quillet/copyright; do
    check "installs /$file" test -f "$stage/$file"
done
check "installed desktop entry is valid" desktop-file-validate "$stage/usr/share/applications/$id.desktop"
chmod -R a+rX "$stage"

base=$(user_home installed)
home=$base/home
user_env "$base"
bin=$stage/usr/bin

help=$(cd "$bin" && "${AS_USER[@]}" ./quillet --help)
check_eq "--help exits 0" 0 "$?"
check "--help names the per-user settings file" grep -qF "settings: $home/.config/quillet/quillet.ini" <<<"$help"
check "--help names the per-user notebook" grep -qF "notebook: $home/.local/share/quillet/" <<<"$help"
check_eq "--version" "quillet" "$(cd "$bin" && "${AS_USER[@]}" ./quillet --version | cut -d' ' -f1)"
(cd "$bin" && "${AS_USER[@]}" ./quillet --bogus >"$E2E_TMP/out" 2>"$E2E_TMP/err")
check_eq "unknown option: exit status 2" 2 "$?"
check "unknown option: usage on stderr" grep -q '^Usage:' "$E2E_TMP/err"
check_eq "unknown option: nothing on stdout" "" "$(cat "$E2E_TMP/out")"
# --hide with nothing running: nothing to hide, nothing created.
(cd "$bin" && "${AS_USER[@]}" ./quillet --hide >/dev/null 2>&1)
check_eq "--hide with no copy running: exit status 0" 0 "$?"
check "--hide with no copy running creates nothing" test ! -e "$home/.local"

log "--- first start of the installed binary"
APP_PREFIX=("${AS_USER[@]}")
app_start "$bin"
require "window appears" app_wait_window 15
require "icon embedded" tray_wait_icon 15
require "click into the edit area" memo_click "$APP_WIN"
require "type text" type_text 'installed'
require "program has taken the keys" win_sync "$APP_WIN"

# remote [OPTION]: runs the binary again as the user with OPTION; it must end
# with status 0 (30 s at most: a guard against a hang, generous for a
# sanitizer build on a busy machine). What it said is logged when it fails.
remote() {
    local status=0
    (cd "$bin" && timeout 30 "${AS_USER[@]}" ./quillet "$@" >>"$E2E_TMP/remote.log" 2>&1) || status=$?
    ((status == 0)) || log "quillet $* ended with status $status:" "$(tail -n 20 "$E2E_TMP/remote.log")"
    return "$status"
}
check "--toggle exits 0" remote --toggle
check "--toggle hides the shown window" wait_until 5 win_withdrawn "$APP_WIN"
check "--toggle exits 0 again" remote --toggle
check "--toggle shows the hidden window" wait_until 5 win_shown "$APP_WIN"
check "--hide exits 0" remote --hide
check "--hide hides the window" wait_until 5 win_withdrawn "$APP_WIN"
check "--hide again exits 0" remote --hide
# The later start has written its word to the first copy before it ended:
# two pings answered after that come after the copy has read it.
require "the first copy has read it" win_sync "$APP_WIN"
check "--hide leaves a hidden window hidden" win_withdrawn "$APP_WIN"
check "--show exits 0" remote --show
check "--show shows the window" wait_until 5 win_shown "$APP_WIN"
check "a start with no option exits 0" remote
require "the first copy has read it" win_sync "$APP_WIN"
check "a start with no option keeps the window shown" win_shown "$APP_WIN"
check "the first copy still runs" proc_alive "$APP_PID"

require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends after closing its window"
check_eq "exit status" 0 "$APP_STATUS"
check_file_bytes "text in ~/.local/share/quillet/Memo/0.txt" "$home/.local/share/quillet/Memo/0.txt" $'installed\r\n'
check_file_bytes "tab list in ~/.local/share/quillet/Tabs.ini" "$home/.local/share/quillet/Tabs.ini" $'0\r\n'
check "settings in ~/.config/quillet/quillet.ini" grep -q '^\[Window\]' "$home/.config/quillet/quillet.ini"
check_eq "nothing written beside the executable" "quillet" "$(dir_entries "$bin")"
check_eq "the files belong to the user" "$TEST_USER" "$(stat -c %U "$home/.local/share/quillet/Memo/0.txt")"
check_eq "per-user folders are private" 700 "$(stat -c %a "$home/.local/share/quillet")"
[[ -s "$E2E_TMP/remote.log" ]] && log "later starts printed:" "$(cat "$E2E_TMP/remote.log")"

log "--- start at login"
entry=$home/.config/autostart/$id.desktop
notes="$E2E_TMP/my notes \$HOME \`x\` 50% \"q\""
mkdir -p "$notes" && [[ $(id -u) == 0 ]] && chown "$TEST_USER:" "$notes"
out=$(cd "$bin" && "${AS_USER[@]}" ./quillet --autostart on 2>&1)
check_eq "--autostart on: exit status" 0 "$?"
check "--autostart on writes the entry" test -f "$entry"
check "the entry is valid" desktop-file-validate "$entry"
check_eq "the entry starts this binary by its absolute path" "$bin/quillet" "$(exec_argv "$entry")"
check_eq "the entry's TryExec names this binary" "$bin/quillet" "$(sed -n 's/^TryExec=//p' "$entry")"
out=$(cd "$bin" && "${AS_USER[@]}" ./quillet --notebook "$notes" --autostart on 2>&1)
check_eq "--autostart on with --notebook: exit status" 0 "$?"
check "that entry is valid" desktop-file-validate "$entry"
expected=$(printf '%s\n' "$bin/quillet" --notebook "$notes")
check_eq "that entry passes the same notebook, quoted" "$expected" "$(exec_argv "$entry")"
check_eq "--autostart writes nothing into the notebook" "" "$(dir_entries "$notes")"

# The entry's command line, run as a session would at login.
mapfile -t login < <(exec_argv "$entry")
APP_PREFIX=("${AS_USER[@]}")
(cd / && exec "${AS_USER[@]}" "${login[@]}") >>"$E2E_TMP/login.log" 2>&1 &
APP_PID=$! APP_DIR=$notes
E2E_PIDS+=("$APP_PID")
require "the entry's command opens a window" app_wait_window 15
require "click into the edit area" memo_click "$APP_WIN"
require "type text" type_text 'at login'
require "program has taken the keys" win_sync "$APP_WIN"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends after closing its window"
check_file_bytes "the text is in that notebook" "$notes/Memo/0.txt" $'at login\r\n'

out=$(cd "$bin" && "${AS_USER[@]}" ./quillet --autostart off 2>&1)
check_eq "--autostart off: exit status" 0 "$?"
check "--autostart off removes the entry" test ! -e "$entry"
out=$(cd "$bin" && "${AS_USER[@]}" ./quillet --autostart off 2>&1)
check_eq "--autostart off with no entry: exit status" 0 "$?"
check "--autostart off with no entry says there was none" grep -q "did not start at login (there was no $entry)" <<<"$out"

log "--- a portable copy in a folder the user cannot write"
app_install
chmod 0755 "$APP_DIR"
[[ $(id -u) == 0 ]] || chmod 0555 "$APP_DIR"
base=$(user_home portable)
user_env "$base" "XDG_CONFIG_HOME=$base/conf" "XDG_DATA_HOME=$base/data"
APP_PREFIX=("${AS_USER[@]}")
help=$(cd "$APP_DIR" && "${AS_USER[@]}" ./quillet --help)
check "--help says the per-user folders are used" grep -q "per-user folders (the program's folder cannot be written)" <<<"$help"
start_window
require "type text" type_text 'fallback'
require "program has taken the keys" win_sync "$APP_WIN"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends after closing its window"
check_eq "exit status" 0 "$APP_STATUS"
check_file_bytes "text in \$XDG_DATA_HOME/quillet/Memo/0.txt" "$base/data/quillet/Memo/0.txt" $'fallback\r\n'
check "settings in \$XDG_CONFIG_HOME/quillet/quillet.ini" test -f "$base/conf/quillet/quillet.ini"
check_eq "nothing written beside the executable" "quillet" "$(dir_entries "$APP_DIR")"
check "nothing in the default folders" test ! -e "$base/home/.local"
chmod 0755 "$APP_DIR"

log "--- make uninstall"
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$(make -s -C "$src" uninstall BUILD="$build" DESTDIR="$stage" 2>&1)
check_eq "make uninstall: exit status" 0 "$?"
# (the program's log of this test is no installed file)
check_eq "make uninstall removes every installed file" "" "$(find "$stage" ! -type d ! -path "$bin.log")"

e2e_finish
