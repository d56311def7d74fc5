// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// What stat tells of a file, enough to see that it was written since: a file
// replaced atomically gets a new inode, one written in place a new size or a
// new change time (which no program can set back).
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    // The stamp of the file at path (a link is followed); none when there is no
    // file there.
    static std::optional<FileStamp> of(const QString &path);
    // The same for a path given as the file system's bytes.
    static std::optional<FileStamp> ofNative(const QByteArray &nativePath);

    // Whether the file's times lie far enough in the past that any write from
    // now on changes them. File times move in coarse steps (a clock tick, two
    // seconds on FAT): a file written twice within one step, in place and to
    // the same size, keeps its stamp, so a stamp that is not settled yet
    // proves nothing and the bytes are compared instead. "Now" is Clock's.
    bool settled() const;
    // How long until it is settled, in milliseconds (0 when it is).
    qint64 msUntilSettled() const;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
