#pragma once

#include "core/LineList.h"
#include "core/TabList.h"
#include "core/TextEncoding.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

class LineList;

// Extension of the per-tab text files.
extern const QString TextFileExtension;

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
    // The file exists but could not be read in full: it is not written over
    // until the user changes this tab's text.
    bool keepFile = false;
    // Changed since its file was last written.
    bool dirty = false;
    // Shown but not loaded faithfully (see readOnlyReason), as a file that is
    // neither UTF-8 nor code page 932: never edited, never written, its name
    // never given to another tab.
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
//   list file, and a failing file does not stop the others;
// - every file keeps its encoding (see TextEncoding) and no byte is ever
//   replaced: the names and texts are held as UTF-8 and converted only when
//   read and written, so a file holding its text is left byte for byte as it
//   is. A note that is neither UTF-8 nor code page 932 is a read-only tab
//   (its list line stays); a list file that is neither makes the notebook
//   read-only. A note or list of code page 932 that comes to hold a character
//   code page 932 has no code for is written as UTF-8 from then on, and a
//   notice says so once.
// Failures are reported through Failure (one message naming every file that
// failed) or as a list of messages; notices, which are no failures, wait in
// takeNotices(). This class shows nothing.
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
    // cannot be file names and repeated names are passed over. A note past
    // the note limits is not read: its tab is read-only, with no text, and
    // its file is kept. Throws Failure naming every file that could not be
    // read or was past the limits; the tabs that loaded stay.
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
    // What the writes since the last call have to tell that is no failure (a
    // note or the list now written as UTF-8), each once; then forgets them.
    QStringList takeNotices() { return std::exchange(m_notices, {}); }
    // The encoding the list file is written in.
    TextEncoding::Encoding listEncoding() const { return m_listEncoding; }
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
    // Reads the list file's names into list (as UTF-8); appends to errors.
    void readList(const QString &tabsFileName, LineList *list, QStringList *errors);
    // The bytes the file of the tab at index is to hold.
    QByteArray fileBytes(int index);
    QString setAsideTooLarge(TabText &entry, const QByteArray &name, const TextTooLarge &tooLarge);

    TabList m_tabs;
    QList<TabText> m_texts;
    QString m_memoDir;
    // Names whose files exist but could not be read in full.
    QSet<QByteArray> m_unreadNames;
    bool m_listDirty = false;
    bool m_listFileUnreadable = false;
    TextEncoding::Encoding m_listEncoding = TextEncoding::Encoding::Utf8;
    QString m_readOnlyReason;
    QStringList m_notices;
    TextLimits m_noteLimits = NoteLimits;
};
