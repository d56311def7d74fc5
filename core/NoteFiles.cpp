// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/NoteFiles.h"

#include "core/Notebook.h"

#include <QFile>

#include <sys/stat.h>

namespace {

using TextEncoding::Encoding;

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// Whether something is at the path (a link is followed).
bool nativeExists(const QByteArray &nativePath)
{
    struct stat status = {};
    return ::stat(nativePath.constData(), &status) == 0;
}

} // namespace

QByteArray NoteFiles::nativePath(const QByteArray &nativeMemoDir, const QByteArray &fileName)
{
    static const QByteArray extension = QFile::encodeName(TextFileExtension);
    return nativeMemoDir + fileName + extension;
}

QString NoteFiles::shownPath(const QString &memoDir, const QByteArray &name, const QByteArray &fileName)
{
    const QString path = Notebook::textFilePath(memoDir, name);
    return fileName.isEmpty() ? path : QStringLiteral("%1（ファイル名は Shift-JIS）").arg(path);
}

bool NoteFiles::find(const QByteArray &nativeMemoDir, const QByteArray &name, QByteArray *fileName)
{
    fileName->clear();
    if (nativeExists(nativePath(nativeMemoDir, name)))
        return true;
    const QList<QByteArray> candidates = TextEncoding::noteFileNames(name);
    for (qsizetype c = 1; c < candidates.size(); ++c) {
        if (nativeExists(nativePath(nativeMemoDir, candidates.at(c)))) {
            *fileName = candidates.at(c);
            return true;
        }
    }
    return false;
}

NoteFiles::Text NoteFiles::decode(QByteArray bytes, bool ascii)
{
    if (ascii || TextEncoding::invalidUtf8Offset(bytes) < 0) {
        if (!bytes.startsWith(ByteOrderMark))
            return {std::move(bytes), Encoding::Utf8};
        bytes.remove(0, ByteOrderMark.size());
        return {std::move(bytes), Encoding::Utf8Bom};
    }
    const TextEncoding::Decoded decoded = TextEncoding::decode(bytes);
    return {decoded.text.toUtf8(), decoded.encoding};
}
