#include "platform/LineList.h"

#include "platform/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

LineList LineList::fromText(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype end = text.indexOf('\0');
    if (end < 0)
        end = text.size();
    const char *data = text.constData();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines.append(QByteArray(data + start, i - start));
            ++i;
            if (c == '\r' && i < end && data[i] == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines.append(QByteArray(data + start, end - start));
    return LineList(std::move(lines));
}

namespace {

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
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            out.append(data + start, i - start);
            out.append("\r\n", 2);
            ++i;
            if (c == '\r' && i < end && data[i] == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end) {
        out.append(data + start, end - start);
        out.append("\r\n", 2);
    }
    return out;
}

QByteArray LineList::readText(const QString &path, bool *complete)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw Failure(FileMessages::cannotOpen(path));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(FileMessages::cannotOpen(path));
    // readAll leaves room to grow; a note kept for weeks should not hold it.
    bytes.squeeze();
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

bool LineList::loadFromFile(const QString &path)
{
    // Only regular files are opened: a folder, a FIFO or a device in place of a
    // notebook file is reported instead of blocking or being read as text.
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw Failure(FileMessages::cannotOpen(path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(FileMessages::cannotOpen(path));
    *this = fromText(bytes);
    return !bytes.contains('\0');
}

void LineList::saveToFile(const QString &path) const
{
    writeFile(path, text());
}

void LineList::writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(FileMessages::cannotCreate(path));
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw Failure(FileMessages::writeError());
    }
    if (!file.commit()) {
        // The temporary could not be flushed (a full disk) or renamed into place
        // (a folder that refuses it); the old file is untouched either way.
        throw Failure(file.error() == QFileDevice::RenameError ? FileMessages::cannotCreate(path)
                                                               : FileMessages::writeError());
    }
}
