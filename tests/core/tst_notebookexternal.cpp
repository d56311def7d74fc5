// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Files written by other programs while the notebook is open: a note not
// edited here takes the other program's text, one edited in both places keeps
// both versions, and names added to the list file become tabs.
#include "FixedClock.h"
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/Notebook.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Names = QList<QByteArray>;
using TestFiles::crlf;
using TestFiles::inodeOf;
using TestFiles::modeOf;
using TestFiles::readRaw;
using TestFiles::writeRaw;

namespace { } // namespace

class TestNotebookExternal : public QObject, protected NotebookFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void noteChangedElsewhere_data();
    void noteChangedElsewhere();
    void otherVersionNeverReplacesAFile();
    void otherVersionNames_data();
    void otherVersionNames();
    void listChangedElsewhere_data();
    void listChangedElsewhere();
    void readOnlyNotebookTakesNothingIn();
    void lookAtOneNote();
    void newFilesOfAPrivateNote_data();
    void newFilesOfAPrivateNote();
    void linkOfAnotherUserIsNotFollowed();
    void notesNotEditedKeepTheirBytes();
    void writtenBetweenLookAndRename_data();
    void writtenBetweenLookAndRename();
    void olderVersionPutBackKeepsOurs();
    void wholeFolderRemovedWhileRunning();

private:
    // The files in the memo folder other than the given notes' own.
    QStringList otherFiles(const Names &notes) const;
};

void TestNotebookExternal::init()
{
    QVERIFY(makeFolder());
}

// A note never edited here keeps its file's bytes, whatever its line ends,
// at exit too; one typed back to its text likewise.
void TestNotebookExternal::notesNotEditedKeepTheirBytes()
{
    writeNotebook({{"L", "lf\nonly\n"}, {"C", "cr\ronly"}, {"T", "typed\nback"}});
    const quint64 inodeL = inodeOf(memoFile("L"));
    const quint64 inodeC = inodeOf(memoFile("C"));
    const quint64 inodeT = inodeOf(memoFile("T"));
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.storeText(2, "typed\r\nback\r\n"); // the edit area's form of the same text
    notebook.save();
    notebook.save();
    QCOMPARE(readRaw(memoFile("L")), QByteArray("lf\nonly\n"));
    QCOMPARE(readRaw(memoFile("C")), QByteArray("cr\ronly"));
    QCOMPARE(readRaw(memoFile("T")), QByteArray("typed\nback"));
    QCOMPARE(inodeOf(memoFile("L")), inodeL);
    QCOMPARE(inodeOf(memoFile("C")), inodeC);
    QCOMPARE(inodeOf(memoFile("T")), inodeT);
    QVERIFY(notebook.takeNotices().isEmpty());
    // An edit is written in the saved form.
    notebook.storeText(0, "lf\nonly\nmore");
    notebook.save();
    QCOMPARE(readRaw(memoFile("L")), QByteArray("lf\r\nonly\r\nmore\r\n"));
}

// Another program writes an edited note's file after the notebook looked at
// it and before the rename (the hook runs right there): its version is never
// replaced unseen. One that is complete is kept beside before ours is
// written; one still being written is waited for, and kept whole.
void TestNotebookExternal::writtenBetweenLookAndRename_data()
{
    QTest::addColumn<bool>("renamedIn"); // a sync tool's rename, else a slow writer in place
    QTest::newRow("renamed in by a sync tool") << true;
    QTest::newRow("written in place, slowly") << false;
}

