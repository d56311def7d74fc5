// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/FileDecision.h"
#include "core/LineList.h"
#include "core/ListFile.h"
#include "core/NoteFiles.h"
#include "core/TabList.h"
#include "core/TextEncoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One tab's text, with what the program knows of its file.
struct TabText
{
    // Always UTF-8, whatever the file's encoding: the file's bytes are
    // converted when read and written.
    QByteArray text;
    // The encoding of its file, which it is written back in: UTF-8, UTF-8
    // with the byte order mark (which is not part of text), or code page 932
    // while every character fits there (then UTF-8 from the first that does not).
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    // The name of its file in the memo folder (without the extension) when it
    // is not the tab's name: the code page 932 bytes of the name, as Windows
    // names the notes of such a list. It is written back there; empty otherwise.
    QByteArray fileName;
    // Where it stands with its file (see NoteState).
    NoteState state = NoteState::Loaded;
    // Changed since its file was last written.
    bool dirty = false;
    // The mode of the file the note had before it was renamed, for its file
    // under the new name; none: a new file gets the umask's mode.
    std::optional<unsigned> newFileMode;
    // Why it is ReadOnly or SetAside.
    QString readOnlyReason;
    // Its file as last read or written. While the tab is not dirty, text and
    // seen.text have the same saved form.
    NoteFiles::Seen seen;

    // Shown but not loaded faithfully: never edited, never written.
    bool isReadOnly() const { return state == NoteState::ReadOnly || state == NoteState::SetAside; }
    bool isRead() const { return state != NoteState::NotRead; }
};

// The notebook: the tab names (a TabList, which a tab strip shows) and their
// texts, always changed together, and their files: the list file (one name per
// line, in tab order) and one text file per tab in the memo folder.
//
// Guarantees:
// - names() and texts() have the same length and order after every call,
//   including one that throws; no reference that could change a name or a
//   text goes out (callers read, and change through the operations below);
// - the folder is the one bound by load(): every save and look is made there;
// - a name whose file exists but could not be read in full is never given to
//   another tab (New passes over it, rename refuses it), and its file is not
//   written until the text loaded from it is changed;
// - when the list file or the memo folder could not be read, a note could not
//   be loaded for lack of memory, or the folders cannot be written, the whole
//   notebook is read-only for the run: no name or text changes, no file is
//   written, and every change is refused with the reason; folders that only
//   refuse writes still show every note they hold;
// - every file is written atomically (see FileBatch); the text files before the
//   list file, and a failing file does not stop the others;
// - every file keeps its encoding (see TextEncoding) and no byte is ever
//   replaced: the names and texts are held as UTF-8 and converted only when
//   read and written, so a file holding its text is left byte for byte as it
//   is. A note that is neither UTF-8 nor code page 932 is a read-only tab
//   (its list line stays); a list file that is neither makes the notebook
//   read-only. A note or list of code page 932 that comes to hold a character
//   code page 932 has no code for is written as UTF-8 from then on, and a
//   notice says so once;
// - what another program writes meanwhile is not written over: a note not
//   edited here since its file was last read or written takes the file's new
//   text, read as load reads it (its encoding, the note limits); one edited in
//   both places is saved, and the other version is first kept beside it, byte
//   for byte, under a new name (a notice says so); names added to the list
//   file become tabs, unless they were deleted here in this run.
// Failures are reported through Failure (one message naming every file that
// failed) or as a list of messages; notices, which are no failures, wait in
// takeNotices(). This class shows nothing.
class Notebook
{
public:
    Notebook() = default;
    Notebook(const Notebook &) = delete;
    Notebook &operator=(const Notebook &) = delete;

    // Read access only: names and texts change through the operations below.
    const TabList &tabs() const { return m_tabs; }
    const QList<QByteArray> &names() const { return m_tabs.names(); }
    const QList<TabText> &texts() const { return m_texts; }
    int count() const { return m_tabs.count(); }
    // Selection by the user (the tab strip that shows tabs()).
    void setCurrentIndex(int index) { m_tabs.setCurrentIndex(index); }

