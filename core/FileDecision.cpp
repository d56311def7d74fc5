// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/FileDecision.h"

FileAction decideFileAction(const FileFacts &facts)
{
    if (facts.state != NoteState::Loaded)
        return FileAction::Skip;
    if (!facts.writing) {
        // An edited note is kept together with the other version when it is
        // written. A file removed meanwhile gets the note again at exit.
        if (facts.editedHere || !facts.seenPresent || facts.missing || facts.stampUnchanged)
            return FileAction::Skip;
        if (!facts.content)
            return FileAction::ReadFile;
        switch (*facts.content) {
        case FileContent::AsSeen:
        case FileContent::HoldsNote:
            return FileAction::Refresh; // touched, or replaced by the same text
        case FileContent::ChangedElsewhere:
            return facts.olderThanOwnWrite ? FileAction::KeepOursThenTakeIn : FileAction::TakeIn;
        case FileContent::TooLarge:
            return FileAction::SetAside;
        case FileContent::NotReadable:
        case FileContent::OutOfMemory:
            return FileAction::Skip; // looked at again later; a write reads it again first
        }
        return FileAction::Skip;
    }
    if (facts.changesOnly && !facts.dirty)
        return FileAction::Skip;
    // No file: a new tab, or one removed meanwhile whose text would be lost.
    if (facts.missing)
        return FileAction::Write;
    // Not edited, and the file is as read or written, holding the note
    // exactly: the usual case at exit, decided without reading.
    if (!facts.dirty && facts.seenExact && facts.stampUnchanged)
        return FileAction::Skip;
    // Edited, and the file is as read or written: it holds what was seen,
    // which the stamp tells without reading it.
    const std::optional<FileContent> content
        = facts.content || !facts.dirty || !facts.stampUnchanged ? facts.content : FileContent::AsSeen;
    if (!content)
        return FileAction::ReadFile;
    switch (*content) {
    case FileContent::HoldsNote:
        return FileAction::Settle;
    case FileContent::AsSeen:
        // Not edited here (or typed back): the file keeps its own bytes, its
        // line ends too; only its stamp is remembered.
        return facts.editedHere ? FileAction::Write : FileAction::Refresh;
    case FileContent::NotReadable: // no regular file there: the write says what is wrong
        return FileAction::Write;
    case FileContent::ChangedElsewhere:
        if (!facts.editedHere)
            return facts.olderThanOwnWrite ? FileAction::KeepOursThenTakeIn : FileAction::TakeIn;
        // A version still being written is not kept half-way.
        return facts.stampSettled ? FileAction::KeepOtherThenWrite : FileAction::Wait;
    case FileContent::TooLarge:
        // Never read whole: a note not edited here is set aside like one that
        // large at load; an edited one is saved once the file is copied beside.
        if (!facts.editedHere)
            return FileAction::SetAside;
        return facts.stampSettled ? FileAction::KeepOtherThenWrite : FileAction::Wait;
    case FileContent::OutOfMemory:
        return FileAction::Fail;
    }
    return FileAction::Fail;
}
