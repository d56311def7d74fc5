// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/Notebook.h"

#include "core/Clock.h"
#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/LineList.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TextEncoding::Encoding;

// The write error does not name its file by itself.
QString describeFailure(QString message, const QString &path)
{
    if (message == FileMessages::writeError())
        message += QStringLiteral(" (%1)").arg(path);
    return message;
}

QString nulCutMessage(const QString &path)
{
    return QCoreApplication::translate("Notebook",
                                       "ファイル %1 は途中に NUL 文字があるため最後まで読めませんでした。"
                                       "このタブを書き換えるまで、ファイルはそのまま残します")
        .arg(path);
}

// The sizes of the files at paths (-1 for one that is not there). A stat is
// a system call each, which thousands of notes feel: from a few hundred on,
// a second thread takes half of them, as version control tools preload the
// stamps of their files.
std::vector<qint64> sizesOf(const QList<QByteArray> &paths)
{
    std::vector<qint64> sizes(size_t(paths.size()), -1);
    auto look = [&paths, &sizes](qsizetype from, qsizetype to) {
        for (qsizetype n = from; n < to; ++n) {
            struct stat status = {};
            if (::stat(paths.at(n).constData(), &status) == 0)
                sizes[size_t(n)] = qint64(status.st_size);
        }
    };
    constexpr qsizetype SharedFrom = 256;
    const qsizetype half = paths.size() >= SharedFrom ? paths.size() / 2 : 0;
    std::thread other;
    try {
        if (half > 0)
            other = std::thread(look, 0, half);
    } catch (const std::system_error &) {
        look(0, half); // no thread to be had: all here
    }
    look(half, paths.size());
    if (other.joinable())
        other.join();
    return sizes;
}

QString readOnlyNotice()
{
    return QCoreApplication::translate(
        "Notebook",
        "このため、ノートブックは読み取り専用で開いています。この実行中はノートの編集や"
        "タブの追加・名前の変更・削除・移動はできず、ノートのファイルには何も書き込みません");
}

// Whether the process may do what mode asks (R_OK, W_OK, X_OK) with path.
bool mayAccess(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

struct FolderProblem
{
    QString why; // empty when there is none
    bool readable = true; // the notes can still be read and shown
};

// Why the notebook's folders keep it from being read or written safely. A
// memo folder that is missing is fine (it is made at the first save); one that
// is there but cannot be read (a dangling link to an unmounted drive, no
// permission) would look like a notebook without notes. Folders that only
// refuse writes still let the notes be read.
FolderProblem folderProblem(const QString &tabsFileName, const QString &memoDir)
{
    QString memo = memoDir;
    while (memo.size() > 1 && memo.endsWith(QLatin1Char('/')))
        memo.chop(1);
    const QFileInfo memoInfo(memo);
    if (memoInfo.isSymLink() && !memoInfo.exists())
        return {
            QCoreApplication::translate("Notebook", "メモのフォルダー %1 はリンク先がありません").arg(memo),
            false};
    if (memoInfo.exists() && (!memoInfo.isDir() || !mayAccess(memo, R_OK | X_OK)))
        return {QCoreApplication::translate("Notebook", "メモのフォルダー %1 を読めません").arg(memo), false};
    const QString folder = QFileInfo(tabsFileName).absolutePath();
    if (!mayAccess(folder, W_OK | X_OK))
        return {QCoreApplication::translate("Notebook", "フォルダー %1 に書き込めません").arg(folder)};
    if (memoInfo.exists() && !mayAccess(memo, W_OK))
        return {QCoreApplication::translate("Notebook", "メモのフォルダー %1 に書き込めません").arg(memo)};
    return {};
}

} // namespace

void Notebook::makeReadOnly(const QString &reason)
{
    if (m_readOnlyReason.isEmpty())
        m_readOnlyReason = reason;
}

void Notebook::checkWritable() const
{
    if (isReadOnly()) {
        throw Failure(
            QCoreApplication::translate(
                "Notebook", "ノートブックは読み取り専用で開いているため、この操作はできません（%1）")
                .arg(m_readOnlyReason));
    }
}

