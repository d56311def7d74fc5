// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Notebooks for the stall benchmarks: ASCII lines of 56 to 64 characters
// ending in CR LF, as bench/run makes them.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace BenchNotes {

// Words wrap from one line into the next, since at carries on across lines; the loop stops only
// after a whole line, so the text ends on CR LF with a size at or just past bytes.
inline QByteArray text(qint64 bytes)
{
    static const char words[] = "the quick brown fox jumps over a lazy dog while quillet keeps every note ";
    const qsizetype wordsLength = qsizetype(sizeof words) - 1;
    QByteArray text;
    text.reserve(bytes + 64);
    qsizetype at = 0;
    int line = 0;
    while (text.size() < bytes) {
        // Over each nine lines this gives 56, 63, 61, 59, 57, 64, 62, 60, 58: every length from 56
        // to 64 once.
        const int length = 56 + (line++ * 7) % 9;
        for (int i = 0; i < length; ++i)
            text.append(words[at++ % wordsLength]);
        text.append("\r\n");
    }
    return text;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and write reported every byte.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes ROOT/Tabs.ini and ROOT/Memo/<name>.txt for each (name, size).
inline bool make(const QString &root, const QList<std::pair<QByteArray, qint64>> &notes)
{
    // Missing parents are made too; if this fails, the first note's write fails and make returns
    // false.
    QDir().mkpath(root + QStringLiteral("/Memo"));
    QByteArray list;
    QByteArray shared;
    for (const auto &[name, bytes] : notes) {
        // One name per CR LF line, in the order given.
        list += name + "\r\n";
        if (shared.size() != bytes)
            shared = text(bytes);
        if (!writeFile(root + QStringLiteral("/Memo/") + QString::fromUtf8(name) + QStringLiteral(".txt"),
                       shared))
            return false;
    }
    return writeFile(root + QStringLiteral("/Tabs.ini"), list);
}

// Names are 0 to count-1 in decimal, all of the same size.
inline QList<std::pair<QByteArray, qint64>> many(int count, qint64 bytes)
{
    QList<std::pair<QByteArray, qint64>> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i)
        notes.append({QByteArray::number(i), bytes});
    return notes;
}

} // namespace BenchNotes
