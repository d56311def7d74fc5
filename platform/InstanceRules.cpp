// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/InstanceRules.h"

#include <QCryptographicHash>
#include <QFile>

namespace InstanceRules {

namespace {

// SHA-256 in hex, cut to its first 24 digits (96 bits). With the prefix, every key is 32
// characters long, which keeps the socket path short.
QString hashOf(const QByteArray &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

QString inFolder(const QString &folder, const QString &name)
{
    // This avoids a doubled slash. An empty folder gives "/name".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QStringList keys(const FolderIdentity &identity)
{
    QStringList result;
    // The inode key comes first only when the folder exists; keys() documents the first key as the
    // socket's name.
    if (identity.exists) {
        // The "inode\n" and "path\n" prefixes keep a device and inode from hashing to the same
        // text as some path.
        result << QStringLiteral("quillet-")
                + hashOf("inode\n" + QByteArray::number(identity.device) + ':'
                         + QByteArray::number(identity.inode));
    }
    result << QStringLiteral("quillet-") + hashOf("path\n" + identity.canonicalPath);
    return result;
}

bool socketPathFits(const QString &path)
{
    // The length is counted in bytes of the local 8-bit encoding, as the socket address holds
    // them. 107 bytes plus the NUL fill the 108-byte sun_path.
    return QFile::encodeName(path).size() <= MaxSocketPath;
}

QString fixedFolder(const QString &tempFolder, uint uid, const QString &socketName)
{
    const QString name = QStringLiteral("quillet-%1").arg(uid);
    // A relative or empty temporary folder is skipped. Example: "/tmp/" with uid 1000 gives
    // "/tmp/quillet-1000".
    if (tempFolder.startsWith(QLatin1Char('/'))) {
        const QString folder = inFolder(tempFolder, name);
        if (socketPathFits(inFolder(folder, socketName)))
            return folder;
    }
    // The /tmp fallback is returned without a length check.
    return QStringLiteral("/tmp/") + name;
}

QString placeFolder(const QString &runtimeFolder, const QString &tempFolder, uint uid,
                    const QString &socketName)
{
    // The runtime folder is used as given, with no per-user subfolder inside it.
    if (!runtimeFolder.isEmpty() && socketPathFits(inFolder(runtimeFolder, socketName)))
        return runtimeFolder;
    return fixedFolder(tempFolder, uid, socketName);
}

FolderVerdict folderVerdict(bool exists, bool isFolder, uint owner, uint mode, uint ourUid)
{
    // The checks run in this order, and the first one that fails names the verdict.
    if (!exists)
        return FolderVerdict::Missing;
    if (!isFolder)
        return FolderVerdict::NotAFolder;
    if (owner != ourUid)
        return FolderVerdict::ForeignOwner;
    // Only the permission bits count, and they must be exactly 0700. Example: mode 040755 masks to
    // 0755, which gives OpenMode; 0500 is refused as well.
    if ((mode & 0777) != 0700)
        return FolderVerdict::OpenMode;
    return FolderVerdict::Safe;
}

QString folderProblem(const QString &folder, FolderVerdict verdict, uint owner, uint mode)
{
    switch (verdict) {
    case FolderVerdict::Safe:
        return QString();
    case FolderVerdict::Missing:
        return QStringLiteral("The folder %1 for the lock and the socket cannot be created").arg(folder);
    case FolderVerdict::NotAFolder:
        return QStringLiteral("%1 is not a folder (a link or a file is in its place): the lock and the "
                              "socket are not kept there")
            .arg(folder);
    case FolderVerdict::ForeignOwner:
        return QStringLiteral("The folder %1 belongs to another user (uid %2): the lock and the socket are "
                              "not kept there. Remove it, or set XDG_RUNTIME_DIR to a folder of your own")
            .arg(folder)
            .arg(owner);
    case FolderVerdict::OpenMode:
        return QStringLiteral(
                   "Other users may enter the folder %1 (mode %2): the lock and the socket are not "
                   "kept there. Make it private (chmod 700), or set XDG_RUNTIME_DIR")
            .arg(folder)
            .arg(mode & 07777, 4, 8, QLatin1Char('0'));
    }
    // Reached only for a value outside the enum.
    return QString();
}

bool peerTrusted(bool credentialsKnown, uint peerUid, uint ourUid)
{
    // When the credentials are unknown, the peer is refused whatever its uid.
    return credentialsKnown && peerUid == ourUid;
}

QByteArray formatLock(const LockContent &content)
{
    // Every field ends with a newline, so a complete lock splits into five parts, the last one
    // empty.
    return QByteArray::number(content.pid) + '\n' + content.bootId + '\n'
        + QByteArray::number(content.startTime) + '\n' + QFile::encodeName(content.socketPath) + '\n';
}

LockContent parseLock(const QByteArray &data)
{
    LockContent content;
    // A copy that is still writing its lock leaves an unfinished last line.
    const QList<QByteArray> lines = data.split('\n');
    // Example: "123\nB\n456\n/run/s\n" splits into five parts. Without its last newline it gives
    // four, and then an all-default content is returned.
    if (lines.size() < 5)
        return content;
    // Text that is not a number reads as 0.
    content.pid = lines.at(0).toLongLong();
    content.bootId = lines.at(1);
    content.startTime = lines.at(2).toULongLong();
    // A path that does not start with a slash is dropped, leaving socketPath empty.
    if (lines.at(3).startsWith('/'))
        content.socketPath = QFile::decodeName(lines.at(3));
    return content;
}

qint64 legacyLockPid(const QByteArray &data)
{
    // Empty data gives an empty first line, which reads as pid 0.
    return data.split('\n').value(0).trimmed().toLongLong();
}

bool legacyLockRemovable(const QByteArray &data, const MachineState &here, bool processAlive)
{
    const QList<QByteArray> lines = data.split('\n');
    // Fewer than three lines means there is no host line.
    if (lines.size() < 3 || legacyLockPid(data) <= 0)
        return false; // not a lock we know how to read
    const QByteArray host = lines.at(2).trimmed();
    const QByteArray machineId = lines.value(3).trimmed();
    const QByteArray bootId = lines.value(4).trimmed();
    // When either machine id is missing, the host name alone decides, and an empty host name never
    // matches.
    const bool writtenHere = machineId.isEmpty() || here.machineId.isEmpty()
        ? !host.isEmpty() && host == here.hostName
        : machineId == here.machineId && host == here.hostName;
    if (!writtenHere)
        return false;
    // A different boot means the process is gone, whatever processAlive says.
    if (!bootId.isEmpty() && !here.bootId.isEmpty() && bootId != here.bootId)
        return true;
    return !processAlive;
}

namespace {
const QByteArray TokenKeyword = QByteArrayLiteral("activation-token ");
}

bool activationTokenUsable(const QByteArray &token)
{
    if (token.isEmpty() || token.size() > MaxActivationToken)
        return false;
    for (const char c : token) {
        // This rejects spaces, control bytes, DEL and bytes of 0x80 and above. Those are negative
        // where char is signed and above '~' where it is unsigned.
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

QByteArray requestText(const QByteArray &word, const QByteArray &activationToken)
{
    QByteArray text;
    // An unusable token is left out without a word; the command is still sent.
    if (activationTokenUsable(activationToken))
        text += TokenKeyword + activationToken + '\n';
    return text + word + '\n';
}

RequestLine parseRequestLine(const QByteArray &line)
{
    QByteArray text = line;
    // LF is chopped before CR, so "show\r\n" becomes "show".
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    RequestLine result;
    // The length is checked after the line end has been removed.
    if (text.size() > MaxRequestLine)
        return result;
    if (text.startsWith(TokenKeyword)) {
        const QByteArray token = text.mid(TokenKeyword.size());
        // The token is taken exactly as it follows the keyword, without trimming, so a trailing
        // space makes it unusable.
        if (activationTokenUsable(token))
            result = {RequestLine::Kind::ActivationToken, token};
        // A token line is never read as a word, even when its token is unusable.
        return result;
    }
    // The word is trimmed, so " show " is accepted, but it is compared case-sensitively.
    const QByteArray word = text.trimmed();
    if (word == "show" || word == "hide" || word == "toggle")
        result = {RequestLine::Kind::Word, word};
    return result;
}

} // namespace InstanceRules
