// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// What the notebook does about its files being written by other programs
// while it runs: another editor, a sync tool, a script.
//
// Every tab remembers what its file held when it was last read or written
// (NoteFiles::Seen), and the list file what it held. A file "changed
// elsewhere" is one whose text is no longer that, so a note is never taken for
// changed just because its text differs from the file's. What to do with a
// file is decided by decideFileAction from what is known; this file gathers
// that and carries the decision out.

#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/LineList.h"
#include "core/ListMerge.h"
#include "core/Notebook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Whether the tab's text differs from what its file held when last read or
// written: a text typed back to what it was counts as not edited.
bool editedHere(const TabText &entry)
{
    if (!entry.dirty)
        return false;
    return entry.seen.state != NoteFiles::Seen::State::Present
        || !LineList::sameWhenSaved(entry.text, entry.seen.text);
}

QString memoryMessage(const QString &path)
{
    return QCoreApplication::translate(
               "Notebook",
               "メモリが不足しているため、ほかのプログラムが書き換えたファイル %1 を読めませんでした")
        .arg(path);
}

} // namespace

void Notebook::rememberWritten(int index, const QByteArray &nativePath, const QByteArray &written)
{
    TabText &entry = m_texts[index];
    // Edited again while it was written: still to be written.
    const bool same = entry.text.constData() == written.constData() && entry.text.size() == written.size();
    entry.dirty = !same && entry.text != written;
    const std::optional<FileStamp> stamp = FileStamp::ofNative(nativePath);
    // The note's own text, not its saved form: the two share their bytes.
    entry.seen
        = stamp ? NoteFiles::Seen::present(*stamp, written, entry.encoding, true, true) : NoteFiles::Seen();
    if (stamp && !entry.seen.settled && entry.seen.bytesKnown() && !m_ownWrites.contains(names().at(index)))
        m_ownWrites.append(names().at(index));
}

QList<Notebook::OwnWrite> Notebook::takeOwnWrites()
{
    QList<OwnWrite> writes;
    for (const QByteArray &name : std::exchange(m_ownWrites, {})) {
        const int index = int(names().indexOf(name));
        if (index < 0)
            continue;
        NoteFiles::Seen &seen = m_texts[index].seen;
        if (seen.state != NoteFiles::Seen::State::Present || !seen.ownWrite || seen.settled
            || !seen.bytesKnown())
            continue;
        seen.checkPending = true;
        writes.append({nativeNotePathOf(index), seen, seen.stamp.msUntilSettled()});
    }
    return writes;
}

bool Notebook::ownWriteChecked(const QByteArray &nativePath, const FileStamp &stamp, bool held)
{
    for (int i = 0; i < count(); ++i) {
        NoteFiles::Seen &seen = m_texts[i].seen;
        if (!seen.checkPending || !(seen.stamp == stamp) || nativeNotePathOf(i) != nativePath)
            continue;
        seen.checkPending = false;
        // Settled by this clock too: from now on an equal stamp tells that
        // nothing wrote the file since.
        if (held && stamp.settled())
            seen.settled = true;
        return !held;
    }
    return false; // written again, renamed or deleted since: nothing to tell
}

void Notebook::reloadNote(int index, NoteFiles::Contents file, const FileStamp &stamp)
{
    const QString message
        = takeNoteFile(m_texts[index], names().at(index), shownNotePathOf(index), std::move(file), stamp);
    if (!message.isEmpty())
        m_notices.append(message);
}

void Notebook::setAsideChanged(int index, const TextTooLarge &tooLarge)
{
    m_notices.append(setAsideTooLarge(m_texts[index], names().at(index), tooLarge));
}

