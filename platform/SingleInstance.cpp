// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/SingleInstance.h"

#include "core/FolderNames.h"
#include "platform/InstanceRules.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace InstanceRules;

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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray readSmallFile(const char *path, int flags = 0)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return QByteArray();
    QByteArray data(4096, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < data.size()) {
        const ssize_t got = ::read(fd, data.data() + size, size_t(data.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += got;
    }
    ::close(fd);
    data.truncate(size);
    return data;
}

QByteArray bootId()
{
    return readSmallFile("/proc/sys/kernel/random/boot_id").trimmed();
}

// The start time of this process in clock ticks after boot (field 22 of
// /proc/self/stat); together with the boot id and the pid it names this
// process and no later one.
quint64 startTime()
{
    const QByteArray stat = readSmallFile("/proc/self/stat");
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    return fields.value(19).toULongLong();
}

// The user at the other end of a connected local socket.
bool peerUid(int fd, uint *uid)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    *uid = credentials.uid;
    return true;
}

bool peerIsUs(int fd)
{
    uint uid = 0;
    const bool known = peerUid(fd, &uid);
    return peerTrusted(known, uid, ::getuid());
}

// The address of a socket at path; false when the path does not fit.
bool socketAddress(const QByteArray &path, sockaddr_un *address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Waits until fd is ready for events or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry = {fd, events, 0};
        const int result = ::poll(&entry, 1, int(qMin<qint64>(deadline.remainingTime(), INT_MAX)));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// The canonical path of a folder that may not exist yet: the part that
// exists with its links resolved, the rest as given.
QByteArray canonicalPath(const QString &folder)
{
    QString existing = QDir::cleanPath(folder);
    QString rest;
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return QFile::encodeName(QDir::cleanPath(canonical + rest));
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
        if (existing.isEmpty())
            existing = QStringLiteral("/");
        if (existing == QStringLiteral("/") && rest.isEmpty())
            break;
    }
    return QFile::encodeName(QDir::cleanPath(folder));
}