bool Notebook::isEditable(int index) const
{
    return !isReadOnly() && index >= 0 && index < m_texts.size() && !m_texts.at(index).isReadOnly();
}

// ---------------------------------------------------------------- names and texts

QByteArray Notebook::nextNewTabName() const
{
    const QList<QByteArray> &taken = names();
    // A number whose file already lies in the memo folder is passed over too:
    // it may hold the text of a tab whose name a crash kept out of the list,
    // or of a tab another machine made whose list has not come yet. So is
    // one that another version or a file still arriving belongs to: a new
    // note under that name would be taken for that note's.
    const QSet<QString> others
        = m_memoDir.isEmpty() ? QSet<QString>() : NoteFiles::namesOfOtherFiles(m_memoDir);
    for (int n = count();; ++n) {
        const QByteArray name = QByteArray::number(n);
        if (!taken.contains(name) && !m_unreadNames.contains(name) && !m_pendingNames.contains(name)
            && !others.contains(QString::fromLatin1(name))
            && !(!m_memoDir.isEmpty() && QFileInfo::exists(NoteFiles::textFilePath(m_memoDir, name))))
            return name;
    }
}

void Notebook::addNew()
{
    checkWritable();
    m_tabs.add(nextNewTabName());
    TabText &entry = m_texts.emplace_back();
    entry.dirty = true;
    entry.seen.state = NoteFiles::Seen::State::Missing; // New passes over names with files
    m_listDirty = true;
}

bool Notebook::rename(int index, const QByteArray &name)
{
    const QByteArray current = m_tabs.at(index);
    if (name != current) {
        checkWritable();
        // Its text goes to the file of the new name: read first.
        if (!m_texts.at(index).isRead())
            m_notices += readNote(index);
        if (m_texts.at(index).isReadOnly())
            throw Failure(m_texts.at(index).readOnlyReason);
        if (!NoteFiles::isUsableName(name)) {
            throw Failure(QCoreApplication::translate("Notebook",
                                                      "この名前はタブの名前に使えません。"
                                                      "「/」を含まない、短めの名前にしてください"));
        }
        for (int i = 0; i < count(); ++i) {
            if (i != index && names().at(i) == name) {
                throw Failure(QCoreApplication::translate(
                                  "Notebook", "「%1」という名前のタブはもうあります。別の名前にしてください")
                                  .arg(QString::fromUtf8(name)));
            }
        }
        // The file of that name could not be read, or is still on its way: a
        // tab under that name would write over it.
        if (m_unreadNames.contains(name) || m_pendingNames.contains(name)) {
            throw Failure(
                QCoreApplication::translate("Notebook",
                                            "「%1」のファイルは読めなかったため、この名前は使えません。"
                                            "別の名前にしてください")
                    .arg(QString::fromUtf8(name)));
        }
        // A file of that name that is no tab (the file of a deleted tab, or
        // one put there by hand) would be written over.
        const QString path = NoteFiles::textFilePath(m_memoDir, name);
        if (!m_memoDir.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
            throw Failure(
                QCoreApplication::translate("Notebook", "ファイル %1 がもうあります。別の名前にしてください")
                    .arg(path));
        }
        // The file under the new name holds the same note: a private note stays private.
        if (!m_memoDir.isEmpty()) {
            if (const std::optional<unsigned> mode = FileBatch::modeOfNative(nativeNotePathOf(index)))
                m_texts[index].newFileMode = mode;
        }
    }
    m_tabs.replace(index, name);
    if (name == current)
        return false;
    // The text is now kept under the new name, in a file of that name; a file
    // that could not be read stays untouched under the old one.
    TabText &entry = m_texts[index];
    entry.state = NoteState::Loaded;
    entry.fileName.clear();
    entry.dirty = true;
    entry.seen = NoteFiles::Seen();
    entry.seen.state = NoteFiles::Seen::State::Missing; // a name with a file was refused
    m_removedNames.insert(current);
    m_listDirty = true;
    return true;
}

void Notebook::remove(int index)
{
    checkWritable();
    const QByteArray name = names().value(index);
    m_tabs.remove(index); // checks the index first: a bad one changes nothing
    m_texts.removeAt(index);
    m_removedNames.insert(name);
    m_listDirty = true;
}

