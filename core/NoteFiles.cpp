// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/NoteFiles.h"

#include "core/Failure.h"
#include "core/FileBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

using TextEncoding::Encoding;

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// How many names are tried for the other version of one file.
constexpr int MaxOtherVersionAttempts = 100;

// Whether something is at the path (a link is followed); *size is its size.
bool nativeExists(const QByteArray &nativePath, qint64 *size = nullptr)
{
    struct stat status = {};
    if (::stat(nativePath.constData(), &status) != 0)
        return false;
    if (size)
        *size = qint64(status.st_size);
    return true;
}

} // namespace

namespace {
bool fits(const QByteArray &fileName)
{
    return fileName.size() + NoteFiles::Extension.size() <= NoteFiles::MaxFileNameBytes;
}
bool usableCharacters(const QByteArray &name)
{
    for (char c : name) {
        if (c == '/' || c == '\0' || c == '\r' || c == '\n')
            return false;
    }
    // Paths are UTF-8 here; a name that does not decode could not be found again.
    return QString::fromUtf8(name).toUtf8() == name;
}
} // namespace

bool NoteFiles::isUsableName(const QByteArray &name)
{
    return fits(name) && usableCharacters(name);
}

bool NoteFiles::isListedName(const QByteArray &name)
{
    if (!usableCharacters(name))
        return false;
    if (fits(name))
        return true;
    const QList<QByteArray> candidates = TextEncoding::noteFileNames(name);
    return std::any_of(candidates.cbegin(), candidates.cend(), fits);
}

bool NoteFiles::isUsableFileName(const QByteArray &name, const QByteArray &fileName)
{
    return usableCharacters(name) && fits(fileName.isEmpty() ? name : fileName);
}

QString NoteFiles::textFilePath(const QString &memoDir, const QByteArray &name)
{
    return memoDir + QFile::decodeName(name) + Extension;
}

QByteArray NoteFiles::nativePath(const QByteArray &nativeMemoDir, const QByteArray &fileName)
{
    static const QByteArray extension = QFile::encodeName(Extension);
    return nativeMemoDir + fileName + extension;
}

QString NoteFiles::shownPath(const QString &memoDir, const QByteArray &name, const QByteArray &fileName)
{
    const QString path = textFilePath(memoDir, name);
    return fileName.isEmpty()
        ? path
        : QCoreApplication::translate("NoteFiles", "%1（ファイル名は Shift-JIS）").arg(path);
}

bool NoteFiles::find(const QByteArray &nativeMemoDir, const QByteArray &name, QByteArray *fileName,
                     qint64 *size)
{
    fileName->clear();
    if (nativeExists(nativePath(nativeMemoDir, name), size))
        return true;
    const QList<QByteArray> candidates = TextEncoding::noteFileNames(name);
    for (qsizetype c = 1; c < candidates.size(); ++c) {
        if (nativeExists(nativePath(nativeMemoDir, candidates.at(c)), size)) {
            *fileName = candidates.at(c);
            return true;
        }
    }
    return false;
}

NoteFiles::Listing NoteFiles::Listing::of(const QByteArray &nativeFolder)
{
    Listing listing;
    DIR *dir = ::opendir(nativeFolder.isEmpty() ? "." : nativeFolder.constData());
    if (!dir)
        return listing;
    listing.m_listed = true;
    while (const struct dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        QByteArray fileName(name);
        listing.m_kinds.insert(fileName, entry->d_type == DT_REG ? Kind::File : Kind::Other);
        listing.m_names.append(std::move(fileName));
    }
    ::closedir(dir);
    return listing;
}

NoteFiles::Listing::Kind NoteFiles::Listing::kind(const QByteArray &fileName) const
{
    return m_kinds.value(fileName, Kind::Missing);
}

