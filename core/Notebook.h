#pragma once

#include "core/FileStamp.h"
#include "core/TabList.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Extension of the per-tab text files.
extern const QString TextFileExtension;

// What a note's file held when the note was last read from it or written to
// it, so that a change by another program can be told from the note's own.
struct NoteFileSeen
{
    enum class State {
        Unknown, // not read nor written yet: nothing to compare with
        Missing, // there was no file (a new or renamed tab)
        Present,
    };
    State state = State::Unknown;
    FileStamp stamp;
    // Whether the stamp was settled when taken (see FileStamp::settled): only
    // then does an equal stamp tell that the file was not written since.
    bool settled = false;
    // A text whose saved form it held: the text read from it, or the note's
    // text written to it (which shares the note's bytes).
    QByteArray text;
    // Whether its bytes were exactly the saved form of text.
    bool exact = false;
};

// One tab's text, with what the program knows of its file.
struct TabText
{
    QByteArray text;
    // The file exists but could not be read in full: it is not written over
    // until the user changes this tab's text.
    bool keepFile = false;
    // Changed since its file was last written.
    bool dirty = false;
    // Shown but not loaded faithfully (see readOnlyReason): never edited,
    // never written, its name never given to another tab.
    bool readOnly = false;
    QString readOnlyReason;
    // Its file as last read or written. While the tab is not dirty, text and
    // seen.text have the same saved form.
    NoteFileSeen seen;
};

// The notebook: the tab names (a TabList, which a tab strip shows) and their
// texts, always changed together, and their files: the list file (one name per
// line, in tab order) and one text file per tab in the memo folder.
//
// Guarantees:
// - names() and texts() have the same length and order after every call,
//   including one that throws;
// - a name whose file exists but could not be read in full is never given to
//   another tab (New passes over it, rename refuses it), and its file is not
//   written until the text loaded from it is changed;
// - when the list file or the memo folder could not be read, a note could not
//   be loaded for lack of memory, or the folders cannot be written, the whole
//   notebook is read-only for the run: no name or text changes, no file is
//   written, and every change is refused with the reason;
// - every file is written atomically (see FileBatch); the text files before the
//   list file, and a failing file does not stop the others;
// - what another program writes meanwhile is not written over: a note not
//   edited here since its file was last read or written takes the file's new
//   text; one edited in both places is saved, and the other version is first
//   kept beside it under a new name (a notice says so); names added to the list
//   file become tabs, unless they were deleted here in this run.
// Failures are reported through Failure (one message naming every file that
// failed) or as a list of messages; this class shows nothing.
class Notebook
{
public:
    Notebook() = default;
    Notebook(const Notebook &) = delete;
    Notebook &operator=(const Notebook &) = delete;

    TabList &tabs() { return m_tabs; }
    const TabList &tabs() const { return m_tabs; }
    const QList<QByteArray> &names() const { return m_tabs.names(); }
    QList<TabText> &texts() { return m_texts; }
    const QList<TabText> &texts() const { return m_texts; }
    int count() const { return m_tabs.count(); }

    // Whether a tab name can stand as a file name in the memo folder.
    static bool IsUsableTabName(const QByteArray &name);
    static QString textFilePath(const QString &memoDir, const QByteArray &name);

    // Adds the tabs named in the list file whose text files exist, in list
    // order, and remembers memoDir as the folder New looks into. Names that
    // cannot be file names and repeated names are passed over. Throws Failure
    // naming every file that could not be read; the tabs that loaded stay.
    void load(const QString &tabsFileName, const QString &memoDir);
    // Writes every tab's text file (unless it already holds the text, or it
    // was changed by another program while the tab was not edited here: the
    // tab then takes its text) and the list file, after taking in the names
    // added to it elsewhere. Throws Failure naming every file that failed.
    void save(const QString &tabsFileName, const QString &memoDir);
    // Writes what changed since the last write: changed tabs' text files, then
    // the list file when names or order changed. Returns one message per failed
    // file; a failed file stays marked and is tried again next time.
    QStringList saveChanges(const QString &tabsFileName, const QString &memoDir);