void Notebook::move(int from, int to)
{
    if (from == to)
        return;
    checkWritable();
    m_tabs.move(from, to);
    m_texts.move(from, to);
    m_listDirty = true;
}

void Notebook::storeText(int index, const QByteArray &text)
{
    // A note is read before its text is replaced: never taken for empty.
    if (!m_texts.at(index).isRead())
        m_notices += readNote(index);
    TabText &entry = m_texts[index];
    if (entry.text == text || entry.isReadOnly() || isReadOnly())
        return;
    if (entry.state == NoteState::KeptUntilEdited) {
        // The user has made this text their own: its file may now be written.
        entry.state = NoteState::Loaded;
        m_unreadNames.remove(names().at(index));
    }
    entry.text = text;
    entry.dirty = true;
}

// ---------------------------------------------------------------- files

void Notebook::load(const QString &tabsFileName, const QString &memoDir, Reading reading)
{
    m_memoDir = memoDir;
    m_nativeMemoDir = QFile::encodeName(memoDir);
    m_list.bind(tabsFileName);
    // A crash in the middle of a write leaves its temporary behind.
    FileBatch::removeStaleTemporaries(QFileInfo(tabsFileName).absolutePath());
    // One listing of the memo folder serves the whole load: the temporaries,
    // the other versions of notes to tell of and the lookups of the notes
    // (a stat of each of thousands of notes is what a start would feel).
    const std::optional<FileStamp> memoStamp = FileStamp::ofNative(m_nativeMemoDir);
    const NoteFiles::Listing listing = NoteFiles::Listing::of(m_nativeMemoDir);
    const bool removedTemporaries = FileBatch::removeStaleTemporaries(m_nativeMemoDir, listing.names()) > 0;
    // The folder just changed when a temporary went: listed again at the next look.
    const std::optional<FileStamp> listedStamp = removedTemporaries ? std::nullopt : memoStamp;
    QStringList errors;
    const FolderProblem problem = folderProblem(tabsFileName, memoDir);
    if (!problem.why.isEmpty()) {
        makeReadOnly(problem.why);
        if (!problem.readable)
            throw Failure(problem.why + QLatin1Char('\n') + readOnlyNotice());
        errors.append(problem.why);
    }
    if (!QFileInfo::exists(tabsFileName)) {
        if (isReadOnly())
            throw Failure(errors.join(QLatin1Char('\n')) + QLatin1Char('\n') + readOnlyNotice());
        m_list.rememberMissing();
        announceOtherVersions(listing, listedStamp);
        return;
    }
    ListFile::Read list;
    try {
        list = m_list.read();
    } catch (const Failure &failure) {
        m_listFileUnreadable = true;
        makeReadOnly(failure.message());
        errors.append(failure.message());
        throw Failure(errors.join(QLatin1Char('\n')) + QLatin1Char('\n') + readOnlyNotice());
    }
    if (!list.error.isEmpty()) {
        m_listFileUnreadable = true;
        errors.append(list.error);
        makeReadOnly(list.readOnlyReason);
    }

    // The tabs go into the list together at the end: one change of the list
    // instead of one per tab, which a notebook of a thousand notes would feel.
    QList<QByteArray> loaded;
    QList<TabText> texts;
    texts.reserve(list.lines.size());
    // The notes found but not read: their sizes are looked at together.
    QList<std::pair<int, QByteArray>> unread;
    QSet<QByteArray> seen;
    for (const QByteArray &name : list.lines) {
        // A name that cannot be a file name, or one already loaded, is passed
        // over like a missing file.
        if (!NoteFiles::isListedName(name) || seen.contains(name))
            continue;
        TabText entry;
        NoteRead read;
        if (reading == Reading::FirstNote && !loaded.isEmpty()) {
            // Now only whether its file is there; how large it is is looked
            // at below, for all of them at once.
            QByteArray fileName;
            read.found = NoteFiles::find(m_nativeMemoDir, listing, name, &fileName);
            entry.fileName = fileName;
            entry.state = NoteState::NotRead;
            if (read.found)
                unread.append({int(texts.size()), name});
        } else {
            read = readNewNote(name, entry, &listing);
        }
        if (!read.found) {
            // No tab, but the name stays in the list: its note may still be
            // on its way from another machine, and becomes a tab when it comes.
            seen.insert(name);
            m_pendingNames.append(name);
            continue;
        }
        if (!NoteFiles::isUsableFileName(name, entry.fileName))
            continue;
        seen.insert(name);
        loaded.append(name);
        errors += readMessages(read);
        texts.append(std::move(entry));
    }
    readLargeNotes(unread, texts, &errors);
    // Taken over whole: thousands of entries are neither moved nor copied again.
    if (m_texts.isEmpty())
        m_texts = std::move(texts);
    else
        m_texts.append(std::move(texts));
    m_tabs.append(loaded);
    m_listOrder = list.lines;
    if (!isReadOnly())
        announceOtherVersions(listing, listedStamp);
    if (isReadOnly())
        errors.append(readOnlyNotice());
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

void Notebook::readLargeNotes(const QList<std::pair<int, QByteArray>> &unread, QList<TabText> &texts,
                              QStringList *errors)
{
    QList<QByteArray> paths;
    paths.reserve(unread.size());
    for (const auto &[index, name] : unread) {
        const QByteArray &fileName = texts.at(index).fileName;
        paths.append(NoteFiles::nativePath(m_nativeMemoDir, fileName.isEmpty() ? name : fileName));
    }
    const std::vector<qint64> sizes = sizesOf(paths);
    for (qsizetype n = 0; n < unread.size(); ++n) {
        if (sizes.at(size_t(n)) < EagerReadBytes)
            continue;
        const auto &[index, name] = unread.at(n);
        TabText entry;
        const NoteRead read = readFoundNote(name, texts.at(index).fileName, entry);
        texts[index] = std::move(entry);
        *errors += readMessages(read);
    }
}

QStringList Notebook::readMessages(const NoteRead &read)
{
    if (read.outOfMemory) {
        // Without this note the notebook is not whole: saving it would
        // drop the note from the list.
        const QString why = QCoreApplication::translate(
                                "Notebook", "メモリが不足しているため、ファイル %1 を読み込めませんでした")
                                .arg(read.shownPath);
        makeReadOnly(why);
        return {why};
    }
    if (!read.message.isEmpty())
        return {read.message};
    return {};
}

QStringList Notebook::readNote(int index)
{
    if (index < 0 || index >= count() || m_texts.at(index).isRead())
        return {};
    // Its file was there at the start: one gone since cannot be read, and
    // the tab keeps its name without writing over anything.
    TabText entry;
    const NoteRead read = readFoundNote(names().at(index), m_texts.at(index).fileName, entry);
    m_texts[index] = std::move(entry);
    QStringList messages = readMessages(read);
    if (isReadOnly() && read.outOfMemory)
        messages.append(readOnlyNotice());
    return messages;
}

QStringList Notebook::readNotes(QDeadlineTimer deadline)
{
    QStringList messages;
    for (int i = 0; i < count(); ++i) {
        if (m_texts.at(i).isRead())
            continue;
        messages += readNote(i);
        if (deadline.hasExpired())
            break;
    }
    return messages;
}

int Notebook::notReadCount() const
{
    return int(std::count_if(m_texts.cbegin(), m_texts.cend(),
                             [](const TabText &entry) { return !entry.isRead(); }));
}

Notebook::NoteRead Notebook::readNewNote(const QByteArray &name, TabText &entry,
                                         const NoteFiles::Listing *listing)
{
    QByteArray fileName;
    const bool found = listing ? NoteFiles::find(m_nativeMemoDir, *listing, name, &fileName)
                               : NoteFiles::find(m_nativeMemoDir, name, &fileName);
    if (!found)
        return {};
    return readFoundNote(name, fileName, entry);
}

Notebook::NoteRead Notebook::readFoundNote(const QByteArray &name, const QByteArray &fileName, TabText &entry)
{
    NoteRead read;
    read.found = true;
    const QByteArray native = NoteFiles::nativePath(m_nativeMemoDir, fileName.isEmpty() ? name : fileName);
    read.shownPath = NoteFiles::shownPath(m_memoDir, name, fileName);
    entry.fileName = fileName;
    const std::optional<FileStamp> stamp = FileStamp::ofNative(native);
    // A file that cannot be read keeps its tab, and its name stays its own.
    auto keepUnread = [&] {
        entry = TabText();
        entry.fileName = fileName;
        entry.state = NoteState::KeptUntilEdited;
        m_unreadNames.insert(name);
    };
    try {
        read.message
            = takeNoteFile(entry, name, read.shownPath, NoteFiles::read(native, m_noteLimits), stamp);
    } catch (const TextTooLarge &tooLarge) {
        read.message = setAsideTooLarge(entry, name, tooLarge);
    } catch (const Failure &failure) {
        keepUnread();
        read.message = failure.message();
    } catch (const std::bad_alloc &) {
        keepUnread();
        read.outOfMemory = true;
    }
    return read;
}

// A note the edit area cannot take: its tab stays, read-only and without
// text, and its file and name are kept. Returns the message for the user.
QString Notebook::setAsideTooLarge(TabText &entry, const QByteArray &name, const TextTooLarge &tooLarge)
{
    constexpr qint64 MiB = 1024 * 1024;
    const qint64 limit = tooLarge.value();
    QString shown = QCoreApplication::translate("Notebook", "%1 バイト").arg(limit);
    if (tooLarge.limit() == TextTooLarge::Limit::Lines)
        shown = QCoreApplication::translate("Notebook", "%1 行").arg(limit);
    else if (limit % MiB == 0)
        shown = QStringLiteral("%1 MiB").arg(limit / MiB);
    // Its file stays where it is, under the name it has.
    QByteArray fileName = std::move(entry.fileName);
    entry = TabText();
    entry.fileName = std::move(fileName);
    entry.state = NoteState::SetAside;
    const QString kept
        = QCoreApplication::translate("Notebook", "。このタブは読み取り専用で、ファイルはそのまま残します");
    if (tooLarge.limit() == TextTooLarge::Limit::LongLines) {
        entry.readOnlyReason
            = QCoreApplication::translate(
                  "Notebook", "ファイル %1 は行が長すぎて編集欄では扱えないため、開きませんでした")
                  .arg(tooLarge.path())
            + kept;
    } else {
        entry.readOnlyReason
            = QCoreApplication::translate(
                  "Notebook", "ファイル %1 は大きすぎて編集欄では扱えないため、開きませんでした（上限は %2）")
                  .arg(tooLarge.path(), shown)
            + kept;
    }
    m_unreadNames.insert(name);
    return entry.readOnlyReason;
}

QString Notebook::takeNoteFile(TabText &entry, const QByteArray &name, const QString &shownPath,
                               NoteFiles::Contents file, const std::optional<FileStamp> &stamp)
{
    entry.text = std::move(file.text);
    entry.dirty = false;
    if (file.encoding == Encoding::Unknown) {
        // Shown as far as it can be, never written: the bytes stay.
        entry.state = NoteState::ReadOnly;
        entry.readOnlyReason
            = TextEncoding::unreadableMessage(shownPath, file.bytes.isNull() ? entry.text : file.bytes);
        m_unreadNames.insert(name);
        return entry.readOnlyReason;
    }
    entry.encoding = file.encoding;
    if (stamp)
        entry.seen = NoteFiles::Seen::present(*stamp, entry.text, file.encoding, file.exact);
    if (!file.complete) {
        entry.state = NoteState::KeptUntilEdited;
        m_unreadNames.insert(name);
        return nulCutMessage(shownPath);
    }
    return {};
}

QByteArray Notebook::nativeNotePathOf(int index) const
{
    const QByteArray &fileName = m_texts.at(index).fileName;
    return NoteFiles::nativePath(m_nativeMemoDir, fileName.isEmpty() ? names().at(index) : fileName);
}

QString Notebook::shownNotePathOf(int index) const
{
    return NoteFiles::shownPath(m_memoDir, names().at(index), m_texts.at(index).fileName);
}

Notebook::OutsideChanges Notebook::save()
{
    // Nothing could change (an unreadable list makes the notebook read-only
    // too): the user was told at the start.
    OutsideChanges takenIn;
    if (isReadOnly() || !m_list.seen())
        return takenIn;
    QStringList errors = write(false, &takenIn);
    // A file another program is still writing is waited for a little (until
    // its stamp settles), then the note is written with that version kept
    // beside.
    // A file left alone for a while by its writer counts as settled here,
    // whatever its times say.
    QDeadlineTimer deadline(WaitForWritersMs);
    while (!takenIn.waiting.isEmpty() && !deadline.hasExpired()) {
        QHash<QByteArray, FileStamp> before;
        for (int index : std::as_const(takenIn.waiting)) {
            const QByteArray native = nativeNotePathOf(index);
            if (const std::optional<FileStamp> stamp = FileStamp::ofNative(native))
                before.insert(native, *stamp);
        }
        QThread::msleep(WatchMs);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (FileStamp::ofNative(it.key()) == *it)
                m_watchedStamps.insert(it.key(), *it);
        }
        takenIn.waiting.clear();
        errors = write(true, &takenIn);
    }
    m_watchedStamps.clear();
    // Still being written: the note is kept beside it instead of over it.
    for (int index : std::as_const(takenIn.waiting)) {
        FileStamp now;
        now.modifiedNs = Clock::currentNs();
        try {
            const QString copy
                = NoteFiles::keepOtherVersion(m_memoDir, names().at(index), nativeNotePathOf(index),
                                              fileBytes(index), now, NoteFiles::ownVersionLabel());
            m_notices.append(
                QCoreApplication::translate("Notebook",
                                            "ファイル %1 はほかのプログラムが書き込み中だったため、"
                                            "このタブの内容は %2 に保存しました")
                    .arg(shownNotePathOf(index), copy));
        } catch (const Failure &failure) {
            errors.append(failure.message());
        }
    }
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
    return takenIn;
}