FileFacts Notebook::factsOf(int index, const std::optional<FileStamp> &stamp, bool writing,
                            bool changesOnly) const
{
    const TabText &entry = m_texts.at(index);
    FileFacts facts;
    facts.writing = writing;
    facts.changesOnly = changesOnly;
    facts.state = entry.state;
    facts.dirty = entry.dirty;
    facts.seenPresent = entry.seen.state == NoteFiles::Seen::State::Present;
    facts.seenExact = entry.seen.exact;
    facts.missing = !stamp;
    facts.stampUnchanged = stamp && entry.seen.unchangedBy(*stamp);
    // A look passes over a file as seen, or gone, whatever the tab holds:
    // the comparison of a long note's text is spared then.
    const bool lookPasses = !writing && (!facts.seenPresent || facts.missing || facts.stampUnchanged);
    facts.editedHere = !lookPasses && editedHere(entry);
    facts.stampSettled = stamp
        && (stamp->settled() || m_watchedStamps.value(nativeNotePathOf(index), FileStamp()) == *stamp);
    facts.olderThanOwnWrite = stamp && entry.seen.olderThanOwnWrite(*stamp);
    return facts;
}

bool Notebook::prepareWrite(int index, bool changesOnly, bool mayDefer, OutsideChanges *takenIn,
                            NoteWrite *note)
{
    const QByteArray &nativePath = note->native;
    const std::optional<FileStamp> stamp = FileStamp::ofNative(nativePath);
    note->looked = stamp;
    FileFacts facts = factsOf(index, stamp, true, changesOnly);
    FileAction action = decideFileAction(facts);
    std::optional<NoteFiles::Contents> onDisk;
    std::optional<TextTooLarge> tooLarge;
    // A settled stamp equal to the one seen: the file is as seen, unread.
    bool seenExactly = facts.stampUnchanged && m_texts.at(index).seen.exact;
    if (action == FileAction::ReadFile) {
        const NoteFiles::Seen &seen = m_texts.at(index).seen;
        if (mayDefer && seen.bytesKnown()) {
            // Its bytes as last read or written are known (our own recent
            // write, most often, whose stamp is not settled yet): whether the
            // file still holds them is told where the note is written (see
            // runWrites), and decided again here, reading it, when not.
            note->checkOwnBytes = true;
            note->editedHere = facts.editedHere;
            note->seen = seen;
            return true;
        }
        // A link another user planted is refused before anything is read or
        // kept beside through it (the write itself checks it again).
        FileBatch::nativeFinalTarget(nativePath, shownNotePathOf(index));
        note->bytes = fileBytes(index);
        note->encoding = m_texts.at(index).encoding;
        note->encoded = true;
        const QByteArray &bytes = note->bytes;
        if (LineList::nativeFileHolds(nativePath, bytes)) {
            facts.content = FileContent::HoldsNote;
        } else if (seen.heldBy(nativePath)) {
            // As last read or written here (our own recent write, whose
            // stamp is not settled yet): nothing to decode.
            facts.content = FileContent::AsSeen;
            seenExactly = true;
        } else {
            try {
                // Read as load reads it, its bytes kept for the copy beside.
                onDisk = NoteFiles::read(nativePath, m_noteLimits, true);
                const bool changed = seen.state == NoteFiles::Seen::State::Missing
                    || (seen.state == NoteFiles::Seen::State::Present && seen.differsFrom(*onDisk));
                facts.content = changed ? FileContent::ChangedElsewhere : FileContent::AsSeen;
            } catch (const TextTooLarge &large) {
                tooLarge = large;
                facts.content = FileContent::TooLarge;
            } catch (const std::bad_alloc &) {
                facts.content = FileContent::OutOfMemory;
            } catch (const Failure &) {
                facts.content = FileContent::NotReadable;
            }
        }
        action = decideFileAction(facts);
    }
    switch (action) {
    case FileAction::Skip:
    case FileAction::ReadFile: // not given once content is known
        return false;
    case FileAction::Refresh: {
        // The file holds the note's text in its own form: it stays so.
        TabText &entry = m_texts[index];
        entry.dirty = false;
        entry.seen = NoteFiles::Seen::present(*stamp, entry.seen.text, entry.seen.encoding,
                                              seenExactly || (onDisk && onDisk->exact), entry.seen.ownWrite);
        return false;
    }
    case FileAction::Wait:
        // Another program is still writing it: the note stays marked and is
        // written once the file is settled, its version kept beside then.
        takenIn->waiting.append(index);
        return false;
    case FileAction::KeepOursThenTakeIn:
        keepOwnVersion(index, note->bytes);
        reloadNote(index, std::move(*onDisk), *stamp);
        takenIn->reloaded.append(index);
        return false;
    case FileAction::Write:
        return true;
    case FileAction::Settle:
        rememberWritten(index, nativePath, m_texts.at(index).text);
        return false;
    case FileAction::TakeIn:
        reloadNote(index, std::move(*onDisk), *stamp);
        takenIn->reloaded.append(index);
        return false;
    case FileAction::SetAside:
        setAsideChanged(index, *tooLarge);
        takenIn->reloaded.append(index);
        return false;
    case FileAction::KeepOtherThenWrite:
        // The other version as it lies on the disk, not as it reads here (a
        // file past the limits is copied piece by piece).
        keepOtherVersion(index, onDisk ? onDisk->bytes : QByteArray(), *stamp);
        return true;
    case FileAction::Fail:
        throw Failure(memoryMessage(shownNotePathOf(index))); // not written: it stays marked
    }
    return false;
}

