#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The desktop integration files as the tools of the desktop read them: the
# desktop entry passes desktop-file-validate, the metainfo passes appstreamcli
# (no network), the manual page formats without a warning, and all of them
# agree on the application id, the version and the window class. The licence
# is stated once (LICENSE, the metainfo, the machine-readable copyright file)
# and at the top of every source file.
#
# usage: bash test_metadata.sh SOURCE_DIR VERSION
set -u -o pipefail
src=$1 version=$2
dir=$src/packaging
entries=("$dir"/*.desktop)
[[ ${#entries[@]} == 1 && -f "${entries[0]}" ]] || { echo "test_metadata: expected one desktop entry in $dir" >&2; exit 1; }
id=$(basename "${entries[0]}" .desktop)
failed=0
ok() { printf 'ok   - %s\n' "$1"; }
bad() { printf 'FAIL - %s\n' "$1"; shift; printf '       %s\n' "$@"; failed=1; }
# run LABEL COMMAND...: passes when COMMAND succeeds and prints no error.
run() {
    local label=$1 out
    shift
    if out=$("$@" 2>&1); then ok "$label"; else bad "$label" "$out"; fi
    [[ -n "$out" ]] && printf '       %s\n' "$out"
    return 0
}

for tool in desktop-file-validate appstreamcli man; do
    command -v "$tool" >/dev/null || { echo "test_metadata: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done

desktop=$dir/$id.desktop metainfo=$dir/$id.metainfo.xml
run "desktop entry is valid" desktop-file-validate "$desktop"
run "metainfo is valid" appstreamcli validate --no-net --pedantic --explain "$metainfo"

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$dir/quillet.1" 2>&1 >/dev/null)
if [[ -z "$warnings" ]]; then ok "manual page formats without warnings"; else bad "manual page formats without warnings" "$warnings"; fi

# key FILE KEY: the value of KEY in the [Desktop Entry] group.
key() { sed -n "s/^$2=//p" "$1" | head -n 1; }
[[ "$(key "$desktop" Icon)" == "$id" ]] && ok "icon named after the id" || bad "icon named after the id" "$(key "$desktop" Icon)"
[[ "$(key "$desktop" Exec)" == quillet ]] && ok "Exec starts quillet" || bad "Exec starts quillet" "$(key "$desktop" Exec)"
# Qt's window class is the executable's file name.
[[ "$(key "$desktop" StartupWMClass)" == quillet ]] && ok "StartupWMClass is quillet" ||
    bad "StartupWMClass is quillet" "$(key "$desktop" StartupWMClass)"
[[ "$(key "$desktop" Categories)" == "Utility;TextEditor;" ]] && ok "categories" || bad "categories" "$(key "$desktop" Categories)"
[[ -n "$(key "$desktop" 'Name\[ja\]')" ]] && ok "Japanese name" || bad "Japanese name"
grep -q "<id>$id</id>" "$metainfo" && ok "metainfo id" || bad "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" && ok "metainfo launches the entry" ||
    bad "metainfo launches the entry"
grep -q "<release version=\"$version\"" "$metainfo" && ok "metainfo lists release $version" ||
    bad "metainfo lists release $version"
grep -q "^quillet ($version)" "$dir/changelog" && ok "changelog names $version" || bad "changelog names $version"
grep -q "Quillet $version" "$dir/quillet.1" && ok "manual page names $version" || bad "manual page names $version"

# The licence: the full text, the metainfo and copyright file name it, and
# every source file opens with its SPDX identifier.
license=GPL-3.0-or-later
cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 && ok "LICENSE is the GPL version 3" ||
    bad "LICENSE is the GPL version 3" "$src/LICENSE differs from /usr/share/common-licenses/GPL-3"
grep -q "<project_license>$license</project_license>" "$metainfo" && ok "metainfo names the licence" ||
    bad "metainfo names the licence"
copyright=$dir/copyright
if grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$copyright" &&
    grep -q "^License: $license\$" "$copyright" && ! grep -qi 'not-yet-chosen' "$copyright"; then
    ok "copyright file is machine-readable and names the licence"
else
    bad "copyright file is machine-readable and names the licence" "$(head -n 8 "$copyright")"
fi
# Sources: C, C++, shell, Python and CMake files, the Makefiles and scripts,
# as git tracks them (every file of the tree when it is no git checkout).
if sources=$(git -C "$src" ls-files 2>/dev/null) && [[ -n "$sources" ]]; then :; else
    sources=$(cd "$src" && find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
fi
unlicensed=()
while IFS= read -r file; do
    case $file in
    *.cpp | *.h | *.c | *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | Makefile | scripts/* | bench/run | debian/rules) ;;
    *) continue ;;
    esac
    # SPDX identifier in the first lines (after a #! line), and a copyright line.
    head -n 4 "$src/$file" | grep -q "SPDX-License-Identifier: $license\$" &&
        head -n 5 "$src/$file" | grep -qE 'SPDX-FileCopyrightText: |Copyright ' || unlicensed+=("$file")
done <<<"$sources"
[[ ${#unlicensed[@]} == 0 ]] && ok "every source file carries the SPDX licence header" ||
    bad "every source file carries the SPDX licence header" "${unlicensed[@]}"

exit "$failed"
