#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <unistd.h>

namespace {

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
    const QByteArray key = QByteArray::number(::getuid()) + '\0' + QFile::encodeName(m_folder);
    m_serverName = QStringLiteral("quillet-%1-%2")
                       .arg(::getuid())
                       .arg(QString::fromLatin1(
                           QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24)));
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileName() const
{
    return m_folder + QStringLiteral("/.quillet.lock");
}

bool SingleInstance::acquire()
{
    m_lock = std::make_unique<QLockFile>(lockFileName());
    // A lock whose process is gone is stale at once; a live holder never is.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(200)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        // The folder refuses the lock file: run without the guard rather than not at all.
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
    QLockFile probe(lockFileName());
    probe.setStaleLockTime(0);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!probe.getLockInfo(&pid, &host, &application))
        return false;
    if (probe.tryLock(0)) {
        // Nobody held it; give it back untouched.
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}