void Notebook::keepOtherVersion(int index, const QByteArray &bytes, const FileStamp &stamp)
{
    const QString shownPath = shownNotePathOf(index);
    try {
        const QString copy = NoteFiles::keepOtherVersion(m_memoDir, names().at(index),
                                                         nativeNotePathOf(index), bytes, stamp);
        // Told here now; the look at the memo folder need not tell it again.
        m_announcedVersions.insert(QDir(m_memoDir).filePath(QFileInfo(copy).fileName()));
        m_notices.append(QCoreApplication::translate("Notebook",
                                                     "ファイル %1 はほかのプログラムでも変更されていました。"
                                                     "このタブの内容を %1 に保存し、ほかで変更された内容は"
                                                     " %2 に残しました")
                             .arg(shownPath, copy));
    } catch (const Failure &failure) {
        throw Failure(
            QCoreApplication::translate("Notebook",
                                        "ファイル %1 はほかのプログラムでも変更されていましたが、その内容を"
                                        "残せなかったため、このタブの内容は保存していません（%2）")
                .arg(shownPath, failure.message()));
    }
}

void Notebook::keepOwnVersion(int index, const QByteArray &bytes)
{
    const QString shownPath = shownNotePathOf(index);
    const TabText &entry = m_texts.at(index);
    try {
        const QString copy
            = NoteFiles::keepOtherVersion(m_memoDir, names().at(index), nativeNotePathOf(index), bytes,
                                          entry.seen.stamp, NoteFiles::ownVersionLabel());
        m_notices.append(
            QCoreApplication::translate("Notebook",
                                        "ファイル %1 はほかのプログラムによって、ここで保存したものより"
                                        "古い内容に戻されていました。このタブはファイルの内容を読み込み、"
                                        "それまでの内容は %2 に残しました")
                .arg(shownPath, copy));
    } catch (const Failure &failure) {
        throw Failure(
            QCoreApplication::translate("Notebook",
                                        "ファイル %1 はほかのプログラムによって古い内容に戻されていましたが、"
                                        "このタブの内容を残せなかったため、読み込んでいません（%2）")
                .arg(shownPath, failure.message()));
    }
}