    // Binds the notebook to its files, the list file tabsFileName and the
    // memo folder memoDir (which New and rename look into and every save
    // writes to), and adds the tabs named in the list file whose text files
    // exist, in list order. Names that cannot be file names and repeated
    // names are passed over. A note past the note limits is not read: its tab
    // is SetAside, with no text, and its file is kept. Throws Failure naming
    // every file that could not be read or was past the limits; the tabs that
    // loaded stay.
    // With Reading::FirstNote only the first tab's note is read (the memo
    // folder's listing tells whether the others are there): the others
    // are NotRead until readNote() or readNotes() reads them, and until then
    // are never written, never looked at and never taken for empty. A note of
    // EagerReadBytes or more is read at once all the same: only a large note
    // can run out of memory, which turns the notebook read-only, and that
    // must be so before anything is typed (a read-only notebook saves nothing).
    enum class Reading { EveryNote, FirstNote };
    static constexpr qint64 EagerReadBytes = 4 * 1024 * 1024;
    void load(const QString &tabsFileName, const QString &memoDir, Reading reading = Reading::EveryNote);
    // Reads the note of the tab at index when it is NotRead, as load() would
    // have; returns the messages load() would have thrown (a note that could
    // not be read, or not for lack of memory: the notebook is then read-only).
    QStringList readNote(int index);
    // Reads NotRead notes in tab order until none is left or the deadline
    // passes (at least one is read); returns their messages.
    QStringList readNotes(QDeadlineTimer deadline);
    // The tabs whose notes are still to be read.
    int notReadCount() const;

    // What a save or a look took in from other programs.
    struct OutsideChanges
    {
        QList<int> reloaded; // tabs whose text was read again from their files (or set aside)
        QList<QByteArray> added; // names taken over from the list file
        QList<QByteArray> removed; // tabs the list file no longer names (deleted elsewhere)
        // Tabs not written yet because another program is still writing
        // their files: written at a later save, once those files are settled.
        QList<int> waiting;
        bool isEmpty() const
        {
            return reloaded.isEmpty() && added.isEmpty() && removed.isEmpty() && waiting.isEmpty();
        }
    };
    // Writes every tab's text file (unless it already holds the text, or it
    // was changed by another program while the tab was not edited here: the
    // tab then takes its text) and the list file, after taking in the names
    // added to it elsewhere. Returns what it took in; throws Failure naming
    // every file that failed.
    // A file another program is still writing is waited for up to
    // WaitForWritersMs; then the note is saved beside it.
    OutsideChanges save();
    static constexpr int WaitForWritersMs = 5000;
    // How long a file is watched for its writer to be done with it.
    static constexpr int WatchMs = 1000;
    // Writes what changed since the last write: changed tabs' text files, then
    // the list file when names or order changed. A failed file stays marked
    // and is tried again next time.
    struct SaveResult
    {
        QStringList errors; // one message per failed file
        OutsideChanges takenIn;
    };
    SaveResult saveChanges();

    // saveChanges() in three steps, so that the encoding, writing and
    // flushing of long notes can run on another thread:
    // - prepareChanges() decides here what is to be written: it looks at each
    //   changed note's file, takes in or keeps beside what must be, and
    //   leaves the bytes to be made and compared where they are written;
    // - runWrites() writes the files (atomically, see FileBatch) and touches
    //   no notebook: it may run on any thread, one batch at a time;
    // - finishChanges() takes the outcome in, decides again here about a file
    //   another program changed meanwhile, and writes the list file.
    // Between the first and the last step nothing else may look at or write
    // the notebook's files (no save, no look); texts may be stored and tabs
    // added, moved, read, renamed or deleted meanwhile: a note deleted or
    // renamed is left out, and one edited again stays changed.
    struct NoteWrite
    {
        enum class Outcome {
            Pending,
            Written,
            HoldsNote, // the file already held the note
            AsSeen, // as last written here, and the note typed back to it
            ChangedMeanwhile, // written by another program after the look
            Undecided, // not as last written here: to be read and decided again
            Failed,
        };
        int tab = -1;
        QByteArray name;
        QString path;
        QByteArray native;
        QByteArray text;
        TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
        // The bytes to write, once made (encoded is then true).
        QByteArray bytes;
        bool encoded = false;
        std::optional<unsigned> newFileMode;
        std::optional<FileStamp> looked;
        // The file's bytes as last read or written (seen) are known, its
        // stamp not settled yet: written only while it still holds them.
        bool checkOwnBytes = false;
        bool editedHere = true;
        NoteFiles::Seen seen;
        Outcome outcome = Outcome::Pending;
        QString message;
        bool switchedToUtf8 = false;
    };
    struct PendingWrites
    {
        QList<NoteWrite> notes;
        // Failures found while preparing, by note name.
        QList<std::pair<QByteArray, QString>> failures;
        OutsideChanges takenIn;
        bool changedOnly = true;
        bool listMerged = false;
        bool outOfMemory = false;
        bool isEmpty() const { return notes.isEmpty(); }
    };
    PendingWrites prepareChanges();
    static void runWrites(PendingWrites &writes);
    SaveResult finishChanges(PendingWrites writes);

