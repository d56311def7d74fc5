// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The most a text read with LineList::readText may hold, in bytes of its file
// and in lines (by the reading rule); 0 means no limit.
struct TextLimits
{
    qint64 bytes = 0;
    qint64 lines = 0;
    // The most the squares of the lines' lengths in bytes may add up to: long
    // lines cost an editor far more than their bytes (one line of 1 MB takes
    // the edit area longer than 4 million short ones).
    qint64 longLines = 0;
};

// Thrown by LineList::readText for a file past a limit: nothing of its text is
// kept. Says which limit was passed.
class TextTooLarge : public Failure
{
public:
    enum class Limit { Bytes, Lines, LongLines };
    TextTooLarge(const QString &path, Limit limit, qint64 value);

    const QString &path() const { return m_path; }
    Limit limit() const { return m_limit; }
    // The limit's value (bytes, lines or the sum of squares) that the file goes past.
    qint64 value() const { return m_value; }

private:
    QString m_path;
    Limit m_limit;
    qint64 m_value;
};

// A list of byte lines, read from and written to files in the program's line
// format: every line is followed by CR LF when written; reading splits at CR,
// LF or CR LF and stops at the first NUL byte.
class LineList
{
public:
    LineList() = default;
    explicit LineList(QList<QByteArray> lines) : m_lines(std::move(lines)) { }

    // Splits text by the reading rule.
    static LineList fromText(const QByteArray &text);
    // The lines joined, each followed by CR LF.
    QByteArray text() const;
    // Shorthand for fromText(text).text(): what a text becomes after a save and a load.
    static QByteArray normalized(const QByteArray &text);
    // normalized(a) == normalized(b), without building either where both are
    // in the saved form but for a missing last line end (the edit area's
    // text): a long note is compared, not copied twice.
    static bool sameWhenSaved(const QByteArray &a, const QByteArray &b);

    const QList<QByteArray> &lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }
    const QByteArray &at(int i) const { return m_lines.at(i); }
    void append(const QByteArray &line) { m_lines.append(line); }

    // Reads the whole file. Throws Failure("cannot be opened") when the path is not
    // a readable regular file or reading stops early. Returns false when the text was
    // cut short at a NUL byte (the lines then hold what came before it).
    bool loadFromFile(const QString &path);

    // The whole content of a regular file. Throws Failure("cannot be opened")
    // for anything else (a folder, a FIFO that would block) and on a read error,
    // TextTooLarge as readText does for a file past limits.
    static QByteArray readFile(const QString &path);
    static QByteArray readNativeFile(const QByteArray &nativePath, const TextLimits &limits = {});

    // Reads a whole file as one text in the saved form (what loadFromFile()
    // followed by text() gives), without building the list of lines. Sets
    // *complete to false when the text was cut short at a NUL byte. Throws
    // TextTooLarge, before reading or as soon as the lines read pass the
    // limit, for a file past limits.
    static QByteArray readText(const QString &path, bool *complete, const TextLimits &limits = {});
    // The same for a path given as the file system's bytes (a file name that
    // is not UTF-8). With utf8, also says whether the file is valid UTF-8
    // through to its end (false for a text cut short at a NUL), checked as
    // it is read.
    static QByteArray readNativeText(const QByteArray &nativePath, bool *complete,
                                     const TextLimits &limits = {}, bool *utf8 = nullptr);

    // Files are read, scanned and checked in pieces of this size, small
    // enough to stay in the processor's cache between the steps.
    static constexpr qsizetype ReadPiece = 128 * 1024;

    // Replaces the file whole and atomically (see FileBatch): on any failure the
    // previous file stays as it was. Throws Failure("cannot be created") when the
    // file cannot be created, Failure(write error) when the bytes cannot all be
    // written.
    void saveToFile(const QString &path) const;

    // Writes bytes atomically with the same failures as saveToFile.
    static void writeFile(const QString &path, const QByteArray &bytes);

    // Whether path is a regular file (or a link to one) holding exactly bytes.
    // False when it cannot be read.
    static bool fileHolds(const QString &path, const QByteArray &bytes);
    static bool nativeFileHolds(const QByteArray &nativePath, const QByteArray &bytes);

private:
    QList<QByteArray> m_lines;
};
