// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The notebook's rules and files without a window: names and texts move
// together, New's numbers, Rename's refusals, unreadable files kept, and what a
// save and an autosave write.
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/Failure.h"
#include "core/Notebook.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using Names = QList<QByteArray>;
using TestFiles::crlf;
using TestFiles::failureOf;
using TestFiles::readRaw;
using TestFiles::writeRaw;

class TestNotebookModel : public QObject, protected NotebookFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void namesAndTextsMoveTogether();
    void moves_data();
    void moves();
    void newTabNumbers();
    void newTabNumbersWithoutFiles();
    void renameRefusals_data();
    void renameRefusals();
    void loadThenSaveRoundTrip();
    void unreadableFilesKept();
    void notesReadLater();
    void largeNotesReadAtLoad();
    void unreadNoteRenamed();
    void unreadableListFile_data();
    void unreadableListFile();
    void saveGoesOnAfterFailures();
    void saveChangesWritesOnlyWhatChanged();
    void changesWrittenInSteps();
    void unreadableMemoFolder_data();
    void unreadableMemoFolder();
    void tooLargeNotesSetAside();
    void longLinesSetAside();
    void unwritableFolders_data();
    void unwritableFolders();

private:
};

void TestNotebookModel::init()
{
    QVERIFY(makeFolder());
}

// Every change of the names takes the texts along, also when the list refuses
// a bad index.
void TestNotebookModel::namesAndTextsMoveTogether()
{
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"C", "c\r\n"}, {"D", "d\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    QCOMPARE(notebook.names(), (Names {"A", "B", "C", "D"}));
    QCOMPARE(notebook.tabs().currentIndex(), 0);

    notebook.move(0, 2);
    QCOMPARE(notebook.names(), (Names {"B", "C", "A", "D"}));
    QCOMPARE(texts(notebook), (Names {"b\r\n", "c\r\n", "a\r\n", "d\r\n"}));
    notebook.remove(1);
    QCOMPARE(notebook.names(), (Names {"B", "A", "D"}));
    QCOMPARE(texts(notebook), (Names {"b\r\n", "a\r\n", "d\r\n"}));

    QCOMPARE(failureOf([&] { notebook.remove(-1); }), QStringLiteral(" -1 番目のタブの削除に失敗しました。"));
    QCOMPARE(failureOf([&] { notebook.move(-1, 1); }), QStringLiteral("-1 番目のタブの参照に失敗しました。"));
    QCOMPARE(failureOf([&] { notebook.rename(3, "x"); }),
             QStringLiteral("3 番目のタブの参照に失敗しました。"));
    QCOMPARE(notebook.names().size(), notebook.texts().size());
    QCOMPARE(notebook.names(), (Names {"B", "A", "D"}));

    notebook.save();
    QCOMPARE(readRaw(tabsFile()), crlf({"B", "A", "D"}));
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a\r\n"));
    QCOMPARE(readRaw(memoFile("C")), QByteArray("c\r\n")); // a deleted tab's file stays
}

void TestNotebookModel::moves_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<Names>("names");

    QTest::newRow("0 to 2") << 0 << 2 << Names {"B", "C", "A", "D"};
    QTest::newRow("3 to 1") << 3 << 1 << Names {"A", "D", "B", "C"};
    QTest::newRow("1 to 2") << 1 << 2 << Names {"A", "C", "B", "D"};
    QTest::newRow("equal indices") << 2 << 2 << Names {"A", "B", "C", "D"};
}

// Every tab keeps its own text through a move, in memory and in the files
// the save writes.
void TestNotebookModel::moves()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(Names, names);

    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"C", "c\r\n"}, {"D", "d\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.move(from, to);
    QCOMPARE(notebook.names(), names);
    Names expected;
    for (const QByteArray &name : names)
        expected.append(name.toLower() + "\r\n");
    QCOMPARE(texts(notebook), expected);
    notebook.save();
    QCOMPARE(readRaw(tabsFile()), crlf(names));
    for (const QByteArray &name : names)
        QCOMPARE(readRaw(memoFile(name)), name.toLower() + "\r\n");
}

