// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/FileBatch.h"

#include "core/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporaries are named so that they can be told from anything else in the
// folder: hidden, with the program's name and the ".tmp" ending.
const QString TemporaryPrefix = QStringLiteral(".quillet-");
const QString TemporarySuffix = QStringLiteral(".tmp");

// How many files wait for their flush at most: each holds an open file.
constexpr size_t GroupSize = 64;

// Links followed at most before a chain counts as a loop (Linux's own limit).
constexpr int MaxLinks = 40;

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The folder with every link and "." or ".." in it resolved; empty with errno
// set when it cannot be.
QByteArray canonicalFolder(const QByteArray &folder)
{
    char *resolved = ::realpath(folder.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray readLink(const QByteArray &path)
{
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t size = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (size < 0)
            return QByteArray();
        if (size < target.size())
            return target.left(size);
        target.resize(target.size() * 2);
    }
}

// The umask as /proc shows it, without changing it even for a moment.
bool umaskFromProc(mode_t *mask)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = status.readAll();
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("Umask:")) {
            bool ok = false;
            const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                *mask = mode_t(value);
            return ok;
        }
    }
    return false;
}

// The failure of a write that the system refused with error: a full disk or
// quota says so, anything else is a write error.
Failure writeFailure(int error, const QString &path)
{
    if (error == ENOSPC)
        return Failure(FileMessages::diskFull(path), Failure::Kind::DiskFull);
    if (error == EDQUOT)
        return Failure(FileMessages::quotaFull(path), Failure::Kind::DiskFull);
    return Failure(FileMessages::writeError());
}

// The same for a file that could not be made or put in place.
Failure createFailure(int error, const QString &path)
{
    if (error == ENOSPC || error == EDQUOT)
        return writeFailure(error, path);
    return Failure(FileMessages::cannotCreate(path));
}

// Writes all of data to fd; 0, or the error.
int writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

QString userName(uid_t uid)
{
    struct passwd entry = {};
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

// Whether a link owned by owner, lying in folder, may be followed: one made
// by this user, by root, or by the owner of its folder (who could put
// anything there anyway). In a folder another user may write, that user's
// links are not.
bool trustedLink(uid_t owner, const QByteArray &folder)
{
    if (owner == ::geteuid() || owner == 0)
        return true;
    struct stat status = {};
    return ::stat(folder.constData(), &status) == 0 && status.st_uid == owner;
}

} // namespace

QString FileBatch::finalTarget(const QString &path)
{
    return QFile::decodeName(nativeFinalTarget(QFile::encodeName(QFileInfo(path).absoluteFilePath()), path));
}

QByteArray FileBatch::nativeFinalTarget(const QByteArray &nativePath, const QString &path)
{
    const QByteArray given = nativePath.startsWith('/')
        ? nativePath
        : joined(QFile::encodeName(QDir::currentPath()), nativePath);
    const QByteArray home = canonicalFolder(folderOf(given));
    if (home.isEmpty())
        throw Failure(errno == ELOOP ? FileMessages::linkLoops(path) : FileMessages::cannotCreate(path));

    QByteArray current = joined(home, nameOf(given));
    bool throughLink = false;
    for (int links = 0;; ++links) {
        const QByteArray name = nameOf(current);
        if (name.isEmpty() || name == "." || name == "..")
            throw Failure(FileMessages::cannotCreate(path));
        struct stat status = {};
        if (::lstat(current.constData(), &status) != 0) {
            if (errno != ENOENT)
                throw Failure(FileMessages::cannotCreate(path));
            // No file here yet: it is made, but only inside the folder of
            // the path when a link led here.
            if (throughLink && !current.startsWith(joined(home, QByteArray())))
                throw Failure(FileMessages::linkLeadsOutside(path, QFile::decodeName(current)));
            return current;
        }
        if (!S_ISLNK(status.st_mode))
            return current;
        if (links == MaxLinks)
            throw Failure(FileMessages::linkLoops(path));
        if (!trustedLink(status.st_uid, folderOf(current)))
            throw Failure(FileMessages::untrustedLink(links == 0 ? path : QFile::decodeName(current),
                                                      userName(status.st_uid)));
        const QByteArray target = readLink(current);
        if (target.isEmpty())
            throw Failure(FileMessages::cannotCreate(path));
        throughLink = true;
        const QByteArray next = target.startsWith('/') ? target : joined(folderOf(current), target);
        const QByteArray folder = canonicalFolder(folderOf(next));
        if (folder.isEmpty())
            throw Failure(errno == ELOOP ? FileMessages::linkLoops(path) : FileMessages::cannotCreate(path));
        current = joined(folder, nameOf(next));
    }
}