void TestNotebookExternal::writtenBetweenLookAndRename()
{
    QFETCH(bool, renamedIn);
    writeNotebook({{"B", "b\r\n"}});
    FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.storeText(0, "ours\r\n");
    const QByteArray first("theirs, first part\r\n");
    const QByteArray rest("theirs, the rest\r\n");
    int hooked = 0;
    FileBatch::setBeforeRenameForTests([&](const QByteArray &finalPath) {
        if (!finalPath.endsWith("/B.txt") || hooked++)
            return;
        if (renamedIn) {
            writeRaw(memoFile("B") + QStringLiteral(".sync"), first + rest);
            ::rename(QFile::encodeName(memoFile("B") + QStringLiteral(".sync")).constData(),
                     QFile::encodeName(memoFile("B")).constData());
            clock.advanceSeconds(10); // settled by the time it is looked at again
        } else {
            writeRaw(memoFile("B"), first); // the writer has not finished
        }
    });
    const auto unhook = qScopeGuard([] { FileBatch::setBeforeRenameForTests({}); });

    const Notebook::SaveResult saved = notebook.saveChanges();
    QVERIFY2(saved.errors.isEmpty(), qPrintable(saved.errors.join(QLatin1Char('\n'))));
    if (!renamedIn) {
        // Not written over, nor kept half-way: ours waits.
        QCOMPARE(saved.takenIn.waiting, QList<int> {0});
        QCOMPARE(readRaw(memoFile("B")), first);
        QCOMPARE(otherFiles({"B"}), QStringList());
        QVERIFY(notebook.texts().at(0).dirty);
        // The writer finishes; a while later the save goes through.
        QFile file(memoFile("B"));
        QVERIFY(file.open(QIODevice::Append));
        file.write(rest);
        file.close();
        clock.advanceSeconds(10);
        const Notebook::SaveResult again = notebook.saveChanges();
        QVERIFY(again.errors.isEmpty());
        QVERIFY(again.takenIn.waiting.isEmpty());
    }
    QCOMPARE(readRaw(memoFile("B")), QByteArray("ours\r\n"));
    const QStringList beside = otherFiles({"B"});
    QCOMPARE(beside.size(), 1);
    QCOMPARE(readRaw(memoDir() + beside.first()), first + rest);
    QCOMPARE(notebook.takeNotices().size(), 1);
}