// New takes the count when free, else the next free number, and passes over
// numbers whose file lies in the memo folder or could not be read.
void TestNotebookModel::newTabNumbers()
{
    writeNotebook({{"0", "zero\r\n"}, {"2", QByteArray("cut\0tail", 8)}});
    writeRaw(memoFile("3"), "orphan\r\n");
    writeRaw(tabsFile(), crlf({"0", "2"}));
    Notebook notebook;
    QVERIFY(!failureOf([&] { notebook.load(tabsFile(), memoDir()); }).isEmpty());
    notebook.addNew(); // 2 is taken, 3 has a file
    QCOMPARE(notebook.names(), (Names {"0", "2", "4"}));
    notebook.remove(0);
    notebook.addNew(); // the count, 3, has a file; 4 is a tab
    QCOMPARE(notebook.names(), (Names {"2", "4", "5"}));
    QCOMPARE(texts(notebook), (Names {"cut\r\n", "", ""}));
}

// With no notes on the disk New counts 0, 1, 2; with 1 deleted the count, 2,
// is a tab and 3 comes; with every tab deleted it starts again at 0. What New
// made is written at the save, an empty note as an empty file.
void TestNotebookModel::newTabNumbersWithoutFiles()
{
    Notebook notebook;
    QCOMPARE(failureOf([&] { notebook.load(tabsFile(), memoDir()); }), QString());
    QCOMPARE(notebook.count(), 0);
    for (int i = 0; i < 3; ++i)
        notebook.addNew();
    QCOMPARE(notebook.names(), (Names {"0", "1", "2"}));
    notebook.remove(1);
    notebook.addNew();
    QCOMPARE(notebook.names(), (Names {"0", "2", "3"}));
    QCOMPARE(texts(notebook), (Names {"", "", ""}));
    while (notebook.count() > 0)
        notebook.remove(0);
    notebook.addNew();
    QCOMPARE(notebook.names(), Names {"0"});
    notebook.save();
    QCOMPARE(readRaw(tabsFile()), QByteArray("0\r\n"));
    QCOMPARE(readRaw(memoFile("0")), QByteArray());
}

void TestNotebookModel::renameRefusals_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("message"); // empty: the rename is taken

    const QString unusable = QStringLiteral("この名前はタブの名前に使えません。"
                                            "「/」を含まない、短めの名前にしてください");
    QTest::newRow("another tab's") << QByteArray(
        "B") << QStringLiteral("「B」という名前のタブはもうあります。別の名前にしてください");
    QTest::newRow("unread file's") << QByteArray("U")
                                   << QStringLiteral(
                                          "「U」のファイルは読めなかったため、この名前は使えません。"
                                          "別の名前にしてください");
    QTest::newRow("slash") << QByteArray("a/b") << unusable;
    QTest::newRow("line break") << QByteArray("a\nb") << unusable;
    QTest::newRow("not UTF-8") << QByteArray("bad\xff") << unusable;
    QTest::newRow("252 bytes") << QByteArray(252, 'x') << unusable;
    QTest::newRow("84 kanji, 252 bytes") << QStringLiteral("漢").repeated(84).toUtf8() << unusable;
    QTest::newRow("parent folder") << QByteArray("../escape") << unusable;
    QTest::newRow("CR") << QByteArray("a\rb") << unusable;
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << unusable;
    QTest::newRow("a file that is no tab")
        << QByteArray("old") << QStringLiteral("ファイル %1 がもうあります。別の名前にしてください");
    QTest::newRow("251 bytes") << QByteArray(251, 'x') << QString();
    QTest::newRow("83 kanji, 249 bytes") << QStringLiteral("漢").repeated(83).toUtf8() << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("Japanese") << QByteArray("日本語") << QString();
    QTest::newRow("dots") << QByteArray("..") << QString();
    QTest::newRow("same name") << QByteArray("A") << QString();
}