Notebook::SaveResult Notebook::saveChanges()
{
    SaveResult result;
    if (isReadOnly() || !m_list.seen())
        return result;
    result.errors = write(true, &result.takenIn);
    return result;
}

Notebook::PendingWrites Notebook::prepareChanges()
{
    PendingWrites writes;
    if (isReadOnly() || !m_list.seen())
        return writes;
    prepareWrites(true, &writes);
    return writes;
}

Notebook::SaveResult Notebook::finishChanges(PendingWrites writes)
{
    SaveResult result;
    if (isReadOnly() || !m_list.seen())
        return result;
    result.errors = finishWrites(writes);
    result.takenIn = std::move(writes.takenIn);
    return result;
}

QStringList Notebook::write(bool changedOnly, OutsideChanges *takenIn)
{
    PendingWrites writes;
    writes.takenIn = std::move(*takenIn);
    prepareWrites(changedOnly, &writes);
    runWrites(writes);
    QStringList errors = finishWrites(writes);
    *takenIn = std::move(writes.takenIn);
    return errors;
}

void Notebook::prepareWrites(bool changedOnly, PendingWrites *writes)
{
    writes->changedOnly = changedOnly;
    // The whole notebook folder may have been removed meanwhile (by hand, or
    // by a sync tool that makes it again later): its path is made again, so
    // that the notes held here are not lost with it.
    if (!QFileInfo(m_memoDir).isDir())
        QDir().mkpath(m_memoDir);
    if (const QString listFolder = QFileInfo(m_list.path()).absolutePath(); !QFileInfo(listFolder).isDir())
        QDir().mkpath(listFolder);
    // Names another program added to the list join before it is written.
    if (!changedOnly || m_listDirty) {
        mergeListFile(&writes->takenIn);
        writes->listMerged = true;
    }

    // Every text file goes before the list file, and a failing file does not
    // stop the others. The text files are written as one batch, so that their
    // flushes to the disk overlap.
    for (int i = 0; i < count(); ++i) {
        const TabText &entry = m_texts.at(i);
        if (entry.state == NoteState::Loaded && (!changedOnly || entry.dirty))
            prepareNote(i, true, writes);
    }
}

