// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/FileStamp.h"
#include "core/LineList.h"
#include "core/TextEncoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// One note's file in the memo folder: where it lies and how it is named
// (under the tab's name, or under its code page 932 bytes as Windows left it),
// how it is read (its encoding, the note limits, a NUL byte), and how another
// program's version of it is kept beside it. Knows nothing of the notebook.
// Qt Core only.
namespace NoteFiles {

// Extension of the per-tab text files.
inline const QString Extension = QStringLiteral(".txt");

// The largest file name the file systems here take, in bytes.
constexpr int MaxFileNameBytes = 255;

// Whether a tab name can stand as a file name in the memo folder: short
// enough, no '/', NUL or line break, and UTF-8 (paths are UTF-8 here).
bool isUsableName(const QByteArray &name);
// The same for a name read from the list file, whose note may lie under its
// name's code page 932 bytes (as Windows left it): its length is judged by
// the shortest file name it can have.
bool isListedName(const QByteArray &name);
// Whether the note of the tab name can lie in the file named fileName (its
// code page 932 bytes; empty: the name itself): the file name's own bytes
// are what must fit.
bool isUsableFileName(const QByteArray &name, const QByteArray &fileName);

// The path of the file of the tab name in memoDir ("…/" at its end).
QString textFilePath(const QString &memoDir, const QByteArray &name);

// The names of notes that other files in memoDir belong to: a sync tool's
// conflict copy ("<name>.sync-conflict-<date>-<time>-<id>.txt"), another
// version kept beside ("<name> (ほかで変更 …).txt", "<name> (ここで保存 …).txt")
// and a file a sync tool is still bringing in (".syncthing.<name>.txt.tmp",
// "~syncthing~<name>.txt.tmp"). Only UTF-8 file names count.
QSet<QString> namesOfOtherFiles(const QString &memoDir);

// The path of a note's file in the file system's bytes: a file name that is
// not UTF-8 has no QString path.
QByteArray nativePath(const QByteArray &nativeMemoDir, const QByteArray &fileName);

// A note's file as the messages name it. A file under its name's code page
// 932 bytes is spelt with the tab's name, which a path here could not show.
QString shownPath(const QString &memoDir, const QByteArray &name, const QByteArray &fileName);

// Whether the note of the tab name has a file: under its name, or else under
// its name's code page 932 bytes, as Windows left it (then *fileName is set
// to those bytes; otherwise it is left empty). *size, when asked for, is the
// file's size in bytes.
bool find(const QByteArray &nativeMemoDir, const QByteArray &name, QByteArray *fileName,
          qint64 *size = nullptr);

// The entries of a folder as one listing found them, by name in the file
// system's bytes: what a lookup of many notes asks instead of a stat each.
// A name listed as a regular file is one; a link, or an entry the file system
// does not type, is looked at (a stat) when it matters.
class Listing
{
public:
    // Lists nativeFolder; an empty listing when it cannot be read (listed()
    // then says so).
    static Listing of(const QByteArray &nativeFolder);
    bool listed() const { return m_listed; }
    // Every entry's name, "." and ".." left out, in the order listed.
    const QList<QByteArray> &names() const { return m_names; }
    enum class Kind { Missing, File, Other };
    // What the listing holds under fileName: a regular file, something else
    // (a link, a folder, an entry of unknown type), or nothing.
    Kind kind(const QByteArray &fileName) const;
    // Whether the entry named so is a regular file, a link to one included
    // (a stat for an entry the listing could not tell).
    bool isFile(const QByteArray &nativeFolder, const QByteArray &fileName) const;

private:
    QList<QByteArray> m_names;
    QHash<QByteArray, Kind> m_kinds;
    bool m_listed = false;
};

// The same as find(), with the memo folder listed beforehand: a name the
// listing holds as a regular file is found without a stat; anything else is
// looked up as find() does (a link, or a file system that matches names
// without regard to case).
bool find(const QByteArray &nativeMemoDir, const Listing &listing, const QByteArray &name,
          QByteArray *fileName, qint64 *size = nullptr);

// A file's text as the notebook holds it (UTF-8), with the file's encoding.
// Valid UTF-8, nearly every file, is only scanned, never converted.
struct Text
{
    QByteArray text;
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
};
// Unknown: the text as shown, with a replacement mark for each byte that is
// not UTF-8; such a file is never written. utf8: the bytes are known to be
// valid UTF-8 (checked as they were read), and are not checked again.
Text decode(QByteArray bytes, bool utf8 = false);

// A note's file as read: what load and every later look at the file take
// from it.
struct Contents
{
    // UTF-8 in the saved form, whatever the file's encoding. For Unknown: the
    // bytes shown as far as they can be, never to be written.
    QByteArray text;
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    // False when the text was cut short at a NUL byte.
    bool complete = true;
    // Whether the file's bytes were exactly the saved form of text in encoding.
    bool exact = false;
    // The file's bytes as they were: kept when asked for, and for Unknown
    // (its message names the first offending byte).
    QByteArray bytes;
};

// The one way a note's file is read, at load and on every later look: by its
// path in the file system's bytes, held to limits, decoded from its encoding.
// Keeps the file's bytes in the result when keepBytes. Throws TextTooLarge
// for a file past the limits (before reading it whole), Failure when it
// cannot be read; std::bad_alloc passes.
Contents read(const QByteArray &nativePath, const TextLimits &limits, bool keepBytes = false);

// What a note's file held when the note was last read from it or written to
// it, so that a change by another program can be told from the note's own.
struct Seen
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
    // A text whose saved form it held (as UTF-8): the text read from it, or
    // the note's text written to it (which shares the note's bytes).
    QByteArray text;
    // The encoding it held text in.
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    // Whether its bytes were exactly the saved form of text in encoding.
    bool exact = false;
    // Whether it was last written here (not read): then its modification
    // time is that of the note's last write.
    bool ownWrite = false;
    // Whether the file, our own write with a stamp not settled yet, is being
    // compared with it elsewhere (see OwnWriteCheck): a look passes over it
    // while its stamp stays this one.
    bool checkPending = false;

