// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString hashOf(const QByteArray &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

QByteArray commandWord(SingleInstance::Command command)
{
    switch (command) {
    case SingleInstance::Command::Hide:
        return "hide";
    case SingleInstance::Command::Toggle:
        return "toggle";
    case SingleInstance::Command::Show:
        break;
    }
    return "show";
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(QDir(folder).absolutePath())
{
    const QString runtime = runtimeFolder();
    if (runtime.isEmpty()) {
        const QByteArray key = QByteArray::number(::getuid()) + '\0' + QFile::encodeName(m_folder);
        m_serverName = QStringLiteral("quillet-%1-%2").arg(::getuid()).arg(hashOf(key));
        return;
    }
    // The same folder reached through a link is still the same folder.
    QString canonical = QFileInfo(m_folder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = m_folder;
    const QString base = runtime + QStringLiteral("/quillet-") + hashOf(QFile::encodeName(canonical));
    m_serverName = base + QStringLiteral(".socket");
    m_runtimeLock = base + QStringLiteral(".lock");
}

QString SingleInstance::runtimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    if (!folder.startsWith('/'))
        return QString();
    struct stat status = {};
    if (::stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()
        || (status.st_mode & 0777) != 0700)
        return QString();
    return QDir::cleanPath(QFile::decodeName(folder));
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileName() const
{
    return m_folder + QStringLiteral("/.quillet.lock");
}

bool SingleInstance::tryLock(const QString &fileName, bool *refused)
{
    m_lock = std::make_unique<QLockFile>(fileName);
    // A lock whose process is gone is stale at once; a live holder never is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(200))
        return true;
    *refused = m_lock->error() != QLockFile::LockFailedError;
    return false;
}

bool SingleInstance::acquire()
{
    bool refused = false;
    if (!tryLock(lockFileName(), &refused)) {
        if (!refused)
            return false;
        // The folder refuses the lock file: the runtime folder holds it
        // instead; without one, run without the guard rather than not at all.
        if (!m_runtimeLock.isEmpty() && !tryLock(m_runtimeLock, &refused) && !refused)
            return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName)) {
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    // A client writes one short line; a longer one is not ours.
                    bool lineRead = false;
                    while (socket->canReadLine()) {
                        const QByteArray word = socket->readLine(64).trimmed();
                        lineRead = true;
                        for (const Command command : {Command::Show, Command::Hide, Command::Toggle}) {
                            if (word == commandWord(command))
                                Q_EMIT commandReceived(command);
                        }
                    }
                    if (lineRead || socket->bytesAvailable() > 256)
                        socket->disconnectFromServer();
                });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    return true;
}

bool SingleInstance::notifyRunningCopy(Command command, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(commandWord(command) + '\n');
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

bool SingleInstance::heldByAnotherCopy() const
{
    if (m_lock && m_lock->isLocked())
        return false;
    for (const QString &fileName : {lockFileName(), m_runtimeLock}) {
        if (fileName.isEmpty())
            continue;
        QLockFile probe(fileName);
        probe.setStaleLockTime(0);
        qint64 pid = 0;
        QString host;
        QString application;
        if (!probe.getLockInfo(&pid, &host, &application))
            continue;
        if (probe.tryLock(0)) {
            // Nobody held it; give it back untouched.
            probe.unlock();
            continue;
        }
        if (probe.error() == QLockFile::LockFailedError)
            return true;
    }
    return false;
}