// A refused rename changes nothing; a taken one writes the text under the new
// name and leaves the old file alone.
void TestNotebookModel::renameRefusals()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, message);

    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"U", QByteArray("u\0", 2)}});
    writeRaw(memoFile("old"), "a deleted tab's text\r\n");
    if (message.contains(QLatin1String("%1")))
        message = message.arg(memoFile("old"));
    Notebook notebook;
    failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    notebook.remove(2);
    QCOMPARE(failureOf([&] { notebook.rename(0, name); }), message);
    if (!message.isEmpty()) {
        QCOMPARE(notebook.names(), (Names {"A", "B"}));
        notebook.save();
        QCOMPARE(readRaw(memoFile("old")), QByteArray("a deleted tab's text\r\n"));
        return;
    }
    QCOMPARE(notebook.names(), (Names {name, "B"}));
    notebook.save();
    QCOMPARE(readRaw(memoFile(name)), QByteArray("a\r\n"));
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a\r\n"));
    QCOMPARE(readRaw(tabsFile()), crlf({name, "B"}));
}

// What load reads, save writes back: the list in tab order without the names
// it passed over; a note not edited here stays as its file is (its own line
// ends), an edited one is written in the saved form (CR LF line ends).
void TestNotebookModel::loadThenSaveRoundTrip()
{
    writeNotebook({{"a", "one\ntwo"}, {"日本", "漢字\r\n"}, {"e", ""}});
    // Names that are no file name of the memo folder, though a file lies
    // under each: they are passed over and their files left alone.
    QVERIFY(QDir(memoDir()).mkpath(QStringLiteral("bad")));
    writeRaw(memoFile("bad/name"), "slash\r\n");
    writeRaw(path(QStringLiteral("outside.txt")), "outside\r\n");
    writeRaw(tabsFile(),
             crlf({"a", "missing", "日本", "a", "bad/name", QByteArray(252, 'x'), "../outside", "e", "e"}));
    Notebook notebook;
    QCOMPARE(failureOf([&] { notebook.load(tabsFile(), memoDir()); }), QString());
    QCOMPARE(notebook.names(), (Names {"a", "日本", "e"}));
    QCOMPARE(texts(notebook), (Names {"one\r\ntwo\r\n", "漢字\r\n", ""}));
    notebook.save();
    // A listed name without a note is no tab, but stays listed: its note may
    // still be on its way from another machine.
    QCOMPARE(readRaw(tabsFile()), crlf({"a", "missing", "日本", "e"}));
    QCOMPARE(readRaw(memoFile("a")), QByteArray("one\ntwo"));
    QCOMPARE(readRaw(memoFile("日本")), QByteArray("漢字\r\n"));
    QCOMPARE(readRaw(memoFile("e")), QByteArray());
    QCOMPARE(readRaw(memoFile("bad/name")), QByteArray("slash\r\n"));
    QCOMPARE(readRaw(path(QStringLiteral("outside.txt"))), QByteArray("outside\r\n"));
    notebook.storeText(0, "one\ntwo\nthree");
    notebook.save();
    QCOMPARE(readRaw(memoFile("a")), QByteArray("one\r\ntwo\r\nthree\r\n"));
}

// A text file that could not be read in full keeps its tab, its list line and
// its bytes until its text is changed.
void TestNotebookModel::unreadableFilesKept()
{
    const QByteArray cut("c1\r\nc2\0rest\r\n", 13);
    writeNotebook({{"A", "a\r\n"}, {"C", cut}});
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo/B.txt")));
    writeRaw(tabsFile(), crlf({"A", "B", "C"}));
    Notebook notebook;
    const QString message = failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    QVERIFY2(message.contains(memoFile("B")) && message.contains(memoFile("C")), qPrintable(message));
    QCOMPARE(texts(notebook), (Names {"a\r\n", "", "c1\r\nc2\r\n"}));

    notebook.save();
    QCOMPARE(readRaw(memoFile("C")), cut);
    QCOMPARE(readRaw(memoFile("B")), QByteArray("<folder>"));
    QCOMPARE(readRaw(tabsFile()), crlf({"A", "B", "C"}));

    notebook.storeText(2, "c1\r\nc2\r\nx");
    notebook.save();
    QCOMPARE(readRaw(memoFile("C")), QByteArray("c1\r\nc2\r\nx\r\n"));
}