    // What takeInOutsideChanges() took in.
    struct OutsideChanges
    {
        QList<int> reloaded; // tabs whose text was read again from their files
        QList<QByteArray> added; // names taken over from the list file
    };
    // Looks at the files of the notebook loaded last (a stat each, a read only
    // for a file whose stamp changed or is not settled yet): a tab not edited here since its file was last
    // read or written takes the text another program wrote there, and names
    // added to the list file meanwhile become tabs at the end. Nothing is
    // written; a read-only notebook takes nothing in.
    OutsideChanges takeInOutsideChanges();
    // The messages about what was done that the user is told once (another
    // program's version kept beside a note, a note taken in that could not be
    // read in full); emptied by the call.
    QStringList takeNotices() { return std::exchange(m_notices, {}); }
    // The name under which the other version of the tab name's file, as a
    // program changed it at time, is kept: "<name> (ほかで変更 <time>).txt",
    // " 2", " 3", ... added inside the brackets when attempt > 1. A long name is
    // shortened to fit a file name.
    static QString otherVersionPath(const QString &memoDir, const QByteArray &name, const QDateTime &time,
                                    int attempt);
    // The list file could not be read: nothing of the notebook is written.
    bool listFileUnreadable() const { return m_listFileUnreadable; }
    // Why the notebook is read-only for this run; empty when it is not.
    const QString &readOnlyReason() const { return m_readOnlyReason; }
    bool isReadOnly() const { return !m_readOnlyReason.isEmpty(); }
    // Throws Failure saying why, when the notebook is read-only.
    void checkWritable() const;
    // Whether the text of the tab at index may be edited.
    bool isEditable(int index) const;

    // The name New gives: the number of tabs when free, else the next free
    // number; a number whose file lies in the memo folder is passed over.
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
    QStringList write(const QString &tabsFileName, const QString &memoDir, bool changedOnly);
    void makeReadOnly(const QString &reason);

    // Outside changes (see NotebookOutside.cpp).
    // Remembers the file as just read into entry (stamp taken before the read).
    static void rememberRead(TabText &entry, const std::optional<FileStamp> &stamp, bool complete);
    // Remembers the file at path as just written with entry's text (or found
    // holding it), and the entry as saved.
    static void rememberWritten(TabText &entry, const QString &path);
    void rememberList(const QString &tabsFileName, const QList<QByteArray> &lines,
                      const std::optional<FileStamp> &stamp);
    // Gives the tab at index the text another program wrote in its file.
    void reloadNote(int index, const QString &path, const QByteArray &bytes, const FileStamp &stamp);
    // Before the tab at index is written to path with bytes: whether it is to
    // be written. A file that already holds bytes is not; nor one another
    // program changed while the tab was not edited (the tab takes its text);
    // one changed while the tab was edited is first kept beside (throws
    // Failure when it cannot be, and the tab is not written).
    bool needsWrite(int index, const QString &path, const QByteArray &bytes);
    // Keeps bytes, another program's version of the tab name's file at path,
    // under a new name beside it and adds the notice.
    void keepOtherVersion(const QByteArray &name, const QString &path, const QByteArray &bytes,
                          const FileStamp &stamp);
    // Appends the names another program added to the list file since it was
    // last read or written, with their texts.
    void mergeListFile(const QString &tabsFileName, const QString &memoDir, QList<QByteArray> *added);

    TabList m_tabs;
    QList<TabText> m_texts;
    QString m_memoDir;
    // Names whose files exist but could not be read in full.
    QSet<QByteArray> m_unreadNames;
    bool m_listDirty = false;
    QString m_tabsFileName;
    // The list file as last read or written: its stamp (none when there was no
    // file) and lines; m_listSeen is false before it was looked at.
    bool m_listSeen = false;
    std::optional<FileStamp> m_listStamp;
    bool m_listSettled = false;
    QList<QByteArray> m_listLines;
    // Names deleted or renamed away in this run: another program's list does
    // not bring them back.
    QSet<QByteArray> m_removedNames;
    QStringList m_notices;
    bool m_listFileUnreadable = false;
    QString m_readOnlyReason;
};
