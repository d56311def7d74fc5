#!/usr/bin/env bash
# The Debian package: cpack builds it from the existing build into a folder
# of its own; dpkg-deb lists the program, its desktop entry, metainfo, manual
# page and copyright; lintian reports no error; and the program unpacked with
# dpkg-deb -x into a temporary root (nothing is installed on this machine)
# runs as an ordinary user and keeps its files in the per-user folders.
#
# usage: bash test_deb.sh /path/to/build/quillet
# shellcheck disable=SC2317 # helpers run through check, require and wait_until
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "test_deb: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done

build=$(build_root) || die "find the build folder of $QUILLET_BIN"
# Installing writes the build folder's install manifest: the record of the
# user's own `make install` is put back at the end.
keep_file "$build/install_manifest.txt"
id=io.github.quillet.Quillet
user_setup

log "--- package"
out="$E2E_TMP/package"
if ! (cd "$build" && cpack -G DEB -B "$out") >"$E2E_TMP/cpack.log" 2>&1; then
    die "cpack builds the package" "$(tail -n 20 "$E2E_TMP/cpack.log")"
fi
debs=("$out"/quillet_*_*.deb)
require "one package named quillet_<version>_<arch>.deb" test "${#debs[@]}" = 1 -a -f "${debs[0]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
check_eq "file name carries the version and architecture" \
    "quillet_${version}_$(dpkg --print-architecture).deb" "$(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libxcb-keysyms1; do
    check "Depends names $lib" grep -q "$lib" <<<"$depends"
done

listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in ./usr/bin/quillet "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    ./usr/share/man/man1/quillet.1.gz ./usr/share/doc/quillet/copyright ./usr/share/doc/quillet/changelog.gz \
    "./usr/share/icons/hicolor/scalable/apps/$id.svg" "./usr/share/icons/hicolor/16x16/apps/$id.png" \
    "./usr/share/icons/hicolor/256x256/apps/$id.png"; do
    check "package holds $file" grep -qxF "$file" <<<"$listing"
done
check_eq "everything under /usr" "" "$(grep -v '^\./usr/' <<<"$listing" | grep -vx '\./')"

if command -v lintian >/dev/null; then
    lint=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges')
    [[ -n "$lint" ]] && log "lintian:" "$lint"
    check_eq "lintian reports no error" "" "$(grep '^E:' <<<"$lint")"
else
    log "lintian is missing: not run"
fi

log "--- unpacked into a temporary root, run by an ordinary user"
root="$E2E_TMP/root"
require "dpkg-deb -x" dpkg-deb -x "$deb" "$root"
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

e2e_finish
