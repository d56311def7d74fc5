// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/FileStamp.h"

#include "core/Clock.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    return ofNative(QFile::encodeName(path));
}

std::optional<FileStamp> FileStamp::ofNative(const QByteArray &nativePath)
{
    struct stat status = {};
    // stat follows links, and any failure, whether a missing file or no permission, gives no
    // stamp.
    if (::stat(nativePath.constData(), &status) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    // Both times become nanoseconds since the epoch: 5 s and 200 ns give 5000000200.
    stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

namespace {
// More than the coarsest step of file times (FAT's two seconds).
constexpr qint64 SettleNs = qint64(3) * 1000000000;
} // namespace

bool FileStamp::settled() const
{
    return msUntilSettled() == 0;
}

qint64 FileStamp::msUntilSettled() const
{
    // The later of the two times counts. The result is rounded up to whole milliseconds, so 1 ns
    // left gives 1 ms and a caller sleeping that long finds the stamp settled.
    const qint64 left = std::max(modifiedNs, changedNs) + SettleNs - Clock::currentNs();
    return left > 0 ? (left + 999999) / 1000000 : 0;
}