    // The notes written here since the last call whose files' stamps are not
    // settled yet, for OwnWriteCheck: each note's file, what was written
    // there, and how long until its stamp settles. Until the answer comes
    // (ownWriteChecked), a look passes over such a file while it keeps the
    // stamp of that write, instead of comparing its bytes here.
    struct OwnWrite
    {
        QByteArray nativePath;
        NoteFiles::Seen seen;
        qint64 settleInMs = 0;
    };
    QList<OwnWrite> takeOwnWrites();
    // The answer for the file at nativePath, written here with stamp. True
    // when the files are to be looked at again (it holds something else).
    bool ownWriteChecked(const QByteArray &nativePath, const FileStamp &stamp, bool held);

    // Looks at the files of the notebook (a stat each, a read only for a file
    // whose stamp changed or is not settled yet): a tab not edited here since
    // its file was last read or written takes the text another program wrote
    // there, read as load reads it (a file now past the note limits or in no
    // known encoding makes the tab read-only, and the file is kept), and names
    // added to the list file meanwhile become tabs at the end. Nothing is
    // written; a read-only notebook takes nothing in. With onlyIndex, that
    // note's file (wherever the list file moved it) and the list file are
    // looked at, and no other note's.
    OutsideChanges takeInOutsideChanges(int onlyIndex = -1);

    // The list file could not be read: nothing of the notebook is written.
    bool listFileUnreadable() const { return m_listFileUnreadable; }
    // Why the notebook is read-only for this run; empty when it is not.
    const QString &readOnlyReason() const { return m_readOnlyReason; }
    bool isReadOnly() const { return !m_readOnlyReason.isEmpty(); }
    // What the writes and looks since the last call have to tell that is no
    // failure, each once: a note or the list now written as UTF-8, another
    // program's version kept beside a note, a note taken in that could not be
    // read in full or was past the note limits. Then forgets them.
    QStringList takeNotices() { return std::exchange(m_notices, {}); }
    bool hasNotices() const { return !m_notices.isEmpty(); }
    // The list file is to be written (names or order changed here, or
    // merged with another program's list).
    bool listNeedsWrite() const { return m_listDirty; }
    // Names the list holds whose notes have not arrived yet.
    const QList<QByteArray> &pendingNames() const { return m_pendingNames; }
    // The encoding the list file is written in.
    TextEncoding::Encoding listEncoding() const { return m_list.encoding(); }
    // Throws Failure saying why, when the notebook is read-only.
    void checkWritable() const;
    // Whether the text of the tab at index may be edited.
    bool isEditable(int index) const;

