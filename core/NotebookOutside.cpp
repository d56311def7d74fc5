// What the notebook does about its files being written by other programs
// while it runs: another editor, a sync tool, a script.
//
// Every tab remembers what its file held when it was last read or written
// (NoteFileSeen), and the notebook what the list file held. A file "changed
// elsewhere" is one whose text is no longer that, so a note is never taken for
// changed just because its text differs from the file's.

#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/LineList.h"
#include "core/NoteFiles.h"
#include "core/Notebook.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

using TextEncoding::Encoding;

// The largest file name the file systems here take, in bytes.
constexpr int MaxFileNameBytes = 255;

// How many names are tried for the other version of one file.
constexpr int MaxOtherVersionAttempts = 100;

NoteFileSeen present(const FileStamp &stamp, const QByteArray &text, Encoding encoding, bool exact)
{
    return {NoteFileSeen::State::Present, stamp, stamp.settled(), text, encoding, exact};
}

// Whether an equal stamp shows that the file was not written since seen.
bool unchangedByStamp(const NoteFileSeen &seen, const FileStamp &stamp)
{
    return seen.state == NoteFileSeen::State::Present && seen.settled && stamp == seen.stamp;
}

// Whether the tab's text differs from what its file held when last read or
// written: a text typed back to what it was counts as not edited.
bool editedHere(const TabText &entry)
{
    if (!entry.dirty)
        return false;
    return entry.seen.state != NoteFileSeen::State::Present
        || (entry.text != entry.seen.text
            && LineList::normalized(entry.text) != LineList::normalized(entry.seen.text));
}

// Whether a file read now holds something else than what seen remembers: its
// text, or the same text in another encoding (which a write here would undo).
// A text of ASCII only has the same bytes in UTF-8 and code page 932, and
// reads as UTF-8.
bool differsFromSeen(const NoteFile &file, const NoteFileSeen &seen)
{
    if (LineList::normalized(seen.text) != file.text)
        return true;
    if (file.encoding == seen.encoding)
        return false;
    const bool ascii
        = std::all_of(file.text.cbegin(), file.text.cend(), [](char c) { return uchar(c) < 0x80; });
    return !(ascii && file.encoding == Encoding::Utf8 && seen.encoding == Encoding::Cp932);
}

QString memoryMessage(const QString &path)
{
    return QStringLiteral(
               "メモリが不足しているため、ほかのプログラムが書き換えたファイル %1 を読めませんでした")
        .arg(path);
}

} // namespace

void Notebook::rememberWritten(TabText &entry, const QByteArray &nativePath)
{
    entry.dirty = false;
    const std::optional<FileStamp> stamp = FileStamp::ofNative(nativePath);
    // The note's own text, not its saved form: the two share their bytes.
    entry.seen = stamp ? present(*stamp, entry.text, entry.encoding, true) : NoteFileSeen();
}

void Notebook::rememberList(const QString &tabsFileName, const QList<QByteArray> &lines,
                            const std::optional<FileStamp> &stamp)
{
    m_tabsFileName = tabsFileName;
    m_listSeen = true;
    m_listStamp = stamp;
    m_listSettled = stamp && stamp->settled();
    m_listLines = lines;
}

void Notebook::reloadNote(int index, const QString &shownPath, NoteFile file, const FileStamp &stamp)
{
    const QString message
        = takeNoteFile(m_texts[index], names().at(index), shownPath, std::move(file), stamp);
    if (!message.isEmpty())
        m_notices.append(message);
}

void Notebook::setAsideChanged(int index, const TextTooLarge &tooLarge)
{
    m_notices.append(setAsideTooLarge(m_texts[index], names().at(index), tooLarge));
}