// A sync tool puts back an older version of a note saved here: the note
// takes it, and the text it held is kept beside, named for this side.
void TestNotebookExternal::olderVersionPutBackKeepsOurs()
{
    writeNotebook({{"B", "b\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.storeText(0, "ours\r\n");
    notebook.save();
    writeRaw(memoFile("B"), "old\r\n");
    QFile file(memoFile("B"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    file.close();

    const Notebook::OutsideChanges changes = notebook.takeInOutsideChanges();
    QCOMPARE(changes.reloaded, QList<int> {0});
    QCOMPARE(notebook.texts().at(0).text, QByteArray("old\r\n"));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("old\r\n"));
    const QStringList beside = otherFiles({"B"});
    QCOMPARE(beside.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^B \\(ここで保存 \\d{4}-\\d\\d-\\d\\d \\d{6}\\)\\.txt$"))
                 .match(beside.first())
                 .hasMatch(),
             qPrintable(beside.first()));
    QCOMPARE(readRaw(memoDir() + beside.first()), QByteArray("ours\r\n"));
    const QStringList notices = notebook.takeNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().contains(beside.first()));
    // Nothing more happens at the next look or save.
    QVERIFY(notebook.takeInOutsideChanges().isEmpty());
    notebook.save();
    QCOMPARE(otherFiles({"B"}), beside);
}

// The whole notebook folder removed while the program runs: the next save
// makes its path again and writes every note and the list.
void TestNotebookExternal::wholeFolderRemovedWhileRunning()
{
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.storeText(1, "typed\r\n");
    QVERIFY(QDir(path(QString())).removeRecursively());
    notebook.save();
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a\r\n"));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("typed\r\n"));
    QCOMPARE(readRaw(tabsFile()), crlf({"A", "B"}));
}

QStringList TestNotebookExternal::otherFiles(const Names &notes) const
{
    QStringList out = QDir(memoDir()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QByteArray &note : notes)
        out.removeAll(QFile::decodeName(note) + QStringLiteral(".txt"));
    return out;
}

void TestNotebookExternal::noteChangedElsewhere_data()
{
    QTest::addColumn<QString>("how"); // "exit": save; "autosave": look, then saveChanges; "look": only look
    QTest::addColumn<QByteArray>("typed"); // the text given to B here, if any
    QTest::addColumn<QByteArray>("onDisk"); // what another program leaves in B.txt; "-" removes it
    QTest::addColumn<QByteArray>("file"); // B.txt afterwards
    QTest::addColumn<QByteArray>("note"); // B's text afterwards
    QTest::addColumn<bool>("written"); // whether the notebook wrote B.txt
    QTest::addColumn<bool>("keptBeside"); // whether the other version was kept beside B.txt
    QTest::addColumn<int>("notices");

    const QByteArray theirs("theirs\r\n");
    const QByteArray ours("ours\r\n");
    // Not edited here: the file's new text is taken in and the file is left alone.
    for (const char *how : {"exit", "autosave", "look"}) {
        QTest::addRow("not edited, changed on disk, %s", how)
            << how << QByteArray() << theirs << theirs << theirs << false << false << 0;
    }
    QTest::newRow("not edited, changed on disk, same size")
        << "exit" << QByteArray() << QByteArray("B\r\n") << QByteArray("B\r\n") << QByteArray("B\r\n")
        << false << false << 0;
    QTest::newRow("not edited, emptied on disk")
        << "exit" << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false << false << 0;
    QTest::newRow("not edited, LF line ends on disk")
        << "exit" << QByteArray() << QByteArray("lf\nonly") << QByteArray("lf\nonly")
        << QByteArray("lf\r\nonly\r\n") << false << false << 0;
    // Cut at a NUL like a note at the start: kept until edited here, and said so.
    QTest::newRow("not edited, a NUL on disk")
        << "exit" << QByteArray() << QByteArray("cut\r\n\0tail", 10) << QByteArray("cut\r\n\0tail", 10)
        << QByteArray("cut\r\n") << false << false << 1;
    // Its text would be lost.
    QTest::newRow("not edited, removed meanwhile, exit")
        << "exit" << QByteArray() << QByteArray("-") << QByteArray("b\r\n") << QByteArray("b\r\n") << true
        << false << 0;
    QTest::newRow("not edited, removed meanwhile, autosave")
        << "autosave" << QByteArray() << QByteArray("-") << QByteArray("<missing>") << QByteArray("b\r\n")
        << false << false << 0;
    // Edited in both places: ours is saved, theirs kept beside, and said once.
    for (const char *how : {"exit", "autosave"}) {
        QTest::addRow("edited, changed on disk, %s", how)
            << how << ours << theirs << ours << ours << true << true << 1;
    }
    QTest::newRow("edited, emptied on disk")
        << "exit" << ours << QByteArray() << ours << ours << true << true << 1;
    QTest::newRow("edited, changed on disk to the same text")
        << "exit" << ours << ours << ours << ours << false << false << 0;
    QTest::newRow("edited, file unchanged")
        << "exit" << ours << QByteArray("=") << ours << ours << true << false << 0;
    QTest::newRow("edited, removed meanwhile")
        << "exit" << ours << QByteArray("-") << ours << ours << true << false << 0;
    // Edited here and then typed back: nothing to keep from either side.
    QTest::newRow("edited back, changed on disk")
        << "exit" << QByteArray("b\r\n") << theirs << theirs << theirs << false << false << 0;
}

void TestNotebookExternal::noteChangedElsewhere()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, note);
    QFETCH(bool, written);
    QFETCH(bool, keptBeside);
    QFETCH(int, notices);

    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}});
    FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    if (!typed.isEmpty()) {
        notebook.storeText(1, "typed");
        notebook.storeText(1, typed);
    }
    if (onDisk == "-")
        QVERIFY(QFile::remove(memoFile("B")));
    else if (onDisk != "=")
        writeRaw(memoFile("B"), onDisk); // in place: the inode stays
    const quint64 inodeBefore = inodeOf(memoFile("B"));
    const quint64 inodeOfA = inodeOf(memoFile("A"));
    // The other program is done with it (a file still being written waits).
    clock.advanceSeconds(10);

    QStringList errors;
    Notebook::OutsideChanges changes;
    if (how == "exit") {
        notebook.save();
    } else {
        changes = notebook.takeInOutsideChanges();
        if (how == "autosave")
            errors = notebook.saveChanges().errors;
    }

    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(readRaw(memoFile("B")), file);
    QCOMPARE(notebook.texts().at(1).text, note);
    QCOMPARE(inodeOf(memoFile("B")) != inodeBefore, written);
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a\r\n"));
    QCOMPARE(inodeOf(memoFile("A")), inodeOfA);
    if (how != "exit")
        QCOMPARE(changes.reloaded, typed.isEmpty() && onDisk != "-" ? QList<int> {1} : QList<int> {});

    const QStringList beside = otherFiles({"A", "B"});
    const QStringList messages = notebook.takeNotices();
    QCOMPARE(messages.size(), notices);
    if (keptBeside) {
        QCOMPARE(beside.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^B \\(ほかで変更 \\d{4}-\\d\\d-\\d\\d \\d{6}\\)\\.txt$"))
                     .match(beside.first())
                     .hasMatch(),
                 qPrintable(beside.first()));
        const QString copy = memoDir() + beside.first();
        QCOMPARE(readRaw(copy), onDisk);
        QVERIFY2(messages.first().contains(memoFile("B")) && messages.first().contains(copy),
                 qPrintable(messages.first()));
    } else {
        QCOMPARE(beside, QStringList());
    }
    QVERIFY(notebook.takeNotices().isEmpty());
    // Whatever happened is the new starting point: the next save writes nothing.
    const quint64 inodeAfter = inodeOf(memoFile("B"));
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(inodeOf(memoFile("B")), inodeAfter);
    QCOMPARE(otherFiles({"A", "B"}), beside);
}