FolderIdentity identityOf(const QString &folder)
{
    FolderIdentity identity;
    identity.canonicalPath = canonicalPath(folder);
    struct stat status = {};
    if (::stat(identity.canonicalPath.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        identity.exists = true;
        identity.device = quint64(status.st_dev);
        identity.inode = quint64(status.st_ino);
    }
    return identity;
}

QString joined(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(QDir(folder).absolutePath())
{ }

SingleInstance::~SingleInstance()
{
    release();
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

QStringList SingleInstance::keys() const
{
    return InstanceRules::keys(identityOf(m_folder));
}

QString SingleInstance::placeFolder() const
{
    // The socket is named after the first key; every key has the same length.
    return InstanceRules::placeFolder(runtimeFolder(), QDir::tempPath(), ::getuid(),
                                      keys().constFirst() + QStringLiteral(".socket"));
}

QStringList SingleInstance::lockFileNames() const
{
    const QString folder = placeFolder();
    QStringList names;
    for (const QString &key : keys())
        names << joined(folder, key + QStringLiteral(".lock"));
    return names;
}

QString SingleInstance::serverName() const
{
    if (!m_listening.isEmpty())
        return m_listening;
    return joined(placeFolder(), keys().constFirst() + QStringLiteral(".socket"));
}

// The runtime folder was checked when it was chosen; the fixed folder is
// made here when asked to, and used only when it is a real folder of ours
// that no one else may enter.
bool SingleInstance::preparePlace(bool create, QString *folder, QString *problem) const
{
    *folder = placeFolder();
    if (*folder == runtimeFolder())
        return true;
    const QByteArray native = QFile::encodeName(*folder);
    if (create && ::mkdir(native.constData(), 0700) == 0)
        ::chmod(native.constData(), 0700); // whatever the umask
    struct stat status = {};
    const bool exists = ::lstat(native.constData(), &status) == 0;
    const FolderVerdict verdict
        = folderVerdict(exists, exists && S_ISDIR(status.st_mode), status.st_uid, status.st_mode, ::getuid());
    if (verdict == FolderVerdict::Safe)
        return true;
    if (verdict != FolderVerdict::Missing || create)
        *problem = folderProblem(*folder, verdict, status.st_uid, status.st_mode);
    return false;
}

// Locks one file: its descriptor, -1 when another process holds it, -2 on
// an error (m_error says which).
int SingleInstance::lockOne(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // A copy that is just starting or ending holds it for a moment.
    const QDeadlineTimer deadline(200);
    while (true) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            m_error = QStringLiteral("Cannot make the lock file %1: %2").arg(path, systemError(errno));
            return -2;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A copy that ended removed the file after we opened it: the lock
            // on the removed file guards nothing, take the new one.
            struct stat opened = {};
            struct stat named = {};
            if (::fstat(fd, &opened) == 0 && ::lstat(native.constData(), &named) == 0
                && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
                return fd;
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && error != EINTR) {
            m_error = QStringLiteral("Cannot lock %1: %2").arg(path, systemError(error));
            return -2;
        }
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(20);
    }
}

bool SingleInstance::acquire()
{
    if (!m_locks.isEmpty())
        return true;
    m_error.clear();
    m_warning.clear();
    QString folder;
    if (!preparePlace(true, &folder, &m_error))
        return false;
    const QStringList names = keys();
    for (const QString &key : names) {
        const QString path = joined(folder, key + QStringLiteral(".lock"));
        const int fd = lockOne(path);
        if (fd < 0) {
            release();
            return false;
        }
        m_locks.append({fd, path});
    }
    const QString socketPath = joined(folder, names.constFirst() + QStringLiteral(".socket"));
    listen(socketPath);

    LockContent content;
    content.pid = ::getpid();
    content.bootId = bootId();
    content.startTime = startTime();
    content.socketPath = m_listening;
    const QByteArray data = formatLock(content);
    for (const HeldLock &lock : std::as_const(m_locks)) {
        if (::ftruncate(lock.fd, 0) != 0
            || ::pwrite(lock.fd, data.constData(), size_t(data.size()), 0) != data.size())
            std::fprintf(stderr, "quillet: cannot write the lock file %s\n",
                         QFile::encodeName(lock.path).constData());
    }
    removeLegacyLocks();
    return true;
}

// One connection of a later start: the bytes it sent so far, and its token.
class SingleInstance::Connection : public QObject
{
public:
    Connection(int fd, QObject *parent)
        : QObject(parent), fd(fd), notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    { }
    ~Connection() override
    {
        delete notifier;
        ::close(fd);
    }

    const int fd;
    QSocketNotifier *const notifier;
    QByteArray received;
    QByteArray activationToken;
};

void SingleInstance::listen(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // We hold the lock: a socket left at this name is a crashed copy's.
    ::unlink(native.constData());
    QString problem;
    sockaddr_un address;
    int fd = -1;
    if (!socketPathFits(path) || !socketAddress(native, &address)) {
        problem = QStringLiteral("the path is longer than a socket address takes");
    } else if ((fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) < 0
               || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
               || ::listen(fd, MaxConnections) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        // The folder is private; the socket needs no rights of its own.
        struct stat status = {};
        if (::lstat(native.constData(), &status) != 0 || !S_ISSOCK(status.st_mode)
            || status.st_uid != ::getuid())
            problem = QStringLiteral("the socket there is not ours");
    }
    if (!problem.isEmpty()) {
        if (fd >= 0)
            ::close(fd);
        m_warning = QStringLiteral("A second start cannot reach this copy: no socket at %1 (%2)")
                        .arg(path, problem);
        std::fprintf(stderr, "quillet: %s\n", m_warning.toLocal8Bit().constData());
        return;
    }
    m_serverFd = fd;
    m_listening = path;
    m_serverNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_serverNotifier, &QSocketNotifier::activated, this, &SingleInstance::takeConnections);
}

void SingleInstance::takeConnections()
{
    for (;;) {
        const int fd = ::accept4(m_serverFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Beyond the cap or from another user: closed at once, so a flood of
        // connections never holds more than a few descriptors.
        if (m_clients.size() >= MaxConnections || !peerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        auto *connection = new Connection(fd, this);
        m_clients.insert(connection);
        // A client writes its line at once; one that stays silent is dropped.
        QTimer::singleShot(IdleTimeoutMs, connection, [this, connection] { drop(connection); });
        connect(connection->notifier, &QSocketNotifier::activated, this,
                [this, connection] { readRequest(connection); });
    }
}

void SingleInstance::drop(Connection *connection)
{
    if (!m_clients.remove(connection))
        return;
    connection->notifier->setEnabled(false);
    connection->deleteLater();
}

void SingleInstance::readRequest(Connection *connection)
{
    // A client writes a token line perhaps and a word line, at once; a
    // longer line or more than that is not ours.
    const qsizetype most = 2 * MaxRequestLine + 2;
    bool ended = false;
    char chunk[1024];
    while (connection->received.size() <= most) {
        const ssize_t count = ::read(connection->fd, chunk, sizeof chunk);
        if (count > 0) {
            connection->received.append(chunk, count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            ended = count == 0 || errno != EAGAIN;
            break;
        }
    }
    bool done = false;
    std::optional<Command> asked;
    while (!done) {
        const qsizetype end = connection->received.indexOf('\n');
        if (end < 0)
            break;
        const qsizetype length = qMin<qsizetype>(end + 1, MaxRequestLine + 1);
        const RequestLine line = parseRequestLine(connection->received.left(length));
        connection->received.remove(0, length);
        switch (line.kind) {
        case RequestLine::Kind::ActivationToken:
            connection->activationToken = line.value;
            break;
        case RequestLine::Kind::Word:
            for (const Command command : {Command::Show, Command::Hide, Command::Toggle}) {
                if (line.value == commandWord(command))
                    asked = command;
            }
            done = true;
            break;
        case RequestLine::Kind::Unknown:
            done = true;
            break;
        }
    }
    const QByteArray activationToken = connection->activationToken;
    if (done || ended || connection->received.size() > 2 * MaxRequestLine)
        drop(connection);
    // Last: what the command starts (a box, say) may run the event loop.
    if (asked)
        Q_EMIT commandReceived(*asked, activationToken);
}

SingleInstance::Holder SingleInstance::findHolder(const QString &folder) const
{
    Holder holder;
    for (const QString &key : keys()) {
        const QByteArray path = QFile::encodeName(joined(folder, key + QStringLiteral(".lock")));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            ::close(fd);
            continue;
        }
        ::close(fd);
        holder.held = true;
        const LockContent content = parseLock(readSmallFile(path.constData(), O_NOFOLLOW));
        holder.pid = content.pid;
        holder.socketPath = content.socketPath;
        if (!holder.socketPath.isEmpty())
            break;
    }
    return holder;
}

bool SingleInstance::heldByAnotherCopy() const
{
    if (!m_locks.isEmpty())
        return false;
    QString folder;
    QString problem;
    return preparePlace(false, &folder, &problem) && findHolder(folder).held;
}

bool SingleInstance::notifyRunningCopy(Command command, int timeoutMs, const QByteArray &activationToken)
{
    QString folder;
    QString problem;
    if (!preparePlace(false, &folder, &problem)) {
        if (!problem.isEmpty())
            m_error = problem;
        else if (m_error.isEmpty())
            m_error = QStringLiteral("No copy of Quillet runs on %1").arg(m_folder);
        return false;
    }
    const Holder holder = findHolder(folder);
    if (!holder.held) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("No copy of Quillet runs on %1").arg(m_folder);
        return false;
    }
    const QString process = holder.pid > 0 ? QStringLiteral("process %1").arg(holder.pid)
                                           : QStringLiteral("a process just starting");
    if (holder.socketPath.isEmpty()) {
        m_error = QStringLiteral("Quillet already runs on %1 (%2) but takes no requests from a second start "
                                 "(its socket could not be made). Nothing was started")
                      .arg(m_folder, process);
        return false;
    }
    m_error
        = QStringLiteral("Quillet already runs on %1 (%2) but does not answer. Nothing was started: close "
                         "that copy, or end its process, and start again")
              .arg(m_folder, process);
    const QByteArray native = QFile::encodeName(holder.socketPath);
    struct stat status = {};
    if (::lstat(native.constData(), &status) != 0)
        return false;
    const QString notOurs
        = QStringLiteral("The socket %1 of the copy running on %2 is not yours (%3): nothing was "
                         "sent to it, and nothing was started");
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) {
        m_error
            = notOurs.arg(holder.socketPath, m_folder,
                          S_ISSOCK(status.st_mode) ? QStringLiteral("it belongs to uid %1").arg(status.st_uid)
                                                   : QStringLiteral("it is not a socket"));
        return false;
    }
    sockaddr_un address;
    if (!socketAddress(native, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    // A copy whose queue of connections is full is given the time it has to take one.
    const QDeadlineTimer connecting(timeoutMs);
    while (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || connecting.hasExpired())
            return false;
        QThread::msleep(10);
    }
    uint uid = 0;
    const bool known = peerUid(fd, &uid);
    if (!peerTrusted(known, uid, ::getuid())) {
        m_error = notOurs.arg(holder.socketPath, m_folder,
                              known ? QStringLiteral("the process listening on it runs as uid %1").arg(uid)
                                    : QStringLiteral("its owner cannot be told"));
        return false;
    }
    // One write when it fits: a copy that reads a single chunk gets both lines.
    const QByteArray request = requestText(commandWord(command), activationToken);
    const QDeadlineTimer writing(timeoutMs);
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t count
            = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (count > 0)
            sent += count;
        else if (count < 0 && errno == EINTR)
            continue;
        else if (count < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, writing))
            continue;
        else
            return false;
    }
    m_error.clear();
    return true;
}

