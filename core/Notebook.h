#pragma once

#include "core/TabList.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Extension of the per-tab text files.
extern const QString TextFileExtension;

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
//   written, and every change is refused with the reason; folders that only
//   refuse writes still show every note they hold;
// - every file is written atomically (see FileBatch); the text files before the
//   list file, and a failing file does not stop the others.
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
    // Writes every tab's text file (unless it already holds the text) and the
    // list file. Throws Failure naming every file that failed.
    void save(const QString &tabsFileName, const QString &memoDir);
    // Writes what changed since the last write: changed tabs' text files, then
    // the list file when names or order changed. Returns one message per failed
    // file; a failed file stays marked and is tried again next time.
    QStringList saveChanges(const QString &tabsFileName, const QString &memoDir);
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

    TabList m_tabs;
    QList<TabText> m_texts;
    QString m_memoDir;
    // Names whose files exist but could not be read in full.
    QSet<QByteArray> m_unreadNames;
    bool m_listDirty = false;
    bool m_listFileUnreadable = false;
    QString m_readOnlyReason;
};