    // The largest note that is loaded into the edit area. Qt's editor takes
    // about 4 µs and 150 bytes of memory for each line it is given, and
    // about 7 bytes for each byte of text, and a line of L bytes costs it
    // about 2.6e-11 * L * L seconds (100 KB 0.26 s, 256 KiB 2 s, 1 MB 27 s;
    // bench/bench_bigtext.cpp): at these limits a note still opens within
    // about 20 s in under 2 GB. A note past them opens as a read-only tab
    // without its text (see load).
    static constexpr TextLimits NoteLimits {256 * 1024 * 1024, 4'000'000, 700'000'000'000};
    // Tests lower the limits; 0 means no limit.
    void setNoteLimits(const TextLimits &limits) { m_noteLimits = limits; }

    // The name New gives: the number of tabs when free, else the next free
    // number; a number whose file lies in the memo folder, that another
    // version of a note or a file a sync tool is bringing in belongs to, or
    // that the list holds for a note still on its way, is passed over.
    QByteArray nextNewTabName() const;
    // New: appends an empty tab under nextNewTabName().
    void addNew();
    // Rename: gives the tab at index a new name. Throws Failure, changing
    // nothing, when the name cannot be a file name, belongs to another tab, to
    // a file that could not be read or to a file in the memo folder that is no
    // tab, or when the tab is read-only. Returns whether the name changed.
    bool rename(int index, const QByteArray &name);
    // Delete: removes the tab at index with its text (its file stays). A bad
    // index throws the strip's delete error.
    void remove(int index);
    // Moves the tab at from so that it stands at to, with its text.
    void move(int from, int to);
    // Sets the text of the tab at index; marks it changed when it differs.
    // A read-only tab or notebook keeps its text.
    void storeText(int index, const QByteArray &text);

private:
    QStringList write(bool changedOnly, OutsideChanges *takenIn);
    // The steps of write() (see prepareChanges()).
    void prepareWrites(bool changedOnly, PendingWrites *writes);
    void prepareNote(int index, bool mayDefer, PendingWrites *writes);
    QStringList finishWrites(PendingWrites &writes);
    // Takes in the outcome of runWrites(): failures by tab, and the tabs to
    // be decided again.
    void applyWrites(PendingWrites &writes, QMap<int, QString> *failures, QStringList *lost,
                     QList<int> *again);
    void makeReadOnly(const QString &reason);
    // The bytes the file of the tab at index is to hold.
    QByteArray fileBytes(int index);
    // Sets entry aside (SetAside): returns the message for the user.
    QString setAsideTooLarge(TabText &entry, const QByteArray &name, const TextTooLarge &tooLarge);
    // Gives entry, the tab name's, what file holds (read with the stamp
    // taken before the read): the text and encoding, or ReadOnly for a file
    // in no known encoding, or KeptUntilEdited when it was cut short. Returns
    // the message for the user; empty when there is none.
    QString takeNoteFile(TabText &entry, const QByteArray &name, const QString &shownPath,
                         NoteFiles::Contents file, const std::optional<FileStamp> &stamp);
    // Reads the note of the tab name, found in the memo folder under its name
    // or its code page 932 bytes, into entry (a new one). A file that cannot
    // be read whole keeps its tab: entry says how (see TabText) and message
    // why; outOfMemory leaves the message to the caller.
    struct NoteRead
    {
        bool found = false;
        QString shownPath;
        QString message;
        bool outOfMemory = false;
    };
    // listing: the memo folder as listed a moment ago, which spares a stat.
    NoteRead readNewNote(const QByteArray &name, TabText &entry, const NoteFiles::Listing *listing = nullptr);
    // The notes load() found but did not read (their indexes in texts, their
    // names) whose files hold EagerReadBytes or more are read into texts;
    // their messages go to errors.
    void readLargeNotes(const QList<std::pair<int, QByteArray>> &unread, QList<TabText> &texts,
                        QStringList *errors);
    // The messages of a read as load() gives them; makes the notebook
    // read-only when a note could not be read for lack of memory.
    QStringList readMessages(const NoteRead &read);
    // The same for a note whose file was found under fileName.
    NoteRead readFoundNote(const QByteArray &name, const QByteArray &fileName, TabText &entry);
    // The path, in the file system's bytes, of the file of the tab at index.
    QByteArray nativeNotePathOf(int index) const;
    QString shownNotePathOf(int index) const;

    // Outside changes (see NotebookOutside.cpp).
    // What is known of the tab at index and its file at nativePath, before
    // anything is read (see decideFileAction).
    FileFacts factsOf(int index, const std::optional<FileStamp> &stamp, bool writing, bool changesOnly) const;
    // Remembers the file at nativePath as just written with entry's text (or
    // found holding it), and the entry as saved.
    // written: the text the file was written with (the note may have been
    // edited again since; it then stays changed).
    void rememberWritten(int index, const QByteArray &nativePath, const QByteArray &written);
    // Gives the tab at index what another program wrote in its file (see
    // takeNoteFile). Tells the user through the notices.
    void reloadNote(int index, NoteFiles::Contents file, const FileStamp &stamp);
    void setAsideChanged(int index, const TextTooLarge &tooLarge);
    // Before the tab at index is written: decides (see decideFileAction) and
    // carries out all but the write. Returns whether it is to be written;
    // records a tab that took in its file in takenIn. Throws Failure when the
    // other version could not be kept beside (the tab is then not written)
    // or read for lack of memory. note: the write being prepared, with the
    // file's stamp when decided (note->looked), which it must still have
    // when it is replaced; its bytes are made here when the file is read,
    // else left to runWrites(). With mayDefer a file last written here whose
    // stamp is not settled yet is compared there too.
    bool prepareWrite(int index, bool changesOnly, bool mayDefer, OutsideChanges *takenIn, NoteWrite *note);
    // Keeps the note's text, as last written here (bytes), beside a file
    // another program put an older version in, and adds the notice.
    void keepOwnVersion(int index, const QByteArray &bytes);
    // Keeps another program's version of the tab at index's file beside it
    // and adds the notice (see NoteFiles::keepOtherVersion).
    void keepOtherVersion(int index, const QByteArray &bytes, const FileStamp &stamp);
    // Merges what another program changed in the list file since it was last
    // read or written, and a sync tool's conflict copies of it, with the tabs
    // (see ListMerge): names added there become tabs once their notes are
    // there, names deleted there leave unless edited here, moves are taken.
    void mergeListFile(OutsideChanges *changes);
    // Gives the tabs the names and order of merged: tabs it lacks leave, its
    // names with a note become tabs, the others wait for their notes.
    void applyMergedList(const QList<QByteArray> &merged, OutsideChanges *changes);
    // The lines the list file is to hold: the tabs, with the names waiting
    // for their notes where they stood.
    QList<QByteArray> listLines() const;
    // Tells once of each other version of a note lying in the memo folder (a
    // sync tool's conflict copy, another program's version kept beside).
    void announceOtherVersions();
    // The same with the memo folder as a listing found it, the folder's stamp
    // taken before it (none: listed again at the next look).
    void announceOtherVersions(const NoteFiles::Listing &listing, const std::optional<FileStamp> &folder);

    TabList m_tabs;
    QList<TabText> m_texts;
    // The memo folder bound at load ("…/" at its end), and in the file
    // system's bytes.
    QString m_memoDir;
    QByteArray m_nativeMemoDir;
    ListFile m_list;
    // Names whose files exist but could not be read in full.
    QSet<QByteArray> m_unreadNames;
    bool m_listDirty = false;
    // Names the list file holds whose notes have not arrived (a sync tool
    // brought the list first): no tabs, kept in the list, taken in once their
    // files are there. m_listOrder is the list as last merged.
    QList<QByteArray> m_pendingNames;
    QList<QByteArray> m_listOrder;
    // Conflict copies of the list merged into the tabs: removed once a list
    // holding them was written.
    QStringList m_mergedListCopies;
    // Other versions of notes already told of, and the memo folder's stamp
    // when it was last listed for them, if it was settled then: a folder
    // whose stamp is still that one has gained no file since.
    QSet<QString> m_announcedVersions;
    std::optional<FileStamp> m_versionsListed;
    // Names deleted or renamed away in this run: another program's list does
    // not bring them back.
    QSet<QByteArray> m_removedNames;
    bool m_listFileUnreadable = false;
    QString m_readOnlyReason;
    QStringList m_notices;
    TextLimits m_noteLimits = NoteLimits;
    // Stamps that stayed the same while save() watched their files: settled.
    QHash<QByteArray, FileStamp> m_watchedStamps;
    // Notes written since takeOwnWrites() last ran, by name.
    QList<QByteArray> m_ownWrites;
};
