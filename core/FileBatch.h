// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/FileStamp.h"

#include <QByteArray>
#include <QFileDevice>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryFile;

// Replaces files, each one atomically: its bytes go to a hidden temporary
// beside it, are flushed to the disk, and the temporary is then renamed over
// it, so a crash or a full disk at any moment leaves the old file or the new
// one, and never a part.
//
// A link is written through to the file at the end of its chain, and the
// temporary goes beside that file, so the rename stays on one file system. A
// link whose chain ends at no file yet is followed only as far as the folder
// the link lies in: no new file is ever made outside it through a link.
// A link is followed only when this user, root or the owner of the folder it
// lies in made it: in a folder other users may write, one of them could
// point a link at a private file of ours.
// A new file gets the mode the user's umask leaves of 0666, or the mode it
// is given (the file of a note renamed, the copy of a note's other version,
// takes the mode of the note's file, so a private note stays private); a
// file replaced keeps its mode. A disk or quota that is full fails with
// Failure::Kind::DiskFull and says so.
//
// Files added to one batch are flushed together: the bytes of a group of
// files are handed to the disk first and their flushes then overlap, instead
// of waiting for each file in turn (a thousand notes saved at once would feel
// that). A file is in place once commit() has returned; the batch renames in
// the order the files were added.
class FileBatch
{
public:
    FileBatch();
    // Removes the temporaries of the files not yet in place.
    ~FileBatch();
    FileBatch(const FileBatch &) = delete;
    FileBatch &operator=(const FileBatch &) = delete;

    // Writes bytes to a temporary for the file at path (a link is followed),
    // and returns the file's number in this batch (0, 1, ...). Throws Failure
    // ("cannot be created") when no temporary can be made there or the file
    // cannot be replaced, Failure(write error) when the bytes cannot all be
    // written; the file then keeps its number but is not replaced.
    // newMode: the mode the file gets when it is new (instead of the umask's).
    int add(const QString &path, const QByteArray &bytes, std::optional<unsigned> newMode = std::nullopt);
    // The same for a path given as the file system's bytes, for a file whose
    // name is not UTF-8 (a QString could not name it); shownPath stands for it
    // in the messages.
    // expected: when given, the file is put in place only while it still
    // has that stamp (none: while there is no file), looked at again right
    // before the rename, so that what another program wrote since the
    // caller's look is never replaced unseen.
    struct Expected
    {
        std::optional<FileStamp> stamp;
    };
    int addNative(const QByteArray &nativePath, const QByteArray &bytes, const QString &shownPath,
                  std::optional<unsigned> newMode = std::nullopt,
                  std::optional<Expected> expected = std::nullopt);

    // Puts every file added into place. Returns the message of each file that
    // could not be, by its number; the others are in place all the same.
    QMap<int, QString> commit();
    // The files left as they were because another program
    // wrote them after the caller's look (see Expected); each also has its
    // message in commit's answer.
    const QSet<int> &changedMeanwhile() const { return m_changedMeanwhile; }

    // Tests run this with each file's final path right before it is put in
    // place (after its bytes are flushed), to write the file as another
    // program could at that moment. Empty: nothing runs.
    using BeforeRename = std::function<void(const QByteArray &finalPath)>;
    static void setBeforeRenameForTests(BeforeRename hook);

    // Where a write to path lands: the file at the end of its chain of links,
    // as an absolute path whose folders hold no link. Throws Failure when the
    // chain loops, when it ends at no file and outside the folder of path,
    // when a link in it is another user's (see above), or when the folder of
    // the file does not exist.
    static QString finalTarget(const QString &path);
    // The same in the file system's bytes; shownPath names the path in the messages.
    static QByteArray nativeFinalTarget(const QByteArray &nativePath, const QString &shownPath);

    // The permission bits a new file gets: 0666 less the process's umask.
    static unsigned newFileMode();
    // The permission bits of the file at nativePath (a link is followed), to
    // give a new file for the same note; none when there is no file.
    static std::optional<unsigned> modeOfNative(const QByteArray &nativePath);

    // Makes a new file at path holding bytes, as atomically as a replace (a
    // temporary, flushed, then put in place), but never in place of anything
    // already there, not even a dangling link. Returns false when the name is
    // taken; throws Failure when the file cannot be made or written. It gets
    // mode, or the umask's.
    static bool createNew(const QString &path, const QByteArray &bytes,
                          std::optional<unsigned> mode = std::nullopt);
    // The same with a copy of the regular file at sourceNativePath (the file
    // system's bytes), read in pieces, with that file's mode. Throws Failure
    // when it cannot be read or lies behind another user's link.
    static bool createNewCopy(const QString &path, const QByteArray &sourceNativePath);

    // Removes the temporaries that a write cut short by a crash left in the
    // folder (only while no other copy writes there). Returns how many.
    static int removeStaleTemporaries(const QString &folder);
    // The same for the entries a listing of nativeFolder found (the file
    // system's bytes), which spares listing it again.
    static int removeStaleTemporaries(const QByteArray &nativeFolder, const QList<QByteArray> &names);
    // Whether a file so named is the temporary of a write.
    static bool isTemporaryName(QByteArrayView name);

private:
    struct Staged;
    void flushStaged();

    std::vector<std::unique_ptr<Staged>> m_staged;
    QMap<int, QString> m_failures;
    QSet<int> m_changedMeanwhile;
    int m_count = 0;
    std::optional<unsigned> m_newFileMode; // read once per batch
};
