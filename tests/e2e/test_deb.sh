#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The Debian package: dpkg-buildpackage -b builds it from a copy of the source
# (debian/, the hardening flags of dpkg-buildflags); dpkg-deb lists the
# program, its desktop entry, metainfo, manual page and copyright; the program
# is hardened; lintian reports no error and no warning; and the program
# unpacked with dpkg-deb -x into a temporary root (nothing is installed on this
# machine) runs as an ordinary user and keeps its files in the per-user folders.
#
# usage: bash test_deb.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"
for tool in dpkg-buildpackage dh dpkg-deb dpkg-shlibdeps readelf; do
    command -v "$tool" >/dev/null || { echo "test_deb: $tool is missing (scripts/install-deps package)" >&2; exit 2; }
done

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
id=io.github.quillet.Quillet
user_setup

log "--- package"
# The copy sits at one path in the build folder, with a compiler cache beside
# it, so that a second run compiles nothing again (debhelper points HOME at a
# fresh folder, which would leave ccache's own cache cold every time).
work="$QUILLET_BUILD/test-deb"
copy="$work/src"
rm -rf "$copy" "$work"/quillet_* "$work"/quillet-*
mkdir -p "$copy"
cleanup_deb_copy() { rm -rf "$copy" "$work"/quillet_* "$work"/quillet-*; }
(cd "$src" && tar -cf - --exclude=./.git --exclude='./build*' --exclude='./obj-*' .) | tar -xf - -C "$copy" ||
    die "copy the source"
launcher=()
command -v ccache >/dev/null &&
    launcher=(CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR="$work/ccache" CCACHE_MAXSIZE=1G)
# The debug symbols package is not looked at: dh still strips the program
# and links it to its debug file the same way (the package holds the same
# files, byte for byte, as without), but nothing compresses 8 MB of
# debug information that the test throws away.
options="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }noautodbgsym"
# dh's build folder is kept from one run to the next, like the compiler
# cache: Ninja then rebuilds what changed in the copy (tar keeps the files'
# times), and moc, uic and the links run only for that. It is kept only while
# what it was configured with stays the same: the compiler flags (CMake takes
# them at the first configure only), debian/, and the build tools' versions;
# anything else starts from a fresh folder, as a first run does. A kept folder
# is given to dpkg-buildpackage with --no-pre-clean, which would otherwise
# remove it; the copy itself is fresh either way.
obj="obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
kept="$work/obj"
key=$(
    DEB_BUILD_OPTIONS=$options DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags
    dpkg-query -W cmake ninja-build g++ debhelper dpkg-dev qt6-base-dev qt6-tools-dev 2>&1
    find "$copy/debian" -type f -print0 | sort -z | xargs -0 cat
    printf '%s\n' "${launcher[@]}"
)
key=$(md5sum <<<"$key")
clean_first=(--pre-clean)
if [[ -d "$kept" && "$(cat "$work/obj.key" 2>/dev/null)" == "$key" ]]; then
    mv "$kept" "$copy/$obj" && clean_first=(--no-pre-clean)
fi
rm -rf "$kept" "$work/obj.key"
if ! (cd "$copy" && env "${launcher[@]}" DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -b "${clean_first[@]}" -us -uc -j"$(nproc)") \
    >"$E2E_TMP/build.log" 2>&1; then
    cleanup_deb_copy
    die "dpkg-buildpackage -b builds the package" "$(tail -n 20 "$E2E_TMP/build.log")"
fi
if [[ -d "$copy/$obj" ]] && mv "$copy/$obj" "$kept"; then
    printf '%s\n' "$key" >"$work/obj.key"
fi
mv "$work"/quillet_*.deb "$E2E_TMP"/
cleanup_deb_copy
out=$E2E_TMP
debs=("$out"/quillet_*_*.deb)
require "one package named quillet_<version>_<arch>.deb" test "${#debs[@]}" = 1 -a -f "${debs[0]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
check_eq "file name carries the version and architecture" \
    "quillet_${version}_$(dpkg --print-architecture).deb" "$(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6dbus6 libxcb-keysyms1; do
    check "Depends names $lib" grep -q "$lib" <<<"$depends"
