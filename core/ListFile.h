// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/FileStamp.h"
#include "core/TextEncoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The notebook's list file: one tab name per line, in tab order, in UTF-8 or
// code page 932 (kept as found; see TextEncoding). Remembers what it held when
// last read or written, so that names another program added since can be told
// from the notebook's own. Qt Core only; shows nothing.
class ListFile
{
public:
    // Binds the file at path; nothing is read yet.
    void bind(const QString &path);
    const QString &path() const { return m_path; }

    struct Read
    {
        QList<QByteArray> lines; // as UTF-8; the names that are, for an unknown encoding
        // Why the names could not be read whole (no known encoding, cut short
        // at a NUL byte): the notebook is not to write it; empty otherwise.
        QString error;
        QString readOnlyReason;
    };
    // Reads the file (its stamp taken before the read, so that a write in
    // between shows as a change later) and remembers it as seen. Throws
    // Failure when it cannot be read at all.
    Read read();
    // Remembers that there was no file.
    void rememberMissing();

    // The lines another program wrote since the file was last read or written
    // (a stat, and a read only when the stamp changed or is not settled yet);
    // none when it is unchanged, removed, unreadable, cut short or in no known
    // encoding (then it is written over as before). The lines returned are
    // remembered as seen (take seenLines() first to tell the new ones). A
    // list in another encoding than before is written back in that one.
    std::optional<QList<QByteArray>> changedLines();
    // Remembers lines as what the file now holds, with its stamp now.
    void rememberLines(const QList<QByteArray> &lines);

    // Whether the file still holds lines as last read or written (same stamp):
    // writing them again would change nothing but its inode.
    bool holds(const QList<QByteArray> &lines) const;

    // A sync tool's copies of the list from a conflict between two machines
    // (Syncthing's "Tabs.sync-conflict-<date>-<time>-<id>.ini"), beside it.
    QStringList conflictCopies() const;
    // The lines of another list file, read as the list is; none when it cannot
    // be read whole or is in no known encoding.
    static std::optional<QList<QByteArray>> readLinesOf(const QString &path);

    bool seen() const { return m_seen; }
    const QList<QByteArray> &seenLines() const { return m_lines; }

    // Writes lines atomically in the file's encoding (code page 932 gives way
    // to UTF-8 for a name it has no code for: notice says so, else it is left
    // alone) and remembers them. Throws Failure.
    void write(const QList<QByteArray> &lines, QString *notice);

    TextEncoding::Encoding encoding() const { return m_encoding; }

private:
    void remember(const QList<QByteArray> &lines, const std::optional<FileStamp> &stamp);

    QString m_path;
    // As last read or written: its stamp (none when there was no file) and
    // lines; m_seen is false before it was looked at.
    bool m_seen = false;
    std::optional<FileStamp> m_stamp;
    bool m_settled = false;
    QList<QByteArray> m_lines;
    TextEncoding::Encoding m_encoding = TextEncoding::Encoding::Utf8;
};