void Notebook::prepareNote(int index, bool mayDefer, PendingWrites *writes)
{
    const QString path = shownNotePathOf(index);
    try {
        if (!NoteFiles::isUsableFileName(names().at(index), m_texts.at(index).fileName))
            throw Failure(FileMessages::cannotCreate(path));
        // A note whose file already holds it is not written again: at exit
        // most notes are unchanged, and rewriting a thousand files (each
        // flushed to the disk) would hold up the log-out for nothing. A file
        // another program changed is taken in or kept beside first (see
        // prepareWrite).
        NoteWrite note;
        note.tab = index;
        note.name = names().at(index);
        note.path = path;
        note.native = nativeNotePathOf(index);
        if (prepareWrite(index, writes->changedOnly, mayDefer, &writes->takenIn, &note)) {
            const TabText &entry = m_texts.at(index);
            note.text = entry.text;
            if (!note.encoded)
                note.encoding = entry.encoding;
            note.newFileMode = entry.newFileMode;
            writes->notes.append(std::move(note));
        }
    } catch (const Failure &failure) {
        writes->failures.append({names().at(index), describeFailure(failure.message(), path)});
    }
}

void Notebook::runWrites(PendingWrites &writes)
{
    using Outcome = NoteWrite::Outcome;
    try {
        QHash<int, int> inBatch; // note by number in the batch
        FileBatch batch;
        for (int n = 0; n < writes.notes.size(); ++n) {
            NoteWrite &note = writes.notes[n];
            try {
                if (!note.encoded) {
                    // The note's bytes in its encoding.
                    const QByteArray text = LineList::normalized(note.text);
                    if (note.encoding == Encoding::Utf8) {
                        note.bytes = text;
                    } else {
                        TextEncoding::Encoded encoded = TextEncoding::encodeUtf8(text, note.encoding);
                        note.switchedToUtf8 = encoded.switchedToUtf8;
                        note.encoding = encoded.encoding;
                        note.bytes = std::move(encoded.bytes);
                    }
                    note.encoded = true;
                }
                if (note.checkOwnBytes) {
                    // A link another user planted is refused before anything
                    // is read through it (the write checks it again).
                    FileBatch::nativeFinalTarget(note.native, note.path);
                    if (LineList::nativeFileHolds(note.native, note.bytes)) {
                        note.outcome = Outcome::HoldsNote;
                        continue;
                    }
                    if (!LineList::nativeFileHolds(note.native, note.seen.savedBytes())) {
                        note.outcome = Outcome::Undecided;
                        continue;
                    }
                    if (!note.editedHere) {
                        note.outcome = Outcome::AsSeen;
                        continue;
                    }
                }
                // After keeping the other version, the file is expected as it was then.
                inBatch.insert(batch.addNative(note.native, note.bytes, note.path, note.newFileMode,
                                               FileBatch::Expected {note.looked}),
                               n);
            } catch (const Failure &failure) {
                note.outcome = Outcome::Failed;
                note.message = describeFailure(failure.message(), note.path);
            }
        }
        const QMap<int, QString> unwritten = batch.commit();
        for (auto it = inBatch.cbegin(); it != inBatch.cend(); ++it) {
            NoteWrite &note = writes.notes[*it];
            const auto failure = unwritten.constFind(it.key());
            if (failure == unwritten.cend()) {
                note.outcome = Outcome::Written;
                continue;
            }
            note.message = describeFailure(*failure, note.path);
            note.outcome
                = batch.changedMeanwhile().contains(it.key()) ? Outcome::ChangedMeanwhile : Outcome::Failed;
        }
    } catch (const std::bad_alloc &) {
        // Told where the notebook is: nothing of it is changed here.
        writes.outOfMemory = true;
    }
}