void Notebook::mergeListFile(OutsideChanges *changes)
{
    if (!m_list.seen() || isReadOnly())
        return;
    // Names that cannot be file names are passed over, as load does.
    auto usable = [](const std::optional<QList<QByteArray>> &lines) -> std::optional<QList<QByteArray>> {
        if (!lines)
            return std::nullopt;
        QList<QByteArray> out;
        for (const QByteArray &name : *lines) {
            if (NoteFiles::isListedName(name))
                out.append(name);
        }
        return out;
    };
    // Taken before changedLines() remembers the new lines as seen.
    const QList<QByteArray> seen = m_list.seenLines();
    const std::optional<QList<QByteArray>> theirs = usable(m_list.changedLines());
    const QStringList copies = m_list.conflictCopies();
    // The usual look, a tab choice among many: the list as written, no copy
    // beside it and no name waiting for its file. The merge would make the
    // tabs themselves of it; what is spared is a pass over every name.
    if (!theirs && m_pendingNames.isEmpty()
        && std::all_of(copies.cbegin(), copies.cend(),
                       [this](const QString &copy) { return m_mergedListCopies.contains(copy); })) {
        m_listOrder = names();
        return;
    }
    const QList<QByteArray> base = *usable(seen);
    const QList<QByteArray> ours = listLines();
    QList<QByteArray> merged = ours;
    // A note edited here since it was last written stays, whatever the other
    // list says: our change wins and no text is lost.
    QSet<QByteArray> keep;
    for (int i = 0; i < count(); ++i) {
        if (editedHere(m_texts.at(i)))
            keep.insert(names().at(i));
    }
    if (theirs) {
        // A list that still names what this copy deleted or renamed and
        // wrote was written without seeing that write (a stale copy put
        // back): what it lacks is not known to be deleted there, so only
        // what it holds counts as known.
        QList<QByteArray> theirBase = base;
        const QSet<QByteArray> baseSet(base.cbegin(), base.cend());
        const bool stale = std::any_of(theirs->cbegin(), theirs->cend(), [&](const QByteArray &name) {
            return m_removedNames.contains(name) && !baseSet.contains(name);
        });
        if (stale)
            theirBase.removeIf([&](const QByteArray &name) { return !theirs->contains(name); });
        merged = ListMerge::merge(theirBase, merged, *theirs, keep, m_removedNames).names;
    }
    for (const QString &copy : copies) {
        if (m_mergedListCopies.contains(copy))
            continue;
        const std::optional<QList<QByteArray>> lines = usable(ListFile::readLinesOf(copy));
        if (!lines)
            continue;
        // A conflict copy and the list were written side by side from a list
        // this copy may never have seen: only what both they and the base hold
        // counts as known, so that a name missing from one of them is never
        // taken for deleted (unsure: it stays).
        const QList<QByteArray> now = theirs ? *theirs : base;
        QSet<QByteArray> known(base.cbegin(), base.cend());
        known.intersect(QSet<QByteArray>(now.cbegin(), now.cend()));
        known.intersect(QSet<QByteArray>(lines->cbegin(), lines->cend()));
        QList<QByteArray> copyBase;
        for (const QByteArray &name : base) {
            if (known.contains(name))
                copyBase.append(name);
        }
        merged = ListMerge::merge(copyBase, merged, *lines, keep, m_removedNames).names;
        m_mergedListCopies.append(copy);
        m_listDirty = true;
    }
    applyMergedList(merged, changes);
    // What the merge made of the file is written back; a list the other side
    // wrote that needs nothing of ours is left as it is.
    if (theirs && merged != *theirs)
        m_listDirty = true;
}