done
check "Recommends qt6-wayland" grep -q qt6-wayland <<<"$(dpkg-deb -f "$deb" Recommends)"
check "the description names X11 and Wayland" grep -q 'X11.*Wayland' <<<"$(dpkg-deb -f "$deb" Description | tr '\n' ' ')"

listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in ./usr/bin/quillet "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    ./usr/share/man/man1/quillet.1.gz ./usr/share/doc/quillet/copyright ./usr/share/doc/quillet/changelog.gz \
    "./usr/share/icons/hicolor/scalable/apps/$id.svg" "./usr/share/icons/hicolor/16x16/apps/$id.png" \
    "./usr/share/icons/hicolor/256x256/apps/$id.png"; do
    check "package holds $file" grep -qxF "$file" <<<"$listing"
done
check_eq "everything under /usr" "" "$(grep -v '^\./usr/' <<<"$listing" | grep -vx '\./')"

# lintian takes a while: it looks at the package while the program runs below.
lint_pid=""
if command -v lintian >/dev/null; then
    lintian -EI --pedantic --tag-display-limit 0 "$deb" >"$E2E_TMP/lintian.log" 2>&1 &
    lint_pid=$!
    E2E_PIDS+=("$lint_pid")
else
    log "lintian is missing: not run"
fi

log "--- unpacked into a temporary root, run by an ordinary user"
root="$E2E_TMP/root"
require "dpkg-deb -x" dpkg-deb -x "$deb" "$root"
# Hardened: position-independent, relocations read-only and bound at start,
# stack protector, fortified calls.
bin=$root/usr/bin/quillet
check "position-independent executable" grep -q 'Type: *DYN' <(readelf -h "$bin")
check "read-only relocations" grep -q GNU_RELRO <(readelf -lW "$bin")
check "bound at start (BIND_NOW)" grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <(readelf -dW "$bin")
check "PIE flag" grep -qE 'FLAGS_1.*PIE' <(readelf -dW "$bin")
check "stack protector" grep -q '__stack_chk_fail' <(readelf -sW --dyn-syms "$bin")
check "fortified calls" grep -qE '__[a-z_]+_chk' <(readelf -sW --dyn-syms "$bin" | grep -v __stack_chk)
chmod 0755 "$root"
XVFB_ARGS=(-ac)
x_start
tray_start
base=$(user_home unpacked)
home=$base/home
user_env "$base"
APP_PREFIX=("${AS_USER[@]}")
app_start "$root/usr/bin"
require "window appears" app_wait_window 15
require "click into the edit area" memo_click "$APP_WIN"
require "type text" type_text 'パッケージ'
require "program has taken the keys" win_sync "$APP_WIN"
require "WM_DELETE_WINDOW is delivered" win_close "$APP_WIN"
app_wait_exit 10 || die "program ends after closing its window"
check_eq "exit status" 0 "$APP_STATUS"
printf -v memo '%s\r\n' 'パッケージ'
check_file_bytes "text in ~/.local/share/quillet/Memo/0.txt" "$home/.local/share/quillet/Memo/0.txt" "$memo"
check "settings in ~/.config/quillet/quillet.ini" test -f "$home/.config/quillet/quillet.ini"
check_eq "nothing written beside the executable" "quillet" "$(dir_entries "$root/usr/bin")"

if [[ -n "$lint_pid" ]]; then
    wait_exit "$lint_pid" 600 || die "lintian ends" "still running after 10 minutes"
    lint=$(grep -v 'running with root privileges' "$E2E_TMP/lintian.log")
    [[ -n "$lint" ]] && log "lintian:" "$lint"
    check_eq "lintian reports no error and no warning" "" "$(grep -E '^(E|W):' <<<"$lint")"
fi

e2e_finish
