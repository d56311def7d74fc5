#include "core/FileBatch.h"

#include "core/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Temporaries are named so that they can be told from anything else in the
// folder: hidden, with the program's name and the ".tmp" ending.
const QString TemporaryPrefix = QStringLiteral(".quillet-");
const QString TemporarySuffix = QStringLiteral(".tmp");

// How many files wait for their flush at most: each holds an open file.
constexpr size_t GroupSize = 64;

} // namespace

struct FileBatch::Staged
{
    int number = 0;
    QString path; // as given, for the messages
    QString finalPath; // where the file goes (a link's target)
    QFileDevice::Permissions permissions;
    std::unique_ptr<QTemporaryFile> temporary;
};

FileBatch::FileBatch() = default;

// The temporaries go with their QTemporaryFile objects.
FileBatch::~FileBatch() = default;

int FileBatch::add(const QString &path, const QByteArray &bytes)
{
    const int number = m_count++;
    QFileInfo target(path);
    QString finalPath = path;
    if (target.isSymLink())
        finalPath = target.symLinkTarget();
    target = QFileInfo(finalPath);
    if (target.isDir() || (target.exists() && !target.isWritable()))
        throw Failure(FileMessages::cannotCreate(path));

    auto staged = std::make_unique<Staged>();
    staged->number = number;
    staged->path = path;
    staged->finalPath = finalPath;
    staged->permissions = target.exists()
        ? target.permissions()
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    staged->temporary
        = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/') + TemporaryPrefix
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
        temporary.setPermissions(staged->permissions);
        if (::rename(QFile::encodeName(temporary.fileName()).constData(),
                     QFile::encodeName(staged->finalPath).constData())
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
