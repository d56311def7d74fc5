#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The English translation is whole: translations/quillet_en.ts holds every
# text of the code and nothing else (lupdate over the sources changes
# nothing), every entry is translated with the same placeholders and, where
# the source has a menu key, exactly one key; and no Japanese text is left
# outside the translation functions, but the names that are stored in files.
#
# usage: bash test_translations.sh SOURCE_DIR
set -u -o pipefail
export LC_ALL=C.UTF-8
src=$1
ts=$src/translations/quillet_en.ts
failed=0
ok() { printf 'ok   - %s\n' "$1"; }
bad() { printf 'FAIL - %s\n' "$1"; shift; printf '       %s\n' "$@"; failed=1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-ts.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

if ! out=$("$src/scripts/update-translations" "$work/fresh.ts" 2>&1); then
    bad "lupdate runs" "$out"
elif ! diff -u "$ts" "$work/fresh.ts" >"$work/diff"; then
    bad "the .ts file matches the code (run scripts/update-translations and translate what is new)" \
        "$(head -n 40 "$work/diff")"
else
    ok "the .ts file matches the code"
fi

if out=$(python3 - "$ts" <<'PY' 2>&1
import re, sys
import xml.etree.ElementTree as ET

problems = []
count = 0
for context in ET.parse(sys.argv[1]).getroot().iter('context'):
    name = context.findtext('name')
    for message in context.iter('message'):
        count += 1
        source = message.findtext('source') or ''
        node = message.find('translation')
        text = (node.text or '') if node is not None else ''
        where = f'{name}: {source!r}'
        if node is None or node.get('type') or not text.strip():
            kind = node.get('type') if node is not None and node.get('type') else 'missing'
            problems.append(f'{where} is {kind}')
            continue
        if sorted(re.findall(r'%\d', source)) != sorted(re.findall(r'%\d', text)):
            problems.append(f'{where}: placeholders differ in {text!r}')
        keys = lambda s: len(re.findall(r'&(?!&)', s.replace('&&', '')))
        if keys(source) != keys(text):
            problems.append(f'{where}: menu keys differ in {text!r}')
if count == 0:
    problems.append('no message at all')
print('\n'.join(problems))
sys.exit(1 if problems else 0)
PY
); then
    ok "every entry is translated, with its placeholders and menu key"
else
    bad "every entry is translated, with its placeholders and menu key" "$out"
fi

# Japanese in a QStringLiteral is a text nobody translates; only these are
# meant: a font family and the names of the files kept beside a note.
stored='ＭＳ Ｐゴシック|ここで保存|ほかで変更|\* \(ほかで変更 \*\)\.txt'
left=$(cd "$src" && grep -rnP --include='*.cpp' --include='*.h' \
    'QStringLiteral\(\s*"[^"]*[\x{3040}-\x{30ff}\x{4e00}-\x{9fff}\x{ff01}-\x{ff5e}]' \
    app core gui platform settings | grep -vP "QStringLiteral\(\"($stored)\"\)")
if [[ -z $left ]]; then
    ok "no Japanese text outside the translation functions"
else
    bad "no Japanese text outside the translation functions (wrap it in tr() or translate())" "$left"
fi
exit $failed
