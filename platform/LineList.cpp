#include "platform/LineList.h"

#include "platform/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

QByteArray LineList::normalized(const QByteArray &text)
{
    // One pass, without building the list of lines: notes can be large.
    qsizetype end = text.indexOf('\0');
    if (end < 0)
        end = text.size();
    const char *data = text.constData();
    // Already normalized (the usual case: CR LF throughout): share the bytes.
    bool clean
        = end == text.size() && (end == 0 || (end >= 2 && data[end - 2] == '\r' && data[end - 1] == '\n'));
    for (qsizetype i = 0; clean && i < end; ++i) {
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            clean = false;
        else if (data[i] == '\r' && (i + 1 >= end || data[i + 1] != '\n'))
            clean = false;
    }
    if (clean)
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