void Notebook::applyMergedList(const QList<QByteArray> &merged, OutsideChanges *changes)
{
    const QSet<QByteArray> mergedSet(merged.cbegin(), merged.cend());
    for (int i = count() - 1; i >= 0; --i) {
        if (!mergedSet.contains(names().at(i))) {
            changes->removed.prepend(names().at(i));
            m_tabs.remove(i);
            m_texts.removeAt(i);
        }
    }
    QSet<QByteArray> taken(names().cbegin(), names().cend());
    QList<QByteArray> pending;
    for (const QByteArray &name : merged) {
        if (taken.contains(name))
            continue;
        if (m_unreadNames.contains(name)) {
            pending.append(name); // kept in the list as it was found
            continue;
        }
        TabText entry;
        const NoteRead read = readNewNote(name, entry);
        if (!read.found) {
            pending.append(name);
            continue;
        }
        if (!NoteFiles::isUsableFileName(name, entry.fileName))
            continue;
        taken.insert(name);
        const QString message = read.outOfMemory ? memoryMessage(read.shownPath) : read.message;
        if (!message.isEmpty())
            m_notices.append(message);
        m_texts.append(std::move(entry));
        m_tabs.add(name);
        changes->added.append(name);
    }
    m_pendingNames = pending;
    m_listOrder = merged;
    // The tabs take the merged order.
    int at = 0;
    for (const QByteArray &name : merged) {
        // The names before at are placed already; most are found right there.
        const int from = int(names().indexOf(name, at));
        if (from < 0)
            continue;
        if (from != at) {
            m_tabs.move(from, at);
            m_texts.move(from, at);
        }
        ++at;
    }
}

QList<QByteArray> Notebook::listLines() const
{
    if (m_pendingNames.isEmpty())
        return names();
    const QSet<QByteArray> pending(m_pendingNames.cbegin(), m_pendingNames.cend());
    const QSet<QByteArray> tabs(names().cbegin(), names().cend());
    QList<QByteArray> order;
    QList<QByteArray> tabsInOrder;
    for (const QByteArray &name : m_listOrder) {
        if (pending.contains(name) || tabs.contains(name))
            order.append(name);
        if (tabs.contains(name))
            tabsInOrder.append(name);
    }
    // The waiting names keep their places; tabs moved here since stand as
    // they are now, with the waiting names after their neighbours.
    QList<QByteArray> namesInOrder;
    for (const QByteArray &name : names()) {
        if (tabsInOrder.contains(name))
            namesInOrder.append(name);
    }
    if (namesInOrder == tabsInOrder)
        return ListMerge::weave(order, names());
    return ListMerge::weave(names(), order);
}

void Notebook::announceOtherVersions()
{
    // A tab choice looks here too: listing a folder of thousands of notes on
    // each is what a stat of the folder spares.
    const std::optional<FileStamp> folder = FileStamp::of(m_memoDir);
    if (folder && folder == m_versionsListed)
        return;
    announceOtherVersions(NoteFiles::Listing::of(m_nativeMemoDir), folder);
}