// The other version goes to a free name: a file or link already at the first
// one stays as it is.
void TestNotebookExternal::otherVersionNeverReplacesAFile()
{
    writeNotebook({{"B", "b\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.storeText(0, "ours");
    writeRaw(memoFile("B"), "theirs\r\n");
    const QDateTime changed(QDate(2026, 12, 15), QTime(10, 30));
    QFile file(memoFile("B"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
    file.close();
    const QString first = NoteFiles::otherVersionPath(memoDir(), "B", changed, 1);
    const QString second = NoteFiles::otherVersionPath(memoDir(), "B", changed, 2);
    const QString third = NoteFiles::otherVersionPath(memoDir(), "B", changed, 3);
    writeRaw(first, "someone's file\r\n");
    QVERIFY(QFile::link(QStringLiteral("nowhere.txt"), second));

    notebook.save();

    QCOMPARE(readRaw(memoFile("B")), QByteArray("ours\r\n"));
    QCOMPARE(readRaw(first), QByteArray("someone's file\r\n"));
    QCOMPARE(QFileInfo(second).symLinkTarget(), memoDir() + QStringLiteral("nowhere.txt"));
    QCOMPARE(readRaw(third), QByteArray("theirs\r\n"));
    const QStringList messages = notebook.takeNotices();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(third), qPrintable(messages.first()));
}

void TestNotebookExternal::otherVersionNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QString>("fileName");

    const QString tag = QStringLiteral(" (ほかで変更 2026-12-15 103000");
    QTest::newRow("first") << QByteArray("memo") << 1
                           << QStringLiteral("memo") + tag + QStringLiteral(").txt");
    QTest::newRow("third") << QByteArray("memo") << 3
                           << QStringLiteral("memo") + tag + QStringLiteral(" 3).txt");
    QTest::newRow("Japanese") << QByteArray("日本語") << 1
                              << QStringLiteral("日本語") + tag + QStringLiteral(").txt");
    // The longest tab name is shortened to 255 bytes in all: 215 are left for it.
    QTest::newRow("long") << QByteArray(251, 'x') << 1
                          << QString(215, QLatin1Char('x')) + tag + QStringLiteral(").txt");
    // Shortened by whole characters (three bytes each), never in the middle of one.
    QTest::newRow("long Japanese") << QByteArray("あ").repeated(83) << 1
                                   << QStringLiteral("あ").repeated(71) + tag + QStringLiteral(").txt");
}

// The name says what the file is, and always fits a file name.
void TestNotebookExternal::otherVersionNames()
{
    QFETCH(QByteArray, name);
    QFETCH(int, attempt);
    QFETCH(QString, fileName);

    const QString path = NoteFiles::otherVersionPath(memoDir(), name,
                                                     QDateTime(QDate(2026, 12, 15), QTime(10, 30)), attempt);
    QCOMPARE(path, memoDir() + fileName);
    QVERIFY(QFile::encodeName(fileName).size() <= 255);
}

void TestNotebookExternal::listChangedElsewhere_data()
{
    QTest::addColumn<QStringList>(
        "here"); // done here first: "remove N", "rename N M", "new", "move", "write"
    QTest::addColumn<Names>("list"); // the list another program then writes
    QTest::addColumn<Names>("files"); // the notes it writes with it (text: the name)
    QTest::addColumn<Names>("added"); // names a look takes in
    QTest::addColumn<Names>("names"); // the tabs after it
    QTest::addColumn<Names>("written"); // the list after the save (names when empty)

    QTest::newRow("a line added") << QStringList() << Names {"a", "b", "c", "d"} << Names {"c", "d"}
                                  << Names {"c", "d"} << Names {"a", "b", "c", "d"} << Names();
    // Its note may be on its way (a sync tool brought the list first): no
    // tab yet, but the name stays in the list.
    QTest::newRow("a line added, no file") << QStringList() << Names {"a", "b", "c"} << Names() << Names()
                                           << Names {"a", "b"} << Names {"a", "b", "c"};
    QTest::newRow("a line added twice, one a tab already")
        << QStringList() << Names {"a", "c", "b", "c", "a"} << Names {"c"} << Names {"c"}
        << Names {"a", "c", "b"} << Names();
    // Deleted elsewhere and not edited here: the tab goes too.
    QTest::newRow("lines removed and reordered")
        << QStringList() << Names {"b"} << Names() << Names() << Names {"b"} << Names();
    QTest::newRow("a line added while ours waits to be written")
        << QStringList {"move"} << Names {"a", "b", "c"} << Names {"c"} << Names {"c"}
        << Names {"b", "a", "c"} << Names();
    QTest::newRow("deleted here, still in the other list")
        << QStringList {"remove a"} << Names {"a", "b", "c"} << Names {"c"} << Names {"c"} << Names {"b", "c"}
        << Names();
    QTest::newRow("deleted here and written, listed again elsewhere")
        << QStringList {"remove a", "write"} << Names {"a", "b", "c"} << Names {"c"} << Names {"c"}
        << Names {"b", "c"} << Names();
    QTest::newRow("renamed here and written, old name listed again elsewhere")
        << QStringList {"rename a z", "write"} << Names {"a", "b"} << Names() << Names() << Names {"z", "b"}
        << Names();
    // What we wrote is the new starting point: our own new tab is no addition.
    QTest::newRow("a line added after our write")
        << QStringList {"new", "write"} << Names {"a", "b", "2", "c"} << Names {"c"} << Names {"c"}
        << Names {"a", "b", "2", "c"} << Names();
    // Edited here, deleted elsewhere: our change wins, nothing is lost.
    QTest::newRow("deleted elsewhere, edited here")
        << QStringList {"edit b"} << Names {"a"} << Names() << Names() << Names {"a", "b"} << Names();
    // Renamed elsewhere: the old tab goes, the new name comes with its note.
    QTest::newRow("renamed elsewhere") << QStringList {"unlink b"} << Names {"a", "r"} << Names {"r"}
                                       << Names {"r"} << Names {"a", "r"} << Names();
    QTest::newRow("moved elsewhere") << QStringList() << Names {"b", "a"} << Names() << Names()
                                     << Names {"b", "a"} << Names();
}

// What another program changes in the list while the notebook is open is
// merged with the tabs: names added join with their notes, names deleted or
// renamed there leave unless edited here, nothing the user removed here comes
// back.
void TestNotebookExternal::listChangedElsewhere()
{
    QFETCH(QStringList, here);
    QFETCH(Names, list);
    QFETCH(Names, files);
    QFETCH(Names, added);
    QFETCH(Names, names);
    QFETCH(Names, written);

    writeNotebook({{"a", "a\r\n"}, {"b", "b\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    for (const QString &step : here) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() == "remove")
            notebook.remove(int(notebook.names().indexOf(words.at(1).toUtf8())));
        else if (words.first() == "rename")
            notebook.rename(int(notebook.names().indexOf(words.at(1).toUtf8())), words.at(2).toUtf8());
        else if (words.first() == "new")
            notebook.addNew();
        else if (words.first() == "move")
            notebook.move(0, 1);
        else if (words.first() == "write")
            QVERIFY(notebook.saveChanges().errors.isEmpty());
        else if (words.first() == "edit")
            notebook.storeText(int(notebook.names().indexOf(words.at(1).toUtf8())), "edited\r\n");
        else if (words.first() == "unlink")
            QVERIFY(QFile::remove(memoFile(words.at(1).toUtf8())));
    }
    for (const QByteArray &name : files)
        writeRaw(memoFile(name), name + "\r\n");
    writeRaw(tabsFile(), crlf(list));

    QCOMPARE(notebook.takeInOutsideChanges().added, added);
    QCOMPARE(notebook.names(), names);
    QCOMPARE(notebook.texts().size(), names.size());
    for (const QByteArray &name : added)
        QCOMPARE(notebook.texts().at(notebook.names().indexOf(name)).text, name + "\r\n");
    // A second look finds nothing new.
    QCOMPARE(notebook.takeInOutsideChanges().added, Names());

    notebook.save();
    QCOMPARE(readRaw(tabsFile()), crlf(written.isEmpty() ? names : written));
    for (const QByteArray &name : added)
        QCOMPARE(readRaw(memoFile(name)), name + "\r\n");
    QVERIFY(notebook.takeNotices().isEmpty());
}

// A read-only notebook neither takes in nor writes anything.
// A look at one note (a tab being chosen) reads that note's file and the
// list, and leaves the other notes for the next full look.
void TestNotebookExternal::lookAtOneNote()
{
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    writeRaw(memoFile("A"), "theirs A\r\n");
    writeRaw(memoFile("B"), "theirs B\r\n");
    writeRaw(memoFile("C"), "c\r\n");
    writeRaw(tabsFile(), crlf({"A", "B", "C"}));

    Notebook::OutsideChanges changes = notebook.takeInOutsideChanges(1);
    QCOMPARE(changes.reloaded, QList<int> {1});
    QCOMPARE(changes.added, (Names {"C"}));
    QCOMPARE(notebook.texts().at(0).text, QByteArray("a\r\n"));
    QCOMPARE(notebook.texts().at(1).text, QByteArray("theirs B\r\n"));
    QCOMPARE(notebook.texts().at(2).text, QByteArray("c\r\n"));

    changes = notebook.takeInOutsideChanges();
    QCOMPARE(changes.reloaded, QList<int> {0});
    QCOMPARE(notebook.texts().at(0).text, QByteArray("theirs A\r\n"));
    QVERIFY(notebook.takeNotices().isEmpty());
}

void TestNotebookExternal::readOnlyNotebookTakesNothingIn()
{
    writeNotebook({{"a", "a\r\n"}, {"b", "b\r\n"}});
    const QByteArray cutList("a\r\nb\r\n\0", 7);
    writeRaw(tabsFile(), cutList);
    Notebook notebook;
    QVERIFY(!TestFiles::failureOf([&] { notebook.load(tabsFile(), memoDir()); }).isEmpty());
    QVERIFY(notebook.isReadOnly());
    writeRaw(memoFile("b"), "theirs\r\n");
    writeRaw(memoFile("c"), "c\r\n");
    const QByteArray otherList("a\r\nb\r\nc\r\n");
    writeRaw(tabsFile(), otherList);

    const Notebook::OutsideChanges changes = notebook.takeInOutsideChanges();
    QVERIFY(changes.reloaded.isEmpty() && changes.added.isEmpty());
    notebook.save();
    QCOMPARE(notebook.names(), (Names {"a", "b"}));
    QCOMPARE(notebook.texts().at(1).text, QByteArray("b\r\n"));
    QCOMPARE(readRaw(tabsFile()), otherList);
    QCOMPARE(readRaw(memoFile("b")), QByteArray("theirs\r\n"));
    QCOMPARE(otherFiles({"a", "b", "c"}), QStringList());
}

// A new file for a note that has one (its file under a new name, the other
// version kept beside it) is as private as the note's file; a new tab's file
// gets the umask's mode.
void TestNotebookExternal::newFilesOfAPrivateNote_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("renamed") << "renamed";
    QTest::newRow("other version kept") << "other version";
    QTest::newRow("other version past the note limits, copied") << "copied";
}

void TestNotebookExternal::newFilesOfAPrivateNote()
{
    QFETCH(QString, how);
    writeNotebook({{"A", "a\r\n"}});
    QCOMPARE(::chmod(QFile::encodeName(memoFile("A")).constData(), 0600), 0);
    const mode_t saved = ::umask(0022);
    const auto restore = qScopeGuard([saved] { ::umask(saved); });
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.addNew();
    if (how == "renamed") {
        QVERIFY(notebook.rename(0, "B"));
    } else {
        notebook.storeText(0, "ours");
        writeRaw(memoFile("A"), QByteArray(100, 't')); // in place: still 0600
        if (how == "copied")
            notebook.setNoteLimits({50, 0, 0});
    }
    notebook.save();

    QCOMPARE(modeOf(memoFile("1")), 0644);
    if (how == "renamed") {
        QCOMPARE(readRaw(memoFile("B")), QByteArray("a\r\n"));
        QCOMPARE(modeOf(memoFile("B")), 0600);
        return;
    }
    QCOMPARE(readRaw(memoFile("A")), QByteArray("ours\r\n"));
    QCOMPARE(modeOf(memoFile("A")), 0600);
    const QStringList beside = otherFiles({"A", "1"});
    QCOMPARE(beside.size(), 1);
    QCOMPARE(readRaw(memoDir() + beside.first()), QByteArray(100, 't'));
    QCOMPARE(modeOf(memoDir() + beside.first()), 0600);
}

// In a memo folder another user may write, that user's link in place of a
// note edited here would lead the write (and the copy of the other version)
// to a private file of ours: the note is not saved, the message names the
// link, and nothing is read, copied or written through it.
void TestNotebookExternal::linkOfAnotherUserIsNotFollowed()
{
    if (::geteuid() != 0)
        QSKIP("a link owned by another user takes root to make");
    writeNotebook({{"A", "a\r\n"}});
    const QString secret = path(QStringLiteral("secret.txt"));
    writeRaw(secret, "secret\r\n");
    QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("Memo"))).constData(), 0777), 0);
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.storeText(0, "ours");
    QVERIFY(QFile::remove(memoFile("A")));
    const QByteArray link = QFile::encodeName(memoFile("A"));
    QCOMPARE(::symlink("../secret.txt", link.constData()), 0);
    QCOMPARE(::lchown(link.constData(), 54321, 54321), 0);

    const QString message = FileMessages::untrustedLink(memoFile("A"), QStringLiteral("uid 54321"));
    QCOMPARE(notebook.saveChanges().errors, QStringList {message});
    QCOMPARE(TestFiles::failureOf([&] { notebook.save(); }), message);
    QCOMPARE(readRaw(secret), QByteArray("secret\r\n"));
    QCOMPARE(QFileInfo(memoFile("A")).symLinkTarget(), path(QStringLiteral("secret.txt")));
    QCOMPARE(otherFiles({"A"}), QStringList());
    QVERIFY(notebook.takeNotices().isEmpty());
    QCOMPARE(notebook.texts().at(0).text, QByteArray("ours"));
}

QTEST_GUILESS_MAIN(TestNotebookExternal)
#include "tst_notebookexternal.moc"