void SingleInstance::release()
{
    if (m_serverFd >= 0) {
        delete m_serverNotifier;
        m_serverNotifier = nullptr;
        ::close(m_serverFd);
        m_serverFd = -1;
        ::unlink(QFile::encodeName(m_listening).constData());
    }
    for (Connection *connection : std::as_const(m_clients))
        delete connection;
    m_clients.clear();
    m_listening.clear();
    for (const HeldLock &lock : std::as_const(m_locks)) {
        // Removed while still held, and only when the name is still this file.
        const QByteArray native = QFile::encodeName(lock.path);
        struct stat opened = {};
        struct stat named = {};
        if (::fstat(lock.fd, &opened) == 0 && ::lstat(native.constData(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlink(native.constData());
        ::close(lock.fd);
    }
    m_locks.clear();
}

// Older versions kept a QLockFile named .quillet.lock in the notebook folder,
// and a sync tool may bring one (or its conflict copies) from another machine.
// None of them counts; one this machine left behind is cleared away.
void SingleInstance::removeLegacyLocks() const
{
    MachineState here;
    here.hostName = QSysInfo::machineHostName().toUtf8();
    here.machineId = QSysInfo::machineUniqueId();
    here.bootId = QSysInfo::bootUniqueId();
    const QDir folder(m_folder);
    const QStringList names = FolderNames::entries(
        folder.path(), QDir::Files | QDir::Hidden | QDir::System, [](const QString &name) {
            return name.compare(QLatin1String(".quillet.lock"), Qt::CaseInsensitive) == 0
                || FolderNames::matchWildcard(name, u".quillet.sync-conflict-", u".lock");
        });
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > 4096)
            continue;
        const QByteArray data = readSmallFile(path.constData(), O_NOFOLLOW);
        const qint64 pid = legacyLockPid(data);
        const bool alive = pid > 0 && pid <= std::numeric_limits<pid_t>::max()
            && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
        if (legacyLockRemovable(data, here, alive))
            ::unlink(path.constData());
    }
}