    static Seen present(const FileStamp &stamp, const QByteArray &text, TextEncoding::Encoding encoding,
                        bool exact, bool ownWrite = false)
    {
        return {State::Present, stamp, stamp.settled(), text, encoding, exact, ownWrite};
    }
    // Whether a file now stamped so holds a version from before the note's
    // last write here (a sync tool put an older one back).
    bool olderThanOwnWrite(const FileStamp &now) const
    {
        return state == State::Present && ownWrite && now.modifiedNs < stamp.modifiedNs;
    }
    // Whether an equal stamp shows that the file was not written since.
    bool unchangedBy(const FileStamp &now) const
    {
        return state == State::Present && settled && now == stamp;
    }
    // Whether a file read now holds something else than this: its text, or
    // the same text in another encoding (which a write here would undo). A
    // text of ASCII only has the same bytes in UTF-8 and code page 932, and
    // reads as UTF-8.
    bool differsFrom(const Contents &file) const;
    // Whether the file at nativePath still holds the very bytes last written
    // here (in UTF-8, the saved form of text exactly): then it holds what was
    // seen, which a byte comparison tells without reading it as a note (the
    // usual look at a note written here a moment ago, whose stamp is not
    // settled yet). False when that cannot be told so.
    bool heldBy(const QByteArray &nativePath) const;
    // Whether the file's very bytes are known: it held the saved form of
    // text exactly, in UTF-8 (a cheap look: the bytes are not made).
    bool bytesKnown() const;
    // Those bytes, when bytesKnown().
    QByteArray savedBytes() const;
};

// The name under which the other version of the tab name's file, as a
// program changed it at time, is kept: "<name> (ほかで変更 <time>).txt",
// " 2", " 3", ... added inside the brackets when attempt > 1. A long name is
// shortened to fit a file name.
QString otherVersionPath(const QString &memoDir, const QByteArray &name, const QDateTime &time, int attempt,
                         const QString &label = QString());

// Keeps another program's version of the tab name's file, changed at the
// stamp's time, byte for byte under a new name in memoDir (never over a file
// that is there): bytes, or (when bytes is null) a copy of the file at
// nativePath. Returns the new file's path; throws Failure when no name could
// be made. label replaces "ほかで変更" in the name (see ownVersionLabel).
QString keepOtherVersion(const QString &memoDir, const QByteArray &name, const QByteArray &nativePath,
                         const QByteArray &bytes, const FileStamp &stamp, const QString &label = QString());

// The label of the copy that keeps the note's own text, as last written here,
// beside a file that another program put an older version back in:
// "<name> (ここで保存 <time of that write>).txt".
QString ownVersionLabel();

// The label of the copy that keeps another program's version beside the note:
// "<name> (ほかで変更 <time>).txt".
QString otherVersionLabel();

} // namespace NoteFiles
