// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <optional>

// What the notebook does with a note's file when it writes the notebook or
// looks for other programs' changes, decided from what is known of the note
// and of the file; the decision reads nothing and changes nothing (the
// notebook carries it out, see Notebook::write and takeInOutsideChanges).

// Where a note stands with its file.
enum class NoteState {
    // Read in full (or new): edited and written freely.
    Loaded,
    // The file exists but could not be read in full (cut short at a NUL byte,
    // unreadable, no memory): the text shown is editable, but the file is not
    // written over, nor read again, until the user changes the text (then
    // Loaded). Its name is never given to another tab meanwhile.
    KeptUntilEdited,
    // The file is in no known encoding: shown as far as it can be, never
    // edited, written or read again; its name never given to another tab.
    ReadOnly,
    // The file is past the note limits: not loaded (no text), never edited,
    // written or read again; its name never given to another tab.
    SetAside,
    // The file is there and its note still to be read (a notebook read a
    // slice at a time after the start): no text yet, never written, edited
    // or looked at until read; its name is the tab's.
    NotRead,
};

// What to do with a note's file.
enum class FileAction {
    Skip, // nothing: the file is as it should be, or is not to be touched
    ReadFile, // not decided yet: read the file (fill FileFacts::content) and ask again
    Write, // write the note's bytes
    Settle, // no write: the file already holds the note's bytes; remember it as written
    Refresh, // no write: the file holds what was seen under a new stamp; remember the stamp
    TakeIn, // no write: the note takes the text another program wrote
    SetAside, // no write: the file grew past the note limits elsewhere; set the note aside
    KeepOtherThenWrite, // keep the file's version beside it under a new name, then write
    // no write yet: the file changed elsewhere is still being written (its
    // stamp is not settled); it is kept beside once it is, then the note written
    Wait,
    // no write: the file went back to a version older than the note's last
    // write here (a sync tool restoring one); the note's text is kept beside
    // it under a new name, then the note takes the file's text
    KeepOursThenTakeIn,
    Fail, // no write: the file could not be read for lack of memory; try again later
};

// What was read of the file when the stamp alone did not decide.
enum class FileContent {
    HoldsNote, // exactly the bytes the note is to be written as (a write only)
    AsSeen, // the text last read or written (in the same encoding)
    ChangedElsewhere, // something else, or there was no file when last seen
    TooLarge, // past the note limits: not read whole
    NotReadable, // no regular file there, or it cannot be read
    OutOfMemory,
};

struct FileFacts
{
    // A write (save or autosave) or a look for other programs' changes.
    bool writing = false;
    // A write of only what changed since the last one.
    bool changesOnly = false;
    NoteState state = NoteState::Loaded;
    // Changed since its file was last written (a write of only what changed
    // passes over a note that is not).
    bool dirty = false;
    // Its text differs from what its file held when last read or written.
    bool editedHere = false;
    // Whether the file was seen at all when last read or written, and then
    // held the note's text exactly.
    bool seenPresent = false;
    bool seenExact = false;
    // The file now: missing, or its stamp is settled and equal to the one
    // seen (then nothing wrote it since).
    bool missing = false;
    bool stampUnchanged = false;
    // The file's stamp now is settled (see FileStamp::settled): nothing has
    // written it for a while.
    bool stampSettled = false;
    // The file was last written here, and its modification time now lies
    // before that write: an older version put back.
    bool olderThanOwnWrite = false;
    // Set after a ReadFile answer.
    std::optional<FileContent> content;
};

// Writing: a note not to be written (not Loaded, or not dirty when only
// changes are written) is skipped; a missing file is written; an unchanged
// note whose file is unchanged and exact is skipped without a read; a changed
// note whose file is unchanged holds what was seen, unread; otherwise the
// file is read: a file holding the note is settled; one holding what was
// seen is written only when the note was edited here (a note not edited here
// is left as its file is, line ends included); one changed elsewhere is taken
// in when the note was not edited here (an older version put back keeps the
// note's text beside it first), else kept beside before the write, once it is
// settled (a file still being written waits); one grown past the limits is
// set aside or kept beside likewise.
// Looking: only a Loaded note not edited here whose file was seen is looked
// at; a file that is missing or unchanged is skipped without a read; one read
// again is taken in when it changed (an older version put back keeps the
// note's text beside it first), set aside when past the limits, its
// stamp remembered when it holds what was seen.
FileAction decideFileAction(const FileFacts &facts);