bool NoteFiles::Listing::isFile(const QByteArray &nativeFolder, const QByteArray &fileName) const
{
    switch (kind(fileName)) {
    case Kind::File:
        return true;
    case Kind::Missing:
        return false;
    case Kind::Other:
        break;
    }
    QByteArray path = nativeFolder;
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    struct stat status = {};
    return ::stat((path + fileName).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool NoteFiles::find(const QByteArray &nativeMemoDir, const Listing &listing, const QByteArray &name,
                     QByteArray *fileName, qint64 *size)
{
    static const QByteArray extension = QFile::encodeName(Extension);
    // The size, when asked for, is the one stat a note found costs.
    auto found = [&](const QByteArray &listed) {
        *fileName = listed == name ? QByteArray() : listed;
        return !size || nativeExists(nativePath(nativeMemoDir, listed), size);
    };
    const Listing::Kind kind = listing.kind(name + extension);
    if (kind == Listing::Kind::File)
        return found(name) || find(nativeMemoDir, name, fileName, size);
    if (kind == Listing::Kind::Missing) {
        const QList<QByteArray> candidates = TextEncoding::noteFileNames(name);
        for (qsizetype c = 1; c < candidates.size(); ++c) {
            if (listing.kind(candidates.at(c) + extension) == Listing::Kind::File)
                return found(candidates.at(c)) || find(nativeMemoDir, name, fileName, size);
        }
    }
    // A link, an entry of no known type, or a name the listing does not
    // hold as it is spelt (a file system blind to case): as find() looks.
    return find(nativeMemoDir, name, fileName, size);
}

NoteFiles::Text NoteFiles::decode(QByteArray bytes, bool utf8)
{
    if (utf8 || TextEncoding::invalidUtf8Offset(bytes) < 0) {
        if (!bytes.startsWith(ByteOrderMark))
            return {std::move(bytes), Encoding::Utf8};
        bytes.remove(0, ByteOrderMark.size());
        return {std::move(bytes), Encoding::Utf8Bom};
    }
    const TextEncoding::Decoded decoded = TextEncoding::decode(bytes);
    return {decoded.text.toUtf8(), decoded.encoding};
}

NoteFiles::Contents NoteFiles::read(const QByteArray &nativePath, const TextLimits &limits, bool keepBytes)
{
    Contents file;
    QByteArray saved; // the file's bytes in the saved form
    bool utf8 = false; // known to be UTF-8, checked while reading
    if (keepBytes) {
        file.bytes = LineList::readNativeFile(nativePath, limits);
        saved = LineList::normalized(file.bytes);
        file.complete = !file.bytes.contains('\0');
    } else {
        saved = LineList::readNativeText(nativePath, &file.complete, limits, &utf8);
    }
    // The saved form of a whole text is never shorter than the text: of the
    // same size, it is the file's bytes themselves.
    const std::optional<FileStamp> stamp = keepBytes ? std::nullopt : FileStamp::ofNative(nativePath);
    const qint64 fileSize = keepBytes ? file.bytes.size() : stamp ? stamp->size : -1;
    file.exact = file.complete && saved.size() == fileSize;
    Text text = decode(std::move(saved), utf8);
    // A file cut short at a NUL byte is judged by all its bytes, so that a
    // binary file is not taken for a short text.
    if (!file.complete && text.encoding != Encoding::Unknown) {
        if (file.bytes.isNull())
            file.bytes = LineList::readNativeFile(nativePath, limits);
        if (TextEncoding::detect(file.bytes) == Encoding::Unknown)
            text.encoding = Encoding::Unknown;
    }
    if (text.encoding == Encoding::Unknown && file.bytes.isNull()) {
        try {
            file.bytes = LineList::readNativeFile(nativePath, limits); // for the offset in the file itself
        } catch (const Failure &) {
            // The offset in the text then.
        }
    }
    // A file in UTF-16 is shown as its text, not as what comes before its first NUL.
    if (text.encoding == Encoding::Unknown && !file.bytes.isNull()) {
        if (std::optional<QString> utf16 = TextEncoding::utf16Text(file.bytes))
            text.text = utf16->toUtf8();
    }
    file.text = std::move(text.text);
    file.encoding = text.encoding;
    return file;
}

bool NoteFiles::Seen::differsFrom(const Contents &file) const
{
    if (LineList::normalized(text) != file.text)
        return true;
    if (file.encoding == encoding)
        return false;
    const bool ascii
        = std::all_of(file.text.cbegin(), file.text.cend(), [](char c) { return uchar(c) < 0x80; });
    return !(ascii && file.encoding == Encoding::Utf8 && encoding == Encoding::Cp932);
}

bool NoteFiles::Seen::heldBy(const QByteArray &nativePath) const
{
    return ownWrite && bytesKnown() && LineList::nativeFileHolds(nativePath, savedBytes());
}

bool NoteFiles::Seen::bytesKnown() const
{
    if (state != State::Present || !exact)
        return false;
    if (encoding == Encoding::Utf8Bom)
        return true;
    // Read back, a mark at the start would be the file's, not the text's
    // (line ends are all the saved form changes, and a mark holds none).
    return encoding == Encoding::Utf8 && !text.startsWith(ByteOrderMark);
}

QByteArray NoteFiles::Seen::savedBytes() const
{
    QByteArray bytes = LineList::normalized(text);
    if (encoding == Encoding::Utf8Bom)
        bytes.prepend(ByteOrderMark.data(), ByteOrderMark.size());
    return bytes;
}

QSet<QString> NoteFiles::namesOfOtherFiles(const QString &memoDir)
{
    static const QRegularExpression conflictCopy(
        QStringLiteral("^(.*)\\.sync-conflict-[0-9]{8}-[0-9]{6}(-[A-Z0-9]+)?\\.txt$"));
    static const QRegularExpression keptBeside(
        QStringLiteral("^(.*) \\((?:%1|%2) [^)]*\\)\\.txt$").arg(otherVersionLabel(), ownVersionLabel()));
    static const QRegularExpression arriving(
        QStringLiteral("^(?:\\.syncthing\\.|~syncthing~)(.*)\\.txt\\.tmp$"));
    QSet<QString> names;
    const QStringList entries = QDir(memoDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        for (const QRegularExpression *pattern : {&conflictCopy, &keptBeside, &arriving}) {
            const QRegularExpressionMatch match = pattern->match(entry);
            if (match.hasMatch()) {
                names.insert(match.captured(1));
                break;
            }
        }
    }
    return names;
}

QString NoteFiles::ownVersionLabel()
{
    return QStringLiteral("ここで保存");
}

QString NoteFiles::otherVersionLabel()
{
    return QStringLiteral("ほかで変更");
}

QString NoteFiles::otherVersionPath(const QString &memoDir, const QByteArray &name, const QDateTime &time,
                                    int attempt, const QString &label)
{
    QString tag = QStringLiteral(" (%1 %2").arg(label.isEmpty() ? otherVersionLabel() : label,
                                                time.toString(QStringLiteral("yyyy-MM-dd HHmmss")));
    if (attempt > 1)
        tag += QLatin1Char(' ') + QString::number(attempt);
    tag += QLatin1Char(')') + Extension;
    const qsizetype room = MaxFileNameBytes - QFile::encodeName(tag).size();
    QString head = QFile::decodeName(name);
    while (QFile::encodeName(head).size() > room) {
        head.chop(1);
        if (!head.isEmpty() && head.back().isHighSurrogate())
            head.chop(1);
    }
    return memoDir + head + tag;
}

QString NoteFiles::keepOtherVersion(const QString &memoDir, const QByteArray &name,
                                    const QByteArray &nativePath, const QByteArray &bytes,
                                    const FileStamp &stamp, const QString &label)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1000000);
    // The copy holds the same note: a private note's stays private.
    const std::optional<unsigned> mode = FileBatch::modeOfNative(nativePath);
    QString copy;
    for (int attempt = 1; attempt <= MaxOtherVersionAttempts; ++attempt) {
        copy = otherVersionPath(memoDir, name, time, attempt, label);
        const bool made = bytes.isNull() ? FileBatch::createNewCopy(copy, nativePath)
                                         : FileBatch::createNew(copy, bytes, mode);
        if (made)
            return copy;
    }
    throw Failure(FileMessages::cannotCreate(copy));
}