// A notebook loaded with the first note only: the others are never written,
// looked at or taken for empty before they are read; once read they are as
// load would have read them, failures and another program's changes included.
void TestNotebookModel::notesReadLater()
{
    const QByteArray cut("c1\0rest\r\n", 9);
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"C", cut}, {"D", "d\r\n"}, {"E", "e\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir(), Notebook::Reading::FirstNote);
    QCOMPARE(notebook.names(), (Names {"A", "B", "C", "D", "E"}));
    QCOMPARE(notebook.notReadCount(), 4);
    QVERIFY(notebook.texts().at(0).isRead());
    QVERIFY(!notebook.texts().at(1).isRead());

    // Not read yet: a save at exit, an autosave and a look leave every file
    // as it is, even one removed or changed meanwhile.
    writeRaw(memoFile("D"), "theirs\r\n");
    QVERIFY(QFile::remove(memoFile("E")));
    notebook.storeText(0, "a2\r\n");
    QVERIFY(notebook.takeInOutsideChanges().isEmpty());
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QVERIFY(notebook.save().isEmpty());
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a2\r\n"));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("b\r\n"));
    QCOMPARE(readRaw(memoFile("D")), QByteArray("theirs\r\n"));
    QVERIFY(!QFile::exists(memoFile("E")));
    QCOMPARE(readRaw(tabsFile()), crlf({"A", "B", "C", "D", "E"}));

    // Text stored into a note not read yet goes over what it was read as.
    notebook.storeText(1, "b\r\nmore");
    QCOMPARE(notebook.texts().at(1).text, QByteArray("b\r\nmore"));
    QVERIFY(notebook.takeNotices().isEmpty());

    // One at least per call, whatever the deadline; the messages of load.
    QVERIFY(notebook.readNotes(QDeadlineTimer(0)).join(QLatin1Char('\n')).contains(memoFile("C")));
    QCOMPARE(notebook.texts().at(2).state, NoteState::KeptUntilEdited);
    QVERIFY(!notebook.texts().at(3).isRead());
    const QStringList messages = notebook.readNotes(QDeadlineTimer(QDeadlineTimer::Forever));
    QCOMPARE(notebook.notReadCount(), 0);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains(memoFile("E")), qPrintable(messages.join(QLatin1Char('\n'))));
    QCOMPARE(notebook.texts().at(3).text, QByteArray("theirs\r\n"));
    QCOMPARE(notebook.texts().at(4).state, NoteState::KeptUntilEdited);
    QCOMPARE(notebook.readNote(3), QStringList());

    notebook.save();
    QCOMPARE(readRaw(memoFile("B")), QByteArray("b\r\nmore\r\n"));
    QCOMPARE(readRaw(memoFile("C")), cut);
    QCOMPARE(readRaw(memoFile("D")), QByteArray("theirs\r\n"));
    QVERIFY(!QFile::exists(memoFile("E")));
}