void Notebook::applyWrites(PendingWrites &writes, QMap<int, QString> *failures, QStringList *lost,
                           QList<int> *again)
{
    using Outcome = NoteWrite::Outcome;
    // The tab of a name now: moved, deleted or renamed since the preparation.
    auto tabOf = [this](int tab, const QByteArray &name) {
        if (tab >= count() || names().at(tab) != name)
            tab = int(names().indexOf(name));
        return tab >= 0 && m_texts.at(tab).state == NoteState::Loaded ? tab : -1;
    };
    for (const auto &[name, message] : std::as_const(writes.failures)) {
        if (const int tab = tabOf(0, name); tab >= 0)
            failures->insert(tab, message);
        else
            lost->append(message);
    }
    for (NoteWrite &note : writes.notes) {
        const int tab = tabOf(note.tab, note.name);
        if (tab < 0)
            continue;
        TabText &entry = m_texts[tab];
        if (note.encoded && note.encoding != entry.encoding) {
            entry.encoding = note.encoding;
            // Told once: the note is UTF-8 from now on, whether this write
            // succeeded or not.
            if (note.switchedToUtf8)
                m_notices.append(TextEncoding::switchedMessage(QString::fromUtf8(note.name)));
        }
        switch (note.outcome) {
        case Outcome::Pending:
            break;
        case Outcome::Written:
        case Outcome::HoldsNote:
            rememberWritten(tab, note.native, note.text);
            break;
        case Outcome::AsSeen:
            // Typed back to what the file holds: it keeps its bytes.
            if (entry.text == note.text)
                entry.dirty = false;
            entry.seen = NoteFiles::Seen::present(*note.looked, entry.seen.text, entry.seen.encoding, true,
                                                  entry.seen.ownWrite);
            break;
        case Outcome::ChangedMeanwhile:
            // Left as it is, and looked at again: its version is then kept
            // beside or taken in like any other change.
            failures->insert(tab, note.message);
            again->append(tab);
            break;
        case Outcome::Undecided:
            again->append(tab);
            break;
        case Outcome::Failed:
            failures->insert(tab, note.message);
            break;
        }
    }
    if (writes.outOfMemory)
        throw std::bad_alloc();
}

