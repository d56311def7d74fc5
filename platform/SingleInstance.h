// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// One running copy per folder: a lock file says whether a copy runs there,
// and a local socket lets a later start ask the first to show or hide
// itself (one command word per line: "show", "hide", "toggle"; unknown
// words are ignored).
//
// The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR), named
// after the folder with its links resolved, where no other user can take its
// name first or be asked to show himself. The lock lives in the folder, or in
// the runtime folder when the folder refuses it (a copy installed read-only
// for several users). Without a runtime folder the socket goes to the
// temporary folder under a name made from the user and the folder, and a
// folder that refuses the lock leaves the copy unguarded.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Command { Show, Hide, Toggle };

    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (a stale lock of a crashed copy is taken over) and starts
    // listening. False when another live copy holds the folder.
    bool acquire();
    // Sends the command to the copy that holds the folder. False when none answers.
    bool notifyRunningCopy(Command command = Command::Show, int timeoutMs = 2000);
    // True while a live process holds the folder's lock (it may not listen yet).
    bool heldByAnotherCopy() const;

    QString lockFileName() const;
    // The lock used when the folder refuses lockFileName(); empty without a
    // runtime folder.
    QString runtimeLockFileName() const { return m_runtimeLock; }
    QString serverName() const { return m_serverName; }

    // $XDG_RUNTIME_DIR when it is a folder of this user that no one else may
    // enter (mode 0700); empty otherwise.
    static QString runtimeFolder();

Q_SIGNALS:
    void commandReceived(SingleInstance::Command command);

private:
    bool tryLock(const QString &fileName, bool *refused);

    QString m_folder;
    QString m_serverName;
    QString m_runtimeLock;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
