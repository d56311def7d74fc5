// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The rules behind the one-copy guard that need no system call: where the
// lock and the socket of a notebook go, what they are named after, which
// folders and sockets are trusted, and which lock files left in a notebook
// folder by older versions may be removed.
namespace InstanceRules {

// The longest path a Unix socket address takes (sun_path less its NUL).
constexpr int MaxSocketPath = 107;

// What a notebook folder is, seen from this machine. A folder reached
// through a link or a bind mount has the same device and inode.
struct FolderIdentity
{
    QByteArray canonicalPath; // links resolved; the missing part kept as given
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
};

// The names (without folder or suffix) the guard of a notebook uses: one
// after the folder's device and inode when it exists, one after its
// canonical path. The first one also names the socket.
QStringList keys(const FolderIdentity &identity);

// The folder for the locks and the socket: the runtime folder when the
// socket path fits in it, else the short fixed folder of the user in the
// temporary folder (tempFolder when that still fits, else /tmp).
QString placeFolder(const QString &runtimeFolder, const QString &tempFolder, uint uid,
                    const QString &socketName);
QString fixedFolder(const QString &tempFolder, uint uid, const QString &socketName);
bool socketPathFits(const QString &path);

// Whether a folder we are to keep the locks and the socket in is safe: a
// real folder (not a link) of this user that no one else may enter.
enum class FolderVerdict { Safe, Missing, NotAFolder, ForeignOwner, OpenMode };
FolderVerdict folderVerdict(bool exists, bool isFolder, uint owner, uint mode, uint ourUid);
// Why a folder was refused, for a message; empty when it is safe.
QString folderProblem(const QString &folder, FolderVerdict verdict, uint owner, uint mode);

// A socket is talked to only when the process at its other end runs as
// this user.
bool peerTrusted(bool credentialsKnown, uint peerUid, uint ourUid);

// What the lock file of a running copy holds: its process id, the boot it
// started in, its start time (clock ticks after boot) and its socket path.
struct LockContent
{
    qint64 pid = 0;
    QByteArray bootId;
    quint64 startTime = 0;
    QString socketPath;
};
QByteArray formatLock(const LockContent &content);
LockContent parseLock(const QByteArray &data);

// A ".quillet.lock" of the older versions (written in the notebook folder,
// so a sync tool carries it to other machines): pid, application, host
// name, machine id, boot id. It never stops a start. It is removed only
// when it was written on this machine and its process is surely gone (an
// earlier boot, or no such process); a lock of another machine is left to
// that machine, where an older copy may still rely on it.
struct MachineState
{
    QByteArray hostName;
    QByteArray machineId;
    QByteArray bootId;
};
bool legacyLockRemovable(const QByteArray &data, const MachineState &here, bool processAlive);
qint64 legacyLockPid(const QByteArray &data);

// What a later start writes to the socket: one command word per line
// ("show", "hide", "toggle"), which may follow one line naming the desktop's
// activation token for the window ("activation-token TOKEN"). A copy that
// knows no token line skips it and still acts on the word.
constexpr int MaxActivationToken = 200;
// The longest line a copy reads; anything longer is not ours.
constexpr int MaxRequestLine = 256;
QByteArray requestText(const QByteArray &word, const QByteArray &activationToken);
// A token is sent only when it is 1 to MaxActivationToken printable ASCII
// characters without spaces, as desktops make them.
bool activationTokenUsable(const QByteArray &token);

struct RequestLine
{
    enum class Kind { Word, ActivationToken, Unknown };
    Kind kind = Kind::Unknown;
    QByteArray value; // the word, or the token
};
// One line as read (its line end may still be there).
RequestLine parseRequestLine(const QByteArray &line);

} // namespace InstanceRules