// A note large enough to run out of memory is read by the load itself, so a
// notebook it turns read-only is read-only before anything is typed.
void TestNotebookModel::largeNotesReadAtLoad()
{
    // Lines of 64 bytes, CR LF included: no limit on a line's length is met.
    const QByteArray line = QByteArray(62, 'x') + "\r\n";
    const QByteArray large = line.repeated(Notebook::EagerReadBytes / line.size());
    const QByteArray below = large.chopped(1);
    writeNotebook({{"A", "a\r\n"}, {"B", below}, {"C", large}, {"D", "d\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir(), Notebook::Reading::FirstNote);
    QCOMPARE(notebook.notReadCount(), 2);
    QVERIFY(!notebook.texts().at(1).isRead());
    QVERIFY(notebook.texts().at(2).isRead());
    QCOMPARE(notebook.texts().at(2).text.size(), large.size());
    QVERIFY(!notebook.texts().at(3).isRead());
}

// A note cut short at a NUL renamed: the part that was read is written under
// the new name, the unread file stays as it is and keeps its name from
// other tabs.
void TestNotebookModel::unreadNoteRenamed()
{
    const QByteArray cut("kept\0tail\r\n", 11);
    writeNotebook({{"0", cut}, {"1", "one\r\n"}});
    Notebook notebook;
    QVERIFY(failureOf([&] { notebook.load(tabsFile(), memoDir()); }).contains(memoFile("0")));
    QCOMPARE(failureOf([&] { notebook.rename(0, "zero"); }), QString());
    QVERIFY(!failureOf([&] { notebook.rename(1, "0"); }).isEmpty());
    QCOMPARE(notebook.names(), (Names {"zero", "1"}));
    notebook.save();
    QCOMPARE(readRaw(memoFile("0")), cut);
    QCOMPARE(readRaw(memoFile("zero")), QByteArray("kept\r\n"));
    QCOMPARE(readRaw(tabsFile()), crlf({"zero", "1"}));
}

// A list file that could not be read makes the notebook read-only for the run:
// every change is refused with the reason, and nothing is written.
void TestNotebookModel::unreadableListFile_data()
{
    QTest::addColumn<bool>("folder"); // a folder in place of the list, else a list cut at a NUL
    QTest::addColumn<Names>("names");

    QTest::newRow("cut short at a NUL") << false << Names {"B"};
    QTest::newRow("folder in place") << true << Names {};
}

void TestNotebookModel::unreadableListFile()
{
    QFETCH(bool, folder);
    QFETCH(Names, names);

    writeNotebook({{"0", "precious\r\n"}, {"B", "b\r\n"}});
    if (folder) {
        QVERIFY(QFile::remove(tabsFile()));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Tabs.ini")));
    } else {
        writeRaw(tabsFile(),
                 QByteArray("B\r\n\0"
                            "0\r\n",
                            7));
    }
    const QByteArray list = readRaw(tabsFile());
    Notebook notebook;
    QVERIFY(failureOf([&] { notebook.load(tabsFile(), memoDir()); }).contains(tabsFile()));
    QVERIFY(notebook.listFileUnreadable());
    QVERIFY(notebook.isReadOnly());
    QCOMPARE(notebook.names(), names);
    QVERIFY(!failureOf([&] { notebook.addNew(); }).isEmpty());
    if (!folder) {
        QVERIFY(!notebook.isEditable(0));
        notebook.storeText(0, "changed");
        QCOMPARE(texts(notebook), Names {"b\r\n"});
        const QString refusal
            = QStringLiteral("ノートブックは読み取り専用で開いているため、この操作はできません"
                             "（タブの一覧 %1 を最後まで読めませんでした）")
                  .arg(tabsFile());
        QCOMPARE(failureOf([&] { notebook.addNew(); }), refusal);
        QCOMPARE(failureOf([&] { notebook.rename(0, "C"); }), refusal);
        QCOMPARE(failureOf([&] { notebook.remove(0); }), refusal);
    }
    QCOMPARE(notebook.names(), names);

    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(failureOf([&] { notebook.save(); }), QString());
    QCOMPARE(readRaw(tabsFile()), list);
    QCOMPARE(readRaw(memoFile("B")), QByteArray("b\r\n"));
    QCOMPARE(readRaw(memoFile("0")), QByteArray("precious\r\n"));
    QCOMPARE(QDir(memoDir()).entryList(QDir::Files | QDir::Hidden), (QStringList {"0.txt", "B.txt"}));
}

// A note that cannot be saved does not stop the others: their files and the
// list are written, one message names every failed file, and a file whose
// write failed part way keeps what it held. Notes not edited stay as their
// files are.
void TestNotebookModel::saveGoesOnAfterFailures()
{
    writeNotebook({{"A", "a"}, {"B", "old b\r\n"}, {"C", "c\r\n"}, {"D", "d"}});
    writeRaw(tabsFile(), crlf({"A", "B", "C", "D", "gone"}));
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.storeText(1, QByteArray(20000, 'b') + "old b\r\n");
    QVERIFY(QFile::remove(memoFile("C")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo/C.txt")));

    QString message;
    TestFiles::failureUnderFileSizeLimit(
        4096, [&] { notebook.save(); }, &message);

    QVERIFY2(message.contains(memoFile("B")) && message.contains(memoFile("C")), qPrintable(message));
    QVERIFY2(!message.contains(memoFile("A")) && !message.contains(memoFile("D")), qPrintable(message));
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a"));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("old b\r\n"));
    QCOMPARE(readRaw(memoFile("D")), QByteArray("d"));
    QCOMPARE(readRaw(tabsFile()), crlf({"A", "B", "C", "D", "gone"}));
    QCOMPARE(QDir(memoDir()).entryList(QDir::Files | QDir::Hidden),
             (QStringList {"A.txt", "B.txt", "D.txt"}));
}

// The autosave write touches only changed tabs, and the list only when names
// or order changed; a failed file stays marked and is written next time.
void TestNotebookModel::saveChangesWritesOnlyWhatChanged()
{
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    writeRaw(memoFile("A"), "changed elsewhere\r\n");
    writeRaw(tabsFile(), "A\r\nB\r\nlist elsewhere\r\n");
    notebook.storeText(1, "b2");
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(readRaw(memoFile("A")), QByteArray("changed elsewhere\r\n"));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("b2\r\n"));
    QCOMPARE(readRaw(tabsFile()), QByteArray("A\r\nB\r\nlist elsewhere\r\n"));

    notebook.move(1, 0);
    QVERIFY(QFile::remove(memoFile("B")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo/B.txt")));
    notebook.storeText(0, "b3");
    const QStringList errors = notebook.saveChanges().errors;
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(memoFile("B")), qPrintable(errors.first()));
    QCOMPARE(readRaw(tabsFile()), crlf({"B", "A", "list elsewhere"}));

    QVERIFY(QDir(memoDir()).rmdir(QStringLiteral("B.txt")));
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(readRaw(memoFile("B")), QByteArray("b3\r\n"));
    // A tab that only moved keeps its file as it is.
    QCOMPARE(readRaw(memoFile("A")), QByteArray("changed elsewhere\r\n"));
}

// A write in steps (prepared here, written elsewhere, taken in here): what
// happens to the notebook meanwhile is not lost or undone by its outcome, and
// a file another program wrote after the preparation is decided again.
void TestNotebookModel::changesWrittenInSteps()
{
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"C", "c\r\n"}, {"D", "d\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    for (int i = 0; i < 4; ++i)
        notebook.storeText(i, notebook.texts().at(i).text + "1");
    // Written as last read, so that the next write finds its own bytes.
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    for (int i = 0; i < 4; ++i)
        notebook.storeText(i, notebook.texts().at(i).text + "2");

    Notebook::PendingWrites writes = notebook.prepareChanges();
    QCOMPARE(writes.notes.size(), 4);
    notebook.storeText(0, "a typed meanwhile"); // A: edited again
    notebook.move(3, 0); // D: now first
    QCOMPARE(notebook.rename(3, "C2"), true); // C: renamed
    writeRaw(memoFile("B"), "theirs\r\n"); // B: changed elsewhere
    Notebook::runWrites(writes);
    const Notebook::SaveResult result = notebook.finishChanges(std::move(writes));

    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QCOMPARE(notebook.names(), (Names {"D", "A", "B", "C2"}));
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a\r\n12\r\n"));
    QCOMPARE(readRaw(memoFile("D")), QByteArray("d\r\n12\r\n"));
    QCOMPARE(readRaw(memoFile("C")), QByteArray("c\r\n12\r\n"));
    // Edited in both places, theirs still being written: not written over.
    QCOMPARE(result.takenIn.waiting, QList<int> {2});
    QCOMPARE(readRaw(memoFile("B")), QByteArray("theirs\r\n"));

    // What was typed meanwhile and the new name are still to be written.
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a typed meanwhile\r\n"));
    QCOMPARE(readRaw(memoFile("C2")), QByteArray("c\r\n12\r\n"));
    QCOMPARE(readRaw(tabsFile()), crlf({"D", "A", "B", "C2"}));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("theirs\r\n"));
}

void TestNotebookModel::unreadableMemoFolder_data()
{
    QTest::addColumn<QString>("memo"); // what stands at Memo
    QTest::addColumn<QString>("reason");

    QTest::newRow("dangling link") << QStringLiteral("link") << QStringLiteral(" はリンク先がありません");
    QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral(" を読めません");
}

// A memo folder that is there but cannot be read would look like a notebook
// without notes: the list is kept as it is and nothing is written, so the
// notes are all there again once the folder is back.
void TestNotebookModel::unreadableMemoFolder()
{
    QFETCH(QString, memo);
    QFETCH(QString, reason);

    writeNotebook({{"a", "a\r\n"}, {"b", "b\r\n"}});
    const QString away = path(QStringLiteral("Memo.away"));
    QVERIFY(QDir().rename(path(QStringLiteral("Memo")), away));
    if (memo == "link")
        QVERIFY(QFile::link(path(QStringLiteral("unmounted/Memo")), path(QStringLiteral("Memo"))));
    else
        writeRaw(path(QStringLiteral("Memo")), "not a folder");

    Notebook notebook;
    const QString message = failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    QVERIFY2(message.contains(path(QStringLiteral("Memo")) + reason), qPrintable(message));
    QVERIFY(notebook.isReadOnly());
    QCOMPARE(notebook.count(), 0);
    QVERIFY(!failureOf([&] { notebook.addNew(); }).isEmpty());
    notebook.save();
    QCOMPARE(readRaw(tabsFile()), crlf({"a", "b"}));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("unmounted"))));
}

// A note past the limits is not read: its tab stays, read-only and without
// text, its file is never written and its name never given to another tab;
// the other notes load and save as usual.
void TestNotebookModel::tooLargeNotesSetAside()
{
    const QByteArray manyLines("y\ny\ny\ny\n");
    const QByteArray manyBytes(40, 'x');
    writeNotebook({{"A", "a\r\n"}, {"lines", manyLines}, {"bytes", manyBytes}});
    Notebook notebook;
    notebook.setNoteLimits({32, 3});
    const QString message = failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    const QString tail = QStringLiteral("。このタブは読み取り専用で、ファイルはそのまま残します");
    const QString linesWhy
        = QStringLiteral("ファイル %1 は大きすぎて編集欄では扱えないため、開きませんでした（上限は 3 行）")
              .arg(memoFile("lines"))
        + tail;
    const QString bytesWhy
        = QStringLiteral(
              "ファイル %1 は大きすぎて編集欄では扱えないため、開きませんでした（上限は 32 バイト）")
              .arg(memoFile("bytes"))
        + tail;
    QCOMPARE(message, linesWhy + QLatin1Char('\n') + bytesWhy);

    QCOMPARE(notebook.names(), (Names {"A", "lines", "bytes"}));
    QCOMPARE(texts(notebook), (Names {"a\r\n", "", ""}));
    QVERIFY(!notebook.isReadOnly());
    QCOMPARE(notebook.texts().at(1).readOnlyReason, linesWhy);
    QCOMPARE(notebook.texts().at(2).readOnlyReason, bytesWhy);
    QCOMPARE((QList<bool> {notebook.isEditable(0), notebook.isEditable(1), notebook.isEditable(2)}),
             (QList<bool> {true, false, false}));

    notebook.storeText(1, "typed");
    QCOMPARE(texts(notebook).at(1), QByteArray());
    QCOMPARE(failureOf([&] { notebook.rename(1, "renamed"); }), linesWhy);
    notebook.storeText(0, "a2");
    notebook.addNew();
    notebook.move(0, 2);
    notebook.save();
    QCOMPARE(readRaw(memoFile("lines")), manyLines);
    QCOMPARE(readRaw(memoFile("bytes")), manyBytes);
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a2\r\n"));
    QCOMPARE(readRaw(tabsFile()), crlf({"lines", "bytes", "A", "3"}));

    // Deleted, its name still belongs to its file.
    notebook.remove(0);
    QVERIFY(!failureOf([&] { notebook.rename(1, "lines"); }).isEmpty());
    QCOMPARE(readRaw(memoFile("lines")), manyLines);
}

// Long lines cost the edit area far more than their bytes: a note whose
// lines' squared lengths add up past the limit is set aside the same way,
// whatever its line ends; many short lines of the same bytes are not.
void TestNotebookModel::longLinesSetAside()
{
    const QByteArray shortLines = QByteArray("yyyyyyy\n").repeated(16); // 16 * 7 * 7 = 784
    writeNotebook({{"long", QByteArray(40, 'x') + "\r\n"},
                   {"cr", QByteArray(14, 'x') + '\r' + QByteArray(14, 'x')},
                   {"short", shortLines}});
    Notebook notebook;
    notebook.setNoteLimits({0, 0, 800});
    const QString message = failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    const QString why = QStringLiteral("ファイル %1 は行が長すぎて編集欄では扱えないため、開きませんでした。"
                                       "このタブは読み取り専用で、ファイルはそのまま残します");
    QCOMPARE(message, why.arg(memoFile("long")));
    QCOMPARE((QList<bool> {notebook.isEditable(0), notebook.isEditable(1), notebook.isEditable(2)}),
             (QList<bool> {false, true, true}));
    QCOMPARE(texts(notebook).at(2), QByteArray("yyyyyyy\r\n").repeated(16));
}

void TestNotebookModel::unwritableFolders_data()
{
    QTest::addColumn<QString>("folder"); // the one that refuses writes
    QTest::addColumn<QString>("reason");

    QTest::newRow("the list's folder") << QString() << QStringLiteral("フォルダー %1 に書き込めません");
    QTest::newRow("the memo folder") << QStringLiteral("Memo")
                                     << QStringLiteral("メモのフォルダー %1 に書き込めません");
}

// Folders that refuse writes still show every note, read-only: the user
// sees their notebook, and nothing is written.
void TestNotebookModel::unwritableFolders()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    if (::geteuid() == 0)
        QSKIP("root writes into any folder: permission bits cannot make one refuse writes");

    writeNotebook({{"a", "a\r\n"}, {"b", "b\r\n"}});
    const QString refusing = folder.isEmpty() ? m_dir->path() : path(folder);
    QVERIFY(QFile::setPermissions(refusing, QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(refusing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    Notebook notebook;
    const QString message = failureOf([&] { notebook.load(tabsFile(), memoDir()); });
    QVERIFY2(message.startsWith(reason.arg(refusing)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("読み取り専用")), qPrintable(message));
    QVERIFY(notebook.isReadOnly());
    QCOMPARE(notebook.names(), (Names {"a", "b"}));
    QCOMPARE(texts(notebook), (Names {"a\r\n", "b\r\n"}));
    QVERIFY(!notebook.isEditable(0));
    QVERIFY(failureOf([&] { notebook.addNew(); }).contains(reason.arg(refusing)));
    notebook.storeText(0, "changed");
    QCOMPARE(texts(notebook), (Names {"a\r\n", "b\r\n"}));
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(failureOf([&] { notebook.save(); }), QString());
    QCOMPARE(readRaw(memoFile("a")), QByteArray("a\r\n"));
}

QTEST_GUILESS_MAIN(TestNotebookModel)
#include "tst_notebookmodel.moc"
