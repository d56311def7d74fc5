#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray ShowCommand = "show\n";

QString hashOf(const QByteArray &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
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