bool Notebook::needsWrite(int index, const QString &memoDir, const QByteArray &nativePath,
                          const QString &shownPath, const QByteArray &bytes)
{
    TabText &entry = m_texts[index];
    const std::optional<FileStamp> stamp = FileStamp::ofNative(nativePath);
    // No file: a new tab, or one removed meanwhile whose text would be lost.
    if (!stamp)
        return true;
    const NoteFileSeen &seen = entry.seen;
    // Not edited, and the file is as read or written, holding the note exactly:
    // the usual case at exit, decided without reading.
    if (!entry.dirty && seen.exact && unchangedByStamp(seen, *stamp))
        return false;
    if (LineList::nativeFileHolds(nativePath, bytes)) {
        rememberWritten(entry, nativePath);
        return false;
    }
    const QByteArray name = names().at(index);
    NoteFile onDisk;
    try {
        // Read as load reads it, its bytes kept for the copy beside.
        onDisk = readNoteFile(nativePath, true);
    } catch (const TextTooLarge &tooLarge) {
        // Grown past the note limits elsewhere: never read whole. A note not
        // edited here is set aside like one that large at load; an edited
        // one is saved once the file is copied beside, piece by piece.
        if (!editedHere(entry)) {
            setAsideChanged(index, tooLarge);
            return false;
        }
        keepOtherVersion(memoDir, name, shownPath, nativePath, QByteArray(), *stamp);
        return true;
    } catch (const std::bad_alloc &) {
        throw Failure(memoryMessage(shownPath)); // not written: it stays marked
    } catch (const Failure &) {
        return true; // no regular file there: the write says what is wrong
    }
    const bool changedElsewhere = seen.state == NoteFileSeen::State::Missing
        || (seen.state == NoteFileSeen::State::Present && differsFromSeen(onDisk, seen));
    if (!changedElsewhere)
        return true;
    if (!editedHere(entry)) {
        reloadNote(index, shownPath, std::move(onDisk), *stamp);
        return false;
    }
    // The other version as it lies on the disk, not as it reads here.
    keepOtherVersion(memoDir, name, shownPath, nativePath, onDisk.bytes, *stamp);
    return true;
}

QString Notebook::otherVersionPath(const QString &memoDir, const QByteArray &name, const QDateTime &time,
                                   int attempt)
{
    QString tag = QStringLiteral(" (ほかで変更 %1").arg(time.toString(QStringLiteral("yyyy-MM-dd HHmmss")));
    if (attempt > 1)
        tag += QLatin1Char(' ') + QString::number(attempt);
    tag += QLatin1Char(')') + TextFileExtension;
    const qsizetype room = MaxFileNameBytes - QFile::encodeName(tag).size();
    QString head = QFile::decodeName(name);
    while (QFile::encodeName(head).size() > room) {
        head.chop(1);
        if (!head.isEmpty() && head.back().isHighSurrogate())
            head.chop(1);
    }
    return memoDir + head + tag;
}

void Notebook::keepOtherVersion(const QString &memoDir, const QByteArray &name, const QString &shownPath,
                                const QByteArray &nativePath, const QByteArray &bytes, const FileStamp &stamp)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1000000);
    // The copy is as private as the note's file.
    const std::optional<unsigned> mode = FileBatch::modeOfNative(nativePath);
    QString copy;
    try {
        for (int attempt = 1; attempt <= MaxOtherVersionAttempts; ++attempt) {
            copy = otherVersionPath(memoDir, name, time, attempt);
            const bool made = bytes.isNull() ? FileBatch::createNewCopy(copy, nativePath)
                                             : FileBatch::createNew(copy, bytes, mode);
            if (made) {
                m_notices.append(QStringLiteral("ファイル %1 はほかのプログラムでも変更されていました。"
                                                "このタブの内容を %1 に保存し、ほかで変更された内容は"
                                                " %2 に残しました")
                                     .arg(shownPath, copy));
                return;
            }
        }
        throw Failure(FileMessages::cannotCreate(copy));
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("ファイル %1 はほかのプログラムでも変更されていましたが、その内容を"
                                     "残せなかったため、このタブの内容は保存していません（%2）")
                          .arg(shownPath, failure.message()));
    }
}

