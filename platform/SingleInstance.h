// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running copy per notebook folder: a lock says whether a copy runs
// there, and a local socket lets a later start ask the first to show or hide
// itself (one command word per line: "show", "hide", "toggle"; unknown
// words are ignored). A word may come with the desktop's activation token of
// the later start, which lets the window take the focus on Wayland.
//
// Nothing of it lives in the notebook folder, which a sync tool may carry to
// other machines: the locks and the socket are in the user's runtime folder
// ($XDG_RUNTIME_DIR when it is the user's own with mode 0700), or, without
// one or when the socket path would not fit there, in a short private
// folder of the user in the temporary folder (quillet-<uid>, 0700). They
// are named after the notebook: its folder's device and inode (the same
// folder through a link or a bind mount) and its canonical path (the same
// place after the folder was made again). A lock is an flock() on an open
// file, so the lock of a copy that crashed goes with its process.
//
// A socket is talked to only when the process at its other end runs as
// this user; the server takes at most MaxConnections clients at once and
// drops one that stays silent for IdleTimeoutMs, so a client holding many
// connections costs a few file descriptors and nothing else.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Command { Show, Hide, Toggle };
    static constexpr int MaxConnections = 16;
    static constexpr int IdleTimeoutMs = 2000;

    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the locks of the folder and starts listening. False when another
    // copy holds the folder, or when the locks cannot be kept safely
    // (errorString() says why).
    bool acquire();
    // Sends the command to the copy that holds the folder. False when none
    // answers, or when its socket is not this user's (errorString() says why).
    // activationToken goes with it when it is one a desktop could have made.
    bool notifyRunningCopy(Command command = Command::Show, int timeoutMs = 2000,
                           const QByteArray &activationToken = {});
    // True while another process holds the folder's lock (it may not listen yet).
    bool heldByAnotherCopy() const;
    // Gives the folder up: the socket and the locks are removed.
    void release();

    // Why the last acquire() or notifyRunningCopy() failed; a sentence for a
    // message box.
    QString errorString() const { return m_error; }
    // Set when this copy runs but a second start cannot reach it (its socket
    // could not be made); it is also printed.
    QString warning() const { return m_warning; }

    // The folder that holds the locks and the socket.
    QString placeFolder() const;
    // The lock files of the folder as it is now.
    QStringList lockFileNames() const;
    // The socket this copy listens on, or would listen on.
    QString serverName() const;
    // The clients connected now.
    int connectionCount() const { return int(m_clients.size()); }

    // $XDG_RUNTIME_DIR when it is a folder of this user that no one else may
    // enter (mode 0700); empty otherwise.
    static QString runtimeFolder();

Q_SIGNALS:
    // activationToken is empty when the later start had none.
    void commandReceived(SingleInstance::Command command, const QByteArray &activationToken);

private:
    struct HeldLock
    {
        int fd = -1;
        QString path;
    };
    struct Holder
    {
        bool held = false;
        qint64 pid = 0;
        QString socketPath;
    };

    QStringList keys() const;
    bool preparePlace(bool create, QString *folder, QString *problem) const;
    int lockOne(const QString &path);
    Holder findHolder(const QString &folder) const;
    void listen(const QString &path);
    void takeConnections();
    void removeLegacyLocks() const;

    QString m_folder;
    QString m_error;
    QString m_warning;
    QString m_listening;
    QList<HeldLock> m_locks;
    QLocalServer *m_server = nullptr;
    QSet<QLocalSocket *> m_clients;
};
