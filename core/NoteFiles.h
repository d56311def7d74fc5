// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/TextEncoding.h"

#include <QByteArray>
#include <QString>

// How the notebook finds, names and decodes its files; shared by the reads at
// load and the later looks at files other programs changed. Internal to the
// notebook (core/Notebook*.cpp).
namespace NoteFiles {

// The path of a note's file in the file system's bytes: a file name that is
// not UTF-8 has no QString path.
QByteArray nativePath(const QByteArray &nativeMemoDir, const QByteArray &fileName);

// A note's file as the messages name it. A file under its name's code page
// 932 bytes is spelt with the tab's name, which a path here could not show.
QString shownPath(const QString &memoDir, const QByteArray &name, const QByteArray &fileName);

// Whether the note of the tab name has a file: under its name, or else under
// its name's code page 932 bytes, as Windows left it (then *fileName is set
// to those bytes; otherwise it is left empty).
bool find(const QByteArray &nativeMemoDir, const QByteArray &name, QByteArray *fileName);

// A file's text as the notebook holds it (UTF-8), with the file's encoding.
// Valid UTF-8, nearly every file, is only scanned, never converted.
struct Text
{
    QByteArray text;
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
};
// Unknown: the text as shown, with a replacement mark for each byte that is
// not UTF-8; such a file is never written. ascii: the bytes are known to be
// plain ASCII (UTF-8 without a check).
Text decode(QByteArray bytes, bool ascii = false);

} // namespace NoteFiles