QStringList Notebook::finishWrites(PendingWrites &writes)
{
    QMap<int, QString> failures; // by tab
    QStringList lost; // of tabs gone since
    QList<int> again;
    applyWrites(writes, &failures, &lost, &again);
    // A file another program wrote between the look and the rename, or one
    // not as last written here, is decided again here, reading it. A few
    // rounds at most.
    constexpr int MaxRounds = 3;
    for (int round = 2; round <= MaxRounds && !again.isEmpty(); ++round) {
        std::sort(again.begin(), again.end());
        PendingWrites next;
        next.changedOnly = writes.changedOnly;
        next.takenIn = std::move(writes.takenIn);
        for (int i : std::as_const(again)) {
            failures.remove(i);
            prepareNote(i, false, &next);
        }
        again.clear();
        runWrites(next);
        applyWrites(next, &failures, &lost, &again);
        writes.takenIn = std::move(next.takenIn);
    }
    QStringList errors = failures.values() + lost;
    if (!writes.changedOnly || m_listDirty) {
        // Changed while the notes were written: merged now.
        if (!writes.listMerged)
            mergeListFile(&writes.takenIn);
        try {
            // A list that already holds these lines is left as it is: a new
            // inode for nothing makes a sync tool see a change (and a conflict
            // when two machines do it at once).
            const QList<QByteArray> lines = listLines();
            if (!m_list.holds(lines)) {
                QString notice;
                m_list.write(lines, &notice);
                if (!notice.isEmpty())
                    m_notices.append(notice);
            }
            m_listOrder = lines;
            m_listDirty = false;
            // The conflict copies merged into it are in the list now.
            for (const QString &copy : std::exchange(m_mergedListCopies, {}))
                QFile::remove(copy);
        } catch (const Failure &failure) {
            errors.append(describeFailure(failure.message(), m_list.path()));
        }
    }
    return errors;
}

QByteArray Notebook::fileBytes(int index)
{
    TabText &entry = m_texts[index];
    const QByteArray text = LineList::normalized(entry.text);
    if (entry.encoding == Encoding::Utf8)
        return text;
    TextEncoding::Encoded encoded = TextEncoding::encodeUtf8(text, entry.encoding);
    // Told once: the note is UTF-8 from now on, whether this write succeeds or not.
    if (encoded.switchedToUtf8)
        m_notices.append(TextEncoding::switchedMessage(QString::fromUtf8(names().at(index))));
    entry.encoding = encoded.encoding;
    return std::move(encoded.bytes);
}