unsigned FileBatch::newFileMode()
{
    mode_t mask = 0;
    if (!umaskFromProc(&mask)) {
        mask = ::umask(0);
        ::umask(mask);
    }
    return 0666 & ~unsigned(mask);
}

std::optional<unsigned> FileBatch::modeOfNative(const QByteArray &nativePath)
{
    struct stat status = {};
    if (::stat(nativePath.constData(), &status) != 0)
        return std::nullopt;
    return unsigned(status.st_mode & 0777);
}

namespace {
FileBatch::BeforeRename &beforeRename()
{
    static FileBatch::BeforeRename hook;
    return hook;
}
} // namespace

void FileBatch::setBeforeRenameForTests(BeforeRename hook)
{
    beforeRename() = std::move(hook);
}

struct FileBatch::Staged
{
    int number = 0;
    std::optional<Expected> expected;
    QString path; // as given, for the messages
    QByteArray finalPath; // where the file goes (a link's target)
    unsigned mode = 0;
    std::unique_ptr<QTemporaryFile> temporary;
};

FileBatch::FileBatch() = default;

// The temporaries go with their QTemporaryFile objects.
FileBatch::~FileBatch() = default;

int FileBatch::add(const QString &path, const QByteArray &bytes, std::optional<unsigned> newMode)
{
    return addNative(QFile::encodeName(QFileInfo(path).absoluteFilePath()), bytes, path, newMode);
}

int FileBatch::addNative(const QByteArray &nativePath, const QByteArray &bytes, const QString &path,
                         std::optional<unsigned> newMode, std::optional<Expected> expected)
{
    const int number = m_count++;
    const QByteArray finalPath = nativeFinalTarget(nativePath, path);
    struct stat status = {};
    unsigned mode = 0;
    if (::stat(finalPath.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode) || ::access(finalPath.constData(), W_OK) != 0)
            throw Failure(FileMessages::cannotCreate(path));
        mode = status.st_mode & 0777;
    } else if (newMode) {
        mode = *newMode & 0777;
    } else {
        if (!m_newFileMode)
            m_newFileMode = newFileMode();
        mode = *m_newFileMode;
    }
    // The temporary is made through a QString: its folder must be one a
    // QString names exactly.
    const QByteArray folder = folderOf(finalPath);
    const QString shownFolder = QFile::decodeName(folder);
    if (QFile::encodeName(shownFolder) != folder)
        throw Failure(FileMessages::cannotCreate(path));

    auto staged = std::make_unique<Staged>();
    staged->number = number;
    staged->path = path;
    staged->finalPath = finalPath;
    staged->mode = mode;
    staged->expected = std::move(expected);
    staged->temporary = std::make_unique<QTemporaryFile>(shownFolder + QLatin1Char('/') + TemporaryPrefix
                                                         + QStringLiteral("XXXXXX") + TemporarySuffix);
    QTemporaryFile &temporary = *staged->temporary;
    errno = 0;
    if (!temporary.open())
        throw createFailure(errno, path);
    // Written past Qt's buffer, so that the system's error is at hand.
    if (const int error = writeAll(temporary.handle(), bytes.constData(), bytes.size()))
        throw writeFailure(error, path);
#ifdef SYNC_FILE_RANGE_WRITE
    // Start writing it out now; the flush in flushStaged() then finds it done
    // or under way together with the others.
    ::sync_file_range(temporary.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    m_staged.push_back(std::move(staged));
    if (m_staged.size() >= GroupSize)
        flushStaged();
    return number;
}

void FileBatch::flushStaged()
{
    for (const std::unique_ptr<Staged> &staged : m_staged) {
        QTemporaryFile &temporary = *staged->temporary;
        if (::fsync(temporary.handle()) != 0) {
            m_failures.insert(staged->number, writeFailure(errno, staged->path).message());
            continue;
        }
        // A file system without modes (FAT) refuses this; the file is
        // written all the same.
        ::fchmod(temporary.handle(), mode_t(staged->mode));
        if (beforeRename())
            beforeRename()(staged->finalPath);
        // The caller's look may be old by now (the flush takes a while): a
        // file another program wrote meanwhile is left to the caller.
        if (staged->expected && FileStamp::ofNative(staged->finalPath) != staged->expected->stamp) {
            m_changedMeanwhile.insert(staged->number);
            m_failures.insert(staged->number, FileMessages::changedMeanwhile(staged->path));
            continue;
        }
        if (::rename(QFile::encodeName(temporary.fileName()).constData(), staged->finalPath.constData())
            != 0) {
            m_failures.insert(staged->number, createFailure(errno, staged->path).message());
            continue;
        }
        temporary.setAutoRemove(false);
    }
    m_staged.clear();
}

