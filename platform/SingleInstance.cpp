#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <unistd.h>

namespace {
const QByteArray ShowCommand = "show\n";
}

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
                    if (socket->readAll().contains(ShowCommand))
                        Q_EMIT showRequested();
                    socket->disconnectFromServer();
                });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    return true;
}

bool SingleInstance::notifyRunningCopy(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(ShowCommand);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}
