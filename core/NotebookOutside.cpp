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
#include "core/Notebook.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The largest file name the file systems here take, in bytes.
constexpr int MaxFileNameBytes = 255;

// How many names are tried for the other version of one file.
constexpr int MaxOtherVersionAttempts = 100;

NoteFileSeen present(const FileStamp &stamp, const QByteArray &text, bool exact)
{
    return {NoteFileSeen::State::Present, stamp, stamp.settled(), text, exact};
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

// Gives entry the text of bytes, just read from its file with the given stamp;
// returns false when the text was cut short at a NUL byte.
bool takeText(TabText &entry, const QByteArray &bytes, const FileStamp &stamp)
{
    entry.text = LineList::normalized(bytes);
    entry.dirty = false;
    entry.seen = present(stamp, entry.text, entry.text == bytes);
    return !bytes.contains('\0');
}

QString cutMessage(const QString &path)
{
    return QStringLiteral("ほかのプログラムが書き換えたファイル %1 は途中に NUL 文字があるため最後まで"
                          "読めませんでした。このタブを書き換えるまで、ファイルはそのまま残します")
        .arg(path);
}

} // namespace

void Notebook::rememberRead(TabText &entry, const std::optional<FileStamp> &stamp, bool complete)
{
    if (!stamp)
        return;
    entry.seen = present(*stamp, entry.text, complete && stamp->size == entry.text.size());
}

void Notebook::rememberWritten(TabText &entry, const QString &path)
{
    entry.dirty = false;
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    // The note's own text, not its saved form: the two share their bytes.
    entry.seen = stamp ? present(*stamp, entry.text, true) : NoteFileSeen();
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

void Notebook::reloadNote(int index, const QString &path, const QByteArray &bytes, const FileStamp &stamp)
{
    TabText &entry = m_texts[index];
    if (!takeText(entry, bytes, stamp)) {
        entry.keepFile = true;
        m_unreadNames.insert(names().at(index));
        m_notices.append(cutMessage(path));
    }
}

bool Notebook::needsWrite(int index, const QString &path, const QByteArray &bytes)
{
    TabText &entry = m_texts[index];
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    // No file: a new tab, or one removed meanwhile whose text would be lost.
    if (!stamp)
        return true;
    NoteFileSeen &seen = entry.seen;
    // Not edited, and the file is as read or written, holding the note exactly:
    // the usual case at exit, decided without reading.
    if (!entry.dirty && seen.exact && unchangedByStamp(seen, *stamp))
        return false;
    QByteArray onDisk;
    try {
        onDisk = LineList::readFile(path);
    } catch (const Failure &) {
        return true; // no regular file there: the write says what is wrong
    }
    if (onDisk == bytes) {
        rememberWritten(entry, path);
        return false;
    }
    const bool changedElsewhere = seen.state == NoteFileSeen::State::Missing
        || (seen.state == NoteFileSeen::State::Present
            && LineList::normalized(onDisk) != LineList::normalized(seen.text));
    if (!changedElsewhere)
        return true;
    if (!editedHere(entry)) {
        reloadNote(index, path, onDisk, *stamp);
        return false;
    }
    keepOtherVersion(names().at(index), path, onDisk, *stamp);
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

void Notebook::keepOtherVersion(const QByteArray &name, const QString &path, const QByteArray &bytes,
                                const FileStamp &stamp)
{
    const QString memoDir = QFileInfo(path).path() + QLatin1Char('/');
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1000000);
    QString copy;
    try {
        for (int attempt = 1; attempt <= MaxOtherVersionAttempts; ++attempt) {
            copy = otherVersionPath(memoDir, name, time, attempt);
            if (FileBatch::createNew(copy, bytes)) {
                m_notices.append(QStringLiteral("ファイル %1 はほかのプログラムでも変更されていました。"
                                                "このタブの内容を %1 に保存し、ほかで変更された内容は"
                                                " %2 に残しました")
                                     .arg(path, copy));
                return;
            }
        }
        throw Failure(FileMessages::cannotCreate(copy));
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("ファイル %1 はほかのプログラムでも変更されていましたが、その内容を"
                                     "残せなかったため、このタブの内容は保存していません（%2）")
                          .arg(path, failure.message()));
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
    LineList list;
    try {
        // A list cut short is not taken in: it is written over as before.
        if (!list.loadFromFile(tabsFileName))
            return;
    } catch (const Failure &) {
        return;
    }
    if (list.lines() == m_listLines) {
        rememberList(tabsFileName, m_listLines, stamp);
        return;
    }
    const QSet<QByteArray> known(m_listLines.cbegin(), m_listLines.cend());
    QSet<QByteArray> taken(names().cbegin(), names().cend());
    QList<QByteArray> newNames;
    QList<TabText> newTexts;
    for (const QByteArray &name : list.lines()) {
        // Only names the other program added; a name deleted here stays
        // deleted. The rest is passed over as load would.
        if (known.contains(name) || taken.contains(name) || m_removedNames.contains(name)
            || m_unreadNames.contains(name) || !IsUsableTabName(name))
            continue;
        const QString path = textFilePath(memoDir, name);
        const std::optional<FileStamp> noteStamp = FileStamp::of(path);
        if (!noteStamp)
            continue;
        taken.insert(name);
        TabText entry;
        try {
            if (!takeText(entry, LineList::readFile(path), *noteStamp)) {
                entry.keepFile = true;
                m_unreadNames.insert(name);
                m_notices.append(cutMessage(path));
            }
        } catch (const Failure &failure) {
            entry = TabText();
            entry.keepFile = true;
            m_unreadNames.insert(name);
            m_notices.append(failure.message());
        }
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
        // written (see needsWrite).
        if (entry.keepFile || entry.readOnly || entry.seen.state != NoteFileSeen::State::Present
            || editedHere(entry))
            continue;
        const QString path = textFilePath(m_memoDir, names().at(i));
        const std::optional<FileStamp> stamp = FileStamp::of(path);
        // A file removed meanwhile gets the note again at exit.
        if (!stamp || unchangedByStamp(entry.seen, *stamp))
            continue;
        QByteArray bytes;
        try {
            bytes = LineList::readFile(path);
        } catch (const Failure &) {
            continue;
        }
        const QByteArray seenText = LineList::normalized(entry.seen.text);
        if (LineList::normalized(bytes) == seenText) {
            // Touched, or replaced by the same text.
            m_texts[i].seen = present(*stamp, entry.seen.text, bytes == seenText);
            continue;
        }
        reloadNote(i, path, bytes, *stamp);
        changes.reloaded.append(i);
    }
    mergeListFile(m_tabsFileName, m_memoDir, &changes.added);
    return changes;
}
