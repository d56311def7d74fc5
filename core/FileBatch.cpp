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

struct FileBatch::Staged
{
    int number = 0;
    QString path; // as given, for the messages
    QByteArray finalPath; // where the file goes (a link's target)
    unsigned mode = 0;
    std::unique_ptr<QTemporaryFile> temporary;
};

FileBatch::FileBatch() = default;

// The temporaries go with their QTemporaryFile objects.
FileBatch::~FileBatch() = default;

int FileBatch::add(const QString &path, const QByteArray &bytes)
{
    return addNative(QFile::encodeName(QFileInfo(path).absoluteFilePath()), bytes, path);
}

int FileBatch::addNative(const QByteArray &nativePath, const QByteArray &bytes, const QString &path)
{
    const int number = m_count++;
    const QByteArray finalPath = nativeFinalTarget(nativePath, path);
    struct stat status = {};
    unsigned mode = 0;
    if (::stat(finalPath.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode) || ::access(finalPath.constData(), W_OK) != 0)
            throw Failure(FileMessages::cannotCreate(path));
        mode = status.st_mode & 0777;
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
    staged->temporary = std::make_unique<QTemporaryFile>(shownFolder + QLatin1Char('/') + TemporaryPrefix
                                                         + QStringLiteral("XXXXXX") + TemporarySuffix);
    QTemporaryFile &temporary = *staged->temporary;
    if (!temporary.open())
        throw Failure(FileMessages::cannotCreate(path));
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        throw Failure(FileMessages::writeError());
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
            m_failures.insert(staged->number, FileMessages::writeError());
            continue;
        }
        // A file system without modes (FAT) refuses this; the file is
        // written all the same.
        ::fchmod(temporary.handle(), mode_t(staged->mode));
        if (::rename(QFile::encodeName(temporary.fileName()).constData(), staged->finalPath.constData())
            != 0) {
            m_failures.insert(staged->number, FileMessages::cannotCreate(staged->path));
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

// Makes a new file at path from what fill(temporary) writes, as FileBatch::createNew says.
template<typename Fill>
bool createNewFrom(const QString &path, Fill &&fill)
{
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QLatin1Char('/') + TemporaryPrefix
                             + QStringLiteral("XXXXXX") + TemporarySuffix);
    if (!temporary.open())
        throw Failure(FileMessages::cannotCreate(path));
    if (!fill(temporary) || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        throw Failure(FileMessages::writeError());
    ::fchmod(temporary.handle(), mode_t(FileBatch::newFileMode()));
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
    throw Failure(FileMessages::cannotCreate(path));
}

} // namespace

bool FileBatch::createNew(const QString &path, const QByteArray &bytes)
{
    return createNewFrom(path,
                         [&](QTemporaryFile &temporary) { return temporary.write(bytes) == bytes.size(); });
}

bool FileBatch::createNewCopy(const QString &path, const QByteArray &sourceNativePath)
{
    const int source = ::open(sourceNativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0)
        throw Failure(FileMessages::cannotOpen(QFile::decodeName(sourceNativePath)));
    const auto closeSource = qScopeGuard([source] { ::close(source); });
    struct stat status = {};
    if (::fstat(source, &status) != 0 || !S_ISREG(status.st_mode))
        throw Failure(FileMessages::cannotOpen(QFile::decodeName(sourceNativePath)));
    return createNewFrom(path, [&](QTemporaryFile &temporary) {
        // In pieces: the file may be larger than what is kept in memory.
        char piece[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(source, piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            if (temporary.write(piece, got) != got)
                return false;
        }
    });
}

int FileBatch::removeStaleTemporaries(const QString &folder)
{
    int removed = 0;
    QDir dir(folder);
    const QStringList names = dir.entryList({TemporaryPrefix + QLatin1Char('*') + TemporarySuffix},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // Exactly the six characters a temporary gets between prefix and suffix.
        if (name.size() == TemporaryPrefix.size() + 6 + TemporarySuffix.size() && dir.remove(name))
            ++removed;
    }
    return removed;
}
