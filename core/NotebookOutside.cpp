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
#include "core/Notebook.h"

#include <QFile>

namespace {

// Whether the tab's text differs from what its file held when last read or
// written: a text typed back to what it was counts as not edited.
bool editedHere(const TabText &entry)
{
    if (!entry.dirty)
        return false;
    return entry.seen.state != NoteFiles::Seen::State::Present
        || (entry.text != entry.seen.text
            && LineList::normalized(entry.text) != LineList::normalized(entry.seen.text));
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
    entry.seen
        = stamp ? NoteFiles::Seen::present(*stamp, entry.text, entry.encoding, true) : NoteFiles::Seen();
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
    facts.editedHere = editedHere(entry);
    facts.seenPresent = entry.seen.state == NoteFiles::Seen::State::Present;
    facts.seenExact = entry.seen.exact;
    facts.missing = !stamp;
    facts.stampUnchanged = stamp && entry.seen.unchangedBy(*stamp);
    return facts;
}

bool Notebook::prepareWrite(int index, const QByteArray &bytes, bool changesOnly, OutsideChanges *takenIn)
{
    const QByteArray nativePath = nativeNotePathOf(index);
    const std::optional<FileStamp> stamp = FileStamp::ofNative(nativePath);
    FileFacts facts = factsOf(index, stamp, true, changesOnly);
    FileAction action = decideFileAction(facts);
    std::optional<NoteFiles::Contents> onDisk;
    std::optional<TextTooLarge> tooLarge;
    if (action == FileAction::ReadFile) {
        const NoteFiles::Seen &seen = m_texts.at(index).seen;
        if (LineList::nativeFileHolds(nativePath, bytes)) {
            facts.content = FileContent::HoldsNote;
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
    case FileAction::Refresh: // a look's answer only
        return false;
    case FileAction::Write:
        return true;
    case FileAction::Settle:
        rememberWritten(m_texts[index], nativePath);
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
        m_notices.append(QStringLiteral("ファイル %1 はほかのプログラムでも変更されていました。"
                                        "このタブの内容を %1 に保存し、ほかで変更された内容は"
                                        " %2 に残しました")
                             .arg(shownPath, copy));
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("ファイル %1 はほかのプログラムでも変更されていましたが、その内容を"
                                     "残せなかったため、このタブの内容は保存していません（%2）")
                          .arg(shownPath, failure.message()));
    }
}

void Notebook::mergeListFile(QList<QByteArray> *added)
{
    if (!m_list.seen() || isReadOnly())
        return;
    const QList<QByteArray> before = m_list.seenLines();
    const std::optional<QList<QByteArray>> lines = m_list.changedLines();
    if (!lines)
        return;
    const QSet<QByteArray> known(before.cbegin(), before.cend());
    QSet<QByteArray> taken(names().cbegin(), names().cend());
    QList<QByteArray> newNames;
    QList<TabText> newTexts;
    for (const QByteArray &name : *lines) {
        // Only names the other program added; a name deleted here stays
        // deleted. The rest is passed over as load would.
        if (known.contains(name) || taken.contains(name) || m_removedNames.contains(name)
            || m_unreadNames.contains(name) || !NoteFiles::isUsableName(name))
            continue;
        TabText entry;
        const NoteRead read = readNewNote(name, entry);
        if (!read.found)
            continue;
        taken.insert(name);
        const QString message = read.outOfMemory ? memoryMessage(read.shownPath) : read.message;
        if (!message.isEmpty())
            m_notices.append(message);
        newNames.append(name);
        newTexts.append(std::move(entry));
    }
    if (newNames.isEmpty())
        return;
    m_texts.append(std::move(newTexts));
    m_tabs.append(newNames);
    added->append(newNames);
}

Notebook::OutsideChanges Notebook::takeInOutsideChanges(int onlyIndex)
{
    OutsideChanges changes;
    if (isReadOnly() || !m_list.seen())
        return changes;
    const int first = onlyIndex < 0 ? 0 : onlyIndex;
    const int end = onlyIndex < 0 ? count() : qMin(onlyIndex + 1, count());
    for (int i = first; i < end; ++i) {
        const QByteArray native = nativeNotePathOf(i);
        const TabText &entry = m_texts.at(i);
        // Only a note whose file was seen is looked at: the stat is spared
        // for the others.
        if (entry.state != NoteState::Loaded || entry.seen.state != NoteFiles::Seen::State::Present)
            continue;
        const std::optional<FileStamp> stamp = FileStamp::ofNative(native);
        FileFacts facts = factsOf(i, stamp, false, false);
        FileAction action = decideFileAction(facts);
        if (action != FileAction::ReadFile)
            continue;
        NoteFiles::Contents file;
        std::optional<TextTooLarge> tooLarge;
        try {
            file = NoteFiles::read(native, m_noteLimits);
            facts.content
                = entry.seen.differsFrom(file) ? FileContent::ChangedElsewhere : FileContent::AsSeen;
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
            m_texts[i].seen
                = NoteFiles::Seen::present(*stamp, entry.seen.text, entry.seen.encoding, file.exact);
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
    mergeListFile(&changes.added);
    return changes;
}