QMap<int, QString> FileBatch::commit()
{
    flushStaged();
    return std::exchange(m_failures, {});
}

namespace {

// Makes a new file at path from what fill(fd) writes (0, or the error of a
// write; -1 for a read error), as FileBatch::createNew says.
template<typename Fill>
bool createNewFrom(const QString &path, std::optional<unsigned> mode, Fill &&fill)
{
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QLatin1Char('/') + TemporaryPrefix
                             + QStringLiteral("XXXXXX") + TemporarySuffix);
    errno = 0;
    if (!temporary.open())
        throw createFailure(errno, path);
    if (const int error = fill(temporary.handle()); error != 0)
        throw error < 0 ? Failure(FileMessages::writeError()) : writeFailure(error, path);
    if (::fsync(temporary.handle()) != 0)
        throw writeFailure(errno, path);
    ::fchmod(temporary.handle(), mode_t(mode ? *mode & 0777 : FileBatch::newFileMode()));
    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        temporary.setAutoRemove(false);
        return true;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without that kind of rename: a hard link is made only
        // where nothing is; the temporary's own name then goes with it.
        if (::link(from.constData(), to.constData()) == 0)
            return true;
        error = errno;
    }
    if (error == EEXIST)
        return false;
    throw createFailure(error, path);
}

} // namespace

bool FileBatch::createNew(const QString &path, const QByteArray &bytes, std::optional<unsigned> mode)
{
    return createNewFrom(path, mode, [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); });
}

bool FileBatch::createNewCopy(const QString &path, const QByteArray &sourceNativePath)
{
    const QString shownSource = QFile::decodeName(sourceNativePath);
    // Nothing is read through a link another user made (see finalTarget).
    const QByteArray sourceFile = nativeFinalTarget(sourceNativePath, shownSource);
    const int source = ::open(sourceFile.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (source < 0)
        throw Failure(FileMessages::cannotOpen(shownSource));
    const auto closeSource = qScopeGuard([source] { ::close(source); });
    struct stat status = {};
    if (::fstat(source, &status) != 0 || !S_ISREG(status.st_mode))
        throw Failure(FileMessages::cannotOpen(shownSource));
    // The copy of a private file stays private.
    return createNewFrom(path, unsigned(status.st_mode & 0777), [&](int fd) {
        // In pieces: the file may be larger than what is kept in memory.
        char piece[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(source, piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                return 0;
            if (const int error = writeAll(fd, piece, got))
                return error;
        }
    });
}

bool FileBatch::isTemporaryName(QByteArrayView name)
{
    // Exactly the six characters a temporary gets between prefix and suffix;
    // the case of the rest does not count, as in a name filter.
    static const QByteArray prefix = TemporaryPrefix.toLatin1();
    static const QByteArray suffix = TemporarySuffix.toLatin1();
    return name.size() == prefix.size() + 6 + suffix.size()
        && qstrnicmp(name.data(), prefix.constData(), prefix.size()) == 0
        && qstrnicmp(name.data() + name.size() - suffix.size(), suffix.constData(), suffix.size()) == 0
        && !name.sliced(prefix.size(), 6).contains('/');
}

int FileBatch::removeStaleTemporaries(const QByteArray &nativeFolder, const QList<QByteArray> &names)
{
    int removed = 0;
    QByteArray folder = nativeFolder;
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    for (const QByteArray &name : names) {
        if (!isTemporaryName(name))
            continue;
        const QByteArray path = folder + name;
        // A link to a folder is left, as a name filter of files leaves it.
        struct stat status = {};
        const bool folderThere = ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
        if (!folderThere && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

int FileBatch::removeStaleTemporaries(const QString &folder)
{
    QList<QByteArray> names;
    const QStringList listed = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : listed)
        names.append(QFile::encodeName(name));
    return removeStaleTemporaries(QFile::encodeName(folder), names);
}