void Notebook::mergeListFile(const QString &tabsFileName, const QString &memoDir, QList<QByteArray> *added)
{
    if (!m_listSeen || isReadOnly())
        return;
    const std::optional<FileStamp> stamp = FileStamp::of(tabsFileName);
    // A list removed meanwhile is written again; one as read or written has
    // nothing new.
    if (!stamp || (m_listSettled && stamp == m_listStamp))
        return;
    QByteArray bytes;
    try {
        bytes = LineList::readFile(tabsFileName);
    } catch (const Failure &) {
        return;
    }
    // Its names are read as load reads them, in the list's encoding. A list
    // cut short or in no known encoding is not taken in: it is written over
    // as before.
    NoteFiles::Text read = NoteFiles::decode(bytes);
    if (read.encoding == Encoding::Unknown || bytes.contains('\0'))
        return;
    // The list is written back in the encoding the other program chose.
    m_listEncoding = read.encoding;
    const LineList list = LineList::fromText(read.text);
    if (list.lines() == m_listLines) {
        rememberList(tabsFileName, m_listLines, stamp);
        return;
    }
    const QSet<QByteArray> known(m_listLines.cbegin(), m_listLines.cend());
    QSet<QByteArray> taken(names().cbegin(), names().cend());
    QList<QByteArray> newNames;
    QList<TabText> newTexts;
    const QByteArray nativeMemoDir = QFile::encodeName(memoDir);
    for (const QByteArray &name : list.lines()) {
        // Only names the other program added; a name deleted here stays
        // deleted. The rest is passed over as load would.
        if (known.contains(name) || taken.contains(name) || m_removedNames.contains(name)
            || m_unreadNames.contains(name) || !IsUsableTabName(name))
            continue;
        TabText entry;
        const NoteRead read = readNewNote(memoDir, nativeMemoDir, name, entry);
        if (!read.found)
            continue;
        taken.insert(name);
        const QString message = read.outOfMemory ? memoryMessage(read.shownPath) : read.message;
        if (!message.isEmpty())
            m_notices.append(message);
        newNames.append(name);
        newTexts.append(std::move(entry));
    }
    rememberList(tabsFileName, list.lines(), stamp);
    if (newNames.isEmpty())
        return;
    m_texts.append(std::move(newTexts));
    m_tabs.append(newNames);
    if (added)
        added->append(newNames);
}

Notebook::OutsideChanges Notebook::takeInOutsideChanges()
{
    OutsideChanges changes;
    if (isReadOnly() || !m_listSeen)
        return changes;
    for (int i = 0; i < count(); ++i) {
        const TabText &entry = m_texts.at(i);
        // An edited note is kept together with the other version when it is
        // written (see needsWrite). A read-only or kept tab is never read again.
        if (entry.keepFile || entry.readOnly || entry.seen.state != NoteFileSeen::State::Present
            || editedHere(entry))
            continue;
        const QByteArray native = nativeNotePathOf(m_memoDir, i);
        const std::optional<FileStamp> stamp = FileStamp::ofNative(native);
        // A file removed meanwhile gets the note again at exit.
        if (!stamp || unchangedByStamp(entry.seen, *stamp))
            continue;
        const QString path = NoteFiles::shownPath(m_memoDir, names().at(i), entry.fileName);
        NoteFile file;
        try {
            file = readNoteFile(native);
        } catch (const TextTooLarge &tooLarge) {
            setAsideChanged(i, tooLarge);
            changes.reloaded.append(i);
            continue;
        } catch (const Failure &) {
            continue;
        } catch (const std::bad_alloc &) {
            continue; // looked at again later; the write reads it again first
        }
        if (!differsFromSeen(file, entry.seen)) {
            // Touched, or replaced by the same text.
            m_texts[i].seen = present(*stamp, entry.seen.text, entry.seen.encoding, file.exact);
            continue;
        }
        reloadNote(i, path, std::move(file), *stamp);
        changes.reloaded.append(i);
    }
    mergeListFile(m_tabsFileName, m_memoDir, &changes.added);
    return changes;
}
