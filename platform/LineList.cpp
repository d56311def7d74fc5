#include "platform/LineList.h"

#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstring>
#include <unistd.h>

namespace {

// Calls onLine(begin, length) for each line of data[0, end) by the reading
// rule: a line ends at CR, at LF, or at CR LF; a last line without a break is
// still a line.
template<typename OnLine>
void forEachLine(const char *data, qsizetype end, OnLine &&onLine)
{
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            onLine(data + start, i - start);
            ++i;
            if (c == '\r' && i < end && data[i] == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end)
        onLine(data + start, end - start);
}

// Whether every CR is directly followed by an LF, every LF directly preceded
// by a CR, and the text ends with CR LF: the saved form, found with memchr.
bool isSavedForm(const char *data, qsizetype size)
{
    if (size == 0)
        return true;
    if (size < 2 || data[size - 2] != '\r' || data[size - 1] != '\n')
        return false;
    qsizetype lineFeeds = 0;
    for (const char *p = data; (p = static_cast<const char *>(std::memchr(p, '\n', data + size - p))); ++p) {
        if (p == data || p[-1] != '\r')
            return false;
        ++lineFeeds;
    }
    qsizetype returns = 0;
    for (const char *p = data; (p = static_cast<const char *>(std::memchr(p, '\r', data + size - p))); ++p)
        ++returns;
    // Each LF has its own CR before it; equal counts leave no lone CR.
    return returns == lineFeeds;
}

} // namespace

LineList LineList::fromText(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype end = text.indexOf('\0');
    if (end < 0)
        end = text.size();
    forEachLine(text.constData(), end,
                [&](const char *line, qsizetype size) { lines.append(QByteArray(line, size)); });
    return LineList(std::move(lines));
}

QByteArray LineList::normalized(const QByteArray &text)
{
    // One pass, without building the list of lines: notes can be large.
    const char *data = text.constData();
    const char *nul = static_cast<const char *>(std::memchr(data, '\0', size_t(text.size())));
    const qsizetype end = nul ? nul - data : text.size();
    // Already in the saved form (the usual case): share the bytes.
    if (!nul && isSavedForm(data, end))
        return text;
    QByteArray out;
    out.reserve(end + end / 16 + 2);
    forEachLine(data, end, [&](const char *line, qsizetype size) {
        out.append(line, size);
        out.append("\r\n", 2);
    });
    return out;
}

QByteArray LineList::readText(const QString &path, bool *complete)
{
    const QByteArray bytes = readFile(path);
    *complete = std::memchr(bytes.constData(), '\0', size_t(bytes.size())) == nullptr;
    return normalized(bytes);
}

QByteArray LineList::text() const
{
    qsizetype size = 0;
    for (const QByteArray &line : m_lines)
        size += line.size() + 2;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray &line : m_lines) {
        out.append(line);
        out.append("\r\n", 2);
    }
    return out;
}

QByteArray LineList::readFile(const QString &path)
{
    // Only regular files are opened: a folder, a FIFO or a device in place of a
    // notebook file is reported instead of blocking or being read as text.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw Failure(FileMessages::cannotOpen(path));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(FileMessages::cannotOpen(path));
    // readAll leaves room to grow; a note kept for weeks should not hold it.
    bytes.squeeze();
    return bytes;
}

bool LineList::loadFromFile(const QString &path)
{
    const QByteArray bytes = readFile(path);
    *this = fromText(bytes);
    return !bytes.contains('\0');
}

void LineList::saveToFile(const QString &path) const
{
    writeFile(path, text());
}

namespace {
// Temporaries are named so that they can be told from anything else in the
// folder: hidden, with the program's name and the ".tmp" ending.
const QString TemporaryPrefix = QStringLiteral(".quillet-");
const QString TemporarySuffix = QStringLiteral(".tmp");
} // namespace

void LineList::writeFile(const QString &path, const QByteArray &bytes)
{
    // Written beside the file, flushed to the disk, then renamed over it: a
    // crash or a full disk at any moment leaves the old file or the new one.
    QFileInfo target(path);
    QString finalPath = path;
    if (target.isSymLink())
        finalPath = target.symLinkTarget();
    target = QFileInfo(finalPath);
    if (target.isDir() || (target.exists() && !target.isWritable()))
        throw Failure(FileMessages::cannotCreate(path));

    QTemporaryFile temporary(target.absolutePath() + QLatin1Char('/') + TemporaryPrefix
                             + QStringLiteral("XXXXXX") + TemporarySuffix);
    if (!temporary.open())
        throw Failure(FileMessages::cannotCreate(path));
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        throw Failure(FileMessages::writeError());
    const QFileDevice::Permissions permissions = target.exists()
        ? target.permissions()
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    temporary.setPermissions(permissions);
    if (::rename(QFile::encodeName(temporary.fileName()).constData(),
                 QFile::encodeName(finalPath).constData())
        != 0)
        throw Failure(FileMessages::cannotCreate(path));
    temporary.setAutoRemove(false);
}

int LineList::removeStaleTemporaries(const QString &folder)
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
