// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

// File and failure helpers shared by the tests.

#include "core/Failure.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace TestFiles {

// The inode of the file at nativePath, 0 when there is none: a file written
// by the notebook is replaced and gets a new one.
inline quint64 inodeOfNative(const QByteArray &nativePath)
{
    struct stat status = {};
    return ::stat(nativePath.constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

inline quint64 inodeOf(const QString &path)
{
    return inodeOfNative(QFile::encodeName(path));
}

// The permission bits of the file at path, -1 when there is none.
inline int modeOf(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

inline void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file's bytes, or "<folder>" / "<missing>" where there is no file to read.
inline QByteArray readRaw(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo(path).isDir() ? QByteArray("<folder>") : QByteArray("<missing>");
    return file.readAll();
}

// The message of the Failure the action throws, empty when it throws none.
inline QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return QString();
}

// Runs the action while no file may grow past limit bytes (a write then fails
// part way, as on a full disk) and puts the message of the Failure it throws
// into *message.
inline void failureUnderFileSizeLimit(rlim_t limit, const std::function<void()> &action, QString *message)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = limit;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    *message = failureOf(action);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
}

inline QByteArray crlf(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + "\r\n";
    return out;
}

} // namespace TestFiles
