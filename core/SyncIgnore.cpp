// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/SyncIgnore.h"

#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/FileStamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Adds this program's ignore patterns to the .stignore of the Syncthing folder that holds a
// notebook. write walks up from the notebook directory to the first folder with a .stfolder entry,
// reads any .stignore there, and lets withOurBlock append block unless a line already equals
// markerLine. The new text goes through a FileBatch given the stamp seen before reading as the
// expected one.
QByteArray SyncIgnore::markerLine()
{
    return QByteArrayLiteral("// Quillet: files of this machine only (added by quillet --write-stignore)");
}

QByteArray SyncIgnore::block(const QByteArray &lineEnd)
{
    // (?d): Syncthing may delete them where they keep a deleted folder.
    const QByteArray lines[] = {
        markerLine(),
        QByteArrayLiteral("(?d).quillet-*.tmp"), // a write's temporary, left by a crash
        QByteArrayLiteral("(?d).quillet.lock"), // older versions' lock in the notebook folder
        QByteArrayLiteral("(?d).quillet.sync-conflict-*.lock"),
    };
    QByteArray result;
    for (const QByteArray &line : lines)
        result += line + lineEnd;
    return result;
}

std::optional<QByteArray> SyncIgnore::withOurBlock(const QByteArray &existing)
{
    const QByteArray marker = markerLine();
    for (const QByteArray &line : existing.split('\n')) {
        // Trimmed, so a trailing "\r" or spaces still match: any such line means the block is
        // there already, and nothing is written.
        if (line.trimmed() == marker)
            return std::nullopt;
    }
    // An existing file with any CRLF gets CRLF lines, otherwise LF; an empty or missing file gets
    // LF.
    const QByteArray lineEnd
        = existing.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray result = existing;
    // For example "foo" without a final newline becomes "foo" plus the line end, so the marker
    // starts a line of its own.
    if (!result.isEmpty() && !result.endsWith('\n'))
        result += lineEnd;
    return result + block(lineEnd);
}

QString SyncIgnore::syncthingFolderOf(const QString &dir)
{
    QDir folder(QFileInfo(dir).absoluteFilePath());
    while (true) {
        // The path returned always ends with '/', so write can append ".stignore" to it directly.
        if (QFileInfo::exists(folder.filePath(QStringLiteral(".stfolder"))))
            return folder.path().endsWith(QLatin1Char('/')) ? folder.path()
                                                            : folder.path() + QLatin1Char('/');
        // No .stfolder anywhere up to the root: an empty path, and write returns its default
        // outcome.
        if (folder.isRoot() || !folder.cdUp())
            return {};
    }
}

SyncIgnore::Outcome SyncIgnore::write(const QString &notebookDir)
{
    Outcome outcome;
    const QString folder = syncthingFolderOf(notebookDir);
    if (folder.isEmpty())
        return outcome;
    outcome.path = folder + QStringLiteral(".stignore");
    const QByteArray native = QFile::encodeName(outcome.path);
    const std::optional<FileStamp> before = FileStamp::ofNative(native);
    QByteArray existing;
    // No stamp, no file: existing stays empty and the block becomes the whole file.
    if (before) {
        QFile file(outcome.path);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(FileMessages::cannotOpen(outcome.path));
        existing = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Failure(FileMessages::cannotOpen(outcome.path));
    }
    const std::optional<QByteArray> bytes = withOurBlock(existing);
    if (!bytes) {
        outcome.result = Outcome::Result::AlreadyThere;
        return outcome;
    }
    FileBatch batch;
    batch.addNative(native, *bytes, outcome.path, std::nullopt, FileBatch::Expected {before});
    const QMap<int, QString> errors = batch.commit();
    if (!errors.isEmpty())
        throw Failure(errors.first());
    outcome.result = Outcome::Result::Written;
    return outcome;
}