void Notebook::announceOtherVersions(const NoteFiles::Listing &listing,
                                     const std::optional<FileStamp> &folder)
{
    m_versionsListed = folder && folder->settled() ? folder : std::nullopt;
    // A sync tool's conflict copy and another program's version kept beside,
    // as name filters match them (the case of the letters not counting);
    // hidden files are no other versions.
    static const QList<QRegularExpression> patterns {
        QRegularExpression(
            QRegularExpression::wildcardToRegularExpression(QStringLiteral("*.sync-conflict-*.txt")),
            QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(
            QRegularExpression::wildcardToRegularExpression(QStringLiteral("* (ほかで変更 *).txt")),
            QRegularExpression::CaseInsensitiveOption),
    };
    static const QByteArray extension = QFile::encodeName(NoteFiles::Extension);
    QStringList found;
    for (const QByteArray &fileName : listing.names()) {
        // Both hold a "-" (the date) and most notes' names none: only those are matched.
        if (fileName.startsWith('.') || !fileName.contains('-') || fileName.size() < extension.size()
            || qstrnicmp(fileName.constData() + fileName.size() - extension.size(), extension.constData(),
                         extension.size())
                != 0)
            continue;
        const QString name = QFile::decodeName(fileName);
        if (std::none_of(patterns.cbegin(), patterns.cend(),
                         [&](const QRegularExpression &pattern) { return pattern.match(name).hasMatch(); }))
            continue;
        if (listing.isFile(m_nativeMemoDir, fileName))
            found.append(name);
    }
    std::sort(found.begin(), found.end());
    const QDir memo(m_memoDir);
    QStringList fresh;
    for (const QString &name : found) {
        const QString path = memo.filePath(name);
        if (!m_announcedVersions.contains(path)) {
            m_announcedVersions.insert(path);
            fresh.append(path);
        }
    }
    if (fresh.isEmpty())
        return;
    m_notices.append(
        QCoreApplication::translate("Notebook",
                                    "メモのフォルダーに、ほかで変更されたノートの別のバージョンがあります。"
                                    "内容を比べ、必要な部分をタブに移してください: %1")
            .arg(fresh.join(QCoreApplication::translate("Notebook", "、"))));
}

Notebook::OutsideChanges Notebook::takeInOutsideChanges(int onlyIndex)
{
    OutsideChanges changes;
    if (isReadOnly() || !m_list.seen())
        return changes;
    // The list first: the indexes of the tabs read again are those after it.
    const QByteArray onlyName = onlyIndex >= 0 ? names().value(onlyIndex) : QByteArray();
    mergeListFile(&changes);
    int first = 0;
    int end = count();
    if (onlyIndex >= 0) {
        // The chosen note where the merged list put it (nowhere: deleted elsewhere).
        first = int(names().indexOf(onlyName));
        end = first < 0 ? -1 : first + 1;
    }
    for (int i = first; i < end; ++i) {
        const QByteArray native = nativeNotePathOf(i);
        const TabText &entry = m_texts.at(i);
        // Only a note whose file was seen is looked at: the stat is spared
        // for the others.
        if (entry.state != NoteState::Loaded || entry.seen.state != NoteFiles::Seen::State::Present)
            continue;
        const std::optional<FileStamp> stamp = FileStamp::ofNative(native);
        // Our own write of a moment ago, as written: its bytes are compared
        // elsewhere once its stamp settles (see takeOwnWrites).
        if (entry.seen.checkPending && stamp == entry.seen.stamp)
            continue;
        FileFacts facts = factsOf(i, stamp, false, false);
        FileAction action = decideFileAction(facts);
        if (action != FileAction::ReadFile)
            continue;
        NoteFiles::Contents file;
        std::optional<TextTooLarge> tooLarge;
        bool ownBytes = false;
        try {
            // Our own recent write, its stamp not settled yet, is told by
            // its bytes alone (and stays our own write).
            if (entry.seen.heldBy(native)) {
                file.exact = true;
                ownBytes = true;
                facts.content = FileContent::AsSeen;
            } else {
                file = NoteFiles::read(native, m_noteLimits);
                facts.content
                    = entry.seen.differsFrom(file) ? FileContent::ChangedElsewhere : FileContent::AsSeen;
            }
        } catch (const TextTooLarge &large) {
            tooLarge = large;
            facts.content = FileContent::TooLarge;
        } catch (const Failure &) {
            facts.content = FileContent::NotReadable;
        } catch (const std::bad_alloc &) {
            facts.content = FileContent::OutOfMemory;
        }
        switch (decideFileAction(facts)) {
        case FileAction::Refresh:
            m_texts[i].seen = NoteFiles::Seen::present(*stamp, entry.seen.text, entry.seen.encoding,
                                                       file.exact, ownBytes);
            break;
        case FileAction::KeepOursThenTakeIn:
            try {
                keepOwnVersion(i, fileBytes(i));
            } catch (const Failure &failure) {
                m_notices.append(failure.message()); // the tab keeps its text, looked at again later
                break;
            }
            reloadNote(i, std::move(file), *stamp);
            changes.reloaded.append(i);
            break;
        case FileAction::TakeIn:
            reloadNote(i, std::move(file), *stamp);
            changes.reloaded.append(i);
            break;
        case FileAction::SetAside:
            setAsideChanged(i, *tooLarge);
            changes.reloaded.append(i);
            break;
        default:
            break;
        }
    }
    announceOtherVersions();
    return changes;
}
