// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/ListFile.h"

#include "core/Failure.h"
#include "core/FolderNames.h"
#include "core/LineList.h"
#include "core/NoteFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using TextEncoding::Encoding;

void ListFile::bind(const QString &path)
{
    m_path = path;
    m_seen = false;
    m_stamp.reset();
    m_settled = false;
    m_lines.clear();
    m_encoding = Encoding::Utf8;
}

ListFile::Read ListFile::read()
{
    const std::optional<FileStamp> stamp = FileStamp::of(m_path);
    const QByteArray bytes = LineList::readFile(m_path);
    Read read;
    const NoteFiles::Text text = NoteFiles::decode(bytes);
    if (text.encoding == Encoding::Unknown) {
        // Its names could be neither all shown nor written back: the names
        // that are UTF-8 are shown, and nothing is written.
        read.lines = LineList::fromText(bytes).lines();
        read.error = TextEncoding::unreadableListMessage(m_path, bytes);
        read.readOnlyReason
            = QCoreApplication::translate(
                  "ListFile", "タブの一覧 %1 を UTF-8 としても Shift-JIS (CP932) としても読めませんでした")
                  .arg(m_path);
    } else {
        m_encoding = text.encoding;
        read.lines = LineList::fromText(text.text).lines();
        // Reading stops at a NUL byte. No character of either encoding has one
        // among its bytes, so the text stops at the same place.
        if (bytes.contains('\0')) {
            read.error = QCoreApplication::translate(
                             "ListFile",
                             "ファイル %1 は途中に NUL 文字があるため最後まで読めませんでした。"
                             "この一覧は上書きせずに残します")
                             .arg(m_path);
            read.readOnlyReason
                = QCoreApplication::translate("ListFile", "タブの一覧 %1 を最後まで読めませんでした")
                      .arg(m_path);
        }
    }
    remember(read.lines, stamp);
    return read;
}

void ListFile::rememberMissing()
{
    remember({}, std::nullopt);
}

void ListFile::remember(const QList<QByteArray> &lines, const std::optional<FileStamp> &stamp)
{
    m_seen = true;
    m_stamp = stamp;
    m_settled = stamp && stamp->settled();
    m_lines = lines;
}

void ListFile::rememberLines(const QList<QByteArray> &lines)
{
    remember(lines, FileStamp::of(m_path));
}

std::optional<QList<QByteArray>> ListFile::changedLines()
{
    if (!m_seen)
        return std::nullopt;
    const std::optional<FileStamp> stamp = FileStamp::of(m_path);
    // A list removed meanwhile is written again; one as read or written has
    // nothing new.
    if (!stamp || (m_settled && stamp == m_stamp))
        return std::nullopt;
    QByteArray bytes;
    try {
        bytes = LineList::readFile(m_path);
    } catch (const Failure &) {
        return std::nullopt;
    }
    // Its names are read as load reads them, in the list's encoding. A list
    // cut short or in no known encoding is not taken in.
    const NoteFiles::Text text = NoteFiles::decode(bytes);
    if (text.encoding == Encoding::Unknown || bytes.contains('\0'))
        return std::nullopt;
    // The list is written back in the encoding the other program chose.
    m_encoding = text.encoding;
    const QList<QByteArray> lines = LineList::fromText(text.text).lines();
    if (lines == m_lines) {
        remember(m_lines, stamp);
        return std::nullopt;
    }
    remember(lines, stamp);
    return lines;
}

void ListFile::write(const QList<QByteArray> &lines, QString *notice)
{
    LineList list;
    for (const QByteArray &line : lines)
        list.append(line);
    QByteArray bytes = list.text();
    if (m_encoding != Encoding::Utf8) {
        TextEncoding::Encoded encoded = TextEncoding::encodeUtf8(bytes, m_encoding);
        if (encoded.switchedToUtf8 && notice)
            *notice = TextEncoding::listSwitchedMessage(m_path);
        m_encoding = encoded.encoding;
        bytes = std::move(encoded.bytes);
    }
    LineList::writeFile(m_path, bytes);
    rememberLines(lines);
}

bool ListFile::holds(const QList<QByteArray> &lines) const
{
    if (!m_seen || !m_stamp || lines != m_lines)
        return false;
    return FileStamp::of(m_path) == m_stamp;
}

QStringList ListFile::conflictCopies() const
{
    const QFileInfo info(m_path);
    const QString head = info.completeBaseName() + QStringLiteral(".sync-conflict-");
    const QString tail = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QDir folder = info.absoluteDir();
    QStringList paths;
    const QStringList names
        = FolderNames::entries(folder.path(), QDir::Files | QDir::Hidden, [&](const QString &name) {
              return FolderNames::matchWildcard(name, head, tail);
          });
    for (const QString &name : names)
        paths.append(folder.filePath(name));
    return paths;
}

std::optional<QList<QByteArray>> ListFile::readLinesOf(const QString &path)
{
    QByteArray bytes;
    try {
        bytes = LineList::readFile(path);
    } catch (const Failure &) {
        return std::nullopt;
    }
    const NoteFiles::Text text = NoteFiles::decode(bytes);
    if (text.encoding == Encoding::Unknown || bytes.contains('\0'))
        return std::nullopt;
    return LineList::fromText(text.text).lines();
}
