// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// One notebook kept on several machines by a sync tool: the list arrives
// before its notes, the tool leaves conflict copies of the list and of notes,
// and an unchanged list is never written again.
#include "FixedClock.h"
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/Notebook.h"
#include "core/SyncIgnore.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

using TestFiles::crlf;
using TestFiles::inodeOf;
using TestFiles::readRaw;
using TestFiles::writeRaw;

class TestNotebookSync : public QObject, protected NotebookFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(makeFolder()); }

    // A name whose note has not arrived: no tab, but kept in the list (at
    // the start and while running), never given to New or a rename, and a
    // tab once its note is there.
    void nameWaitsForItsNote()
    {
        writeNotebook({{"a", "a\r\n"}});
        writeRaw(tabsFile(), crlf({"a", "early", "b"}));
        Notebook notebook;
        notebook.load(tabsFile(), memoDir());
        QCOMPARE(notebook.names(), Names {"a"});
        QCOMPARE(notebook.pendingNames(), (Names {"early", "b"}));
        notebook.addNew(); // "1"
        QVERIFY(notebook.saveChanges().errors.isEmpty());
        QCOMPARE(readRaw(tabsFile()), crlf({"a", "early", "b", "1"}));

        // Another machine's list names "2", its note not here yet.
        writeRaw(tabsFile(), crlf({"a", "early", "b", "1", "2"}));
        QVERIFY(notebook.takeInOutsideChanges().added.isEmpty());
        QCOMPARE(notebook.pendingNames(), (Names {"early", "b", "2"}));
        QCOMPARE(notebook.nextNewTabName(), QByteArray("3"));
        QVERIFY(!TestFiles::failureOf([&] { notebook.rename(0, "2"); }).isEmpty());

        writeRaw(memoFile("2"), "two\r\n");
        writeRaw(memoFile("b"), "bee\r\n");
        QCOMPARE(notebook.takeInOutsideChanges().added, (Names {"b", "2"}));
        QCOMPARE(notebook.names(), (Names {"a", "b", "1", "2"}));
        QCOMPARE(notebook.texts().at(3).text, QByteArray("two\r\n"));
        notebook.save();
        QCOMPARE(readRaw(tabsFile()), crlf({"a", "early", "b", "1", "2"}));

        // Deleted on the other machine before its note came: it leaves the list.
        writeRaw(tabsFile(), crlf({"a", "b", "1", "2"}));
        notebook.takeInOutsideChanges();
        QVERIFY(notebook.pendingNames().isEmpty());
        notebook.save();
        QCOMPARE(readRaw(tabsFile()), crlf({"a", "b", "1", "2"}));
    }

    // Two machines changed the list at once: the sync tool keeps one as the
    // list and the other as a conflict copy. Both sides' names are merged,
    // nothing is taken for deleted, and the copy goes once the merged list
    // is written.
    void conflictCopyOfTheListIsMerged()
    {
        writeNotebook({{"a", "a\r\n"}, {"b", "b\r\n"}});
        Notebook notebook;
        notebook.load(tabsFile(), memoDir());
        notebook.addNew(); // "2", written here
        QVERIFY(notebook.saveChanges().errors.isEmpty());
        // The other machine's list won; ours became the conflict copy.
        const QString copy = path(QStringLiteral("Tabs.sync-conflict-20261216-010203-ABCDEFG.ini"));
        QVERIFY(QFile::rename(tabsFile(), copy));
        writeRaw(memoFile("x"), "x\r\n");
        writeRaw(tabsFile(), crlf({"a", "b", "x"}));

        QCOMPARE(notebook.takeInOutsideChanges().added, Names {"x"});
        QCOMPARE(notebook.names(), (Names {"a", "b", "2", "x"}));
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(notebook.listNeedsWrite());
        QVERIFY(notebook.saveChanges().errors.isEmpty());
        QCOMPARE(readRaw(tabsFile()), crlf({"a", "b", "2", "x"}));
        QVERIFY(!QFileInfo::exists(copy));
    }

    // An unchanged list and notes are left as they are at the exit (no new
    // inode a sync tool would take for a change).
    void unchangedListIsNotWritten()
    {
        writeNotebook({{"a", "a\r\n"}, {"b", "b\r\n"}});
        const quint64 before = inodeOf(tabsFile());
        Notebook notebook;
        notebook.load(tabsFile(), memoDir());
        notebook.save();
        QCOMPARE(inodeOf(tabsFile()), before);
        notebook.move(0, 1);
        notebook.save();
        QCOMPARE(readRaw(tabsFile()), crlf({"b", "a"}));
    }

    // Other versions of notes (a sync tool's conflict copies, ours kept
    // beside) are told of once each: by a look at every note, and by the
    // look at one chosen tab, also once the folder's times have settled
    // (a settled folder is not listed again until it changes).
    void otherVersionsAreToldOnce_data()
    {
        QTest::addColumn<int>("onlyIndex");
        QTest::addColumn<bool>("settled");
        QTest::newRow("every note") << -1 << false;
        QTest::newRow("chosen tab") << 0 << false;
        QTest::newRow("chosen tab, settled folder") << 0 << true;
    }
    void otherVersionsAreToldOnce()
    {
        QFETCH(int, onlyIndex);
        QFETCH(bool, settled);
        FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
        writeNotebook({{"a", "a\r\n"}});
        Notebook notebook;
        notebook.load(tabsFile(), memoDir());
        const QString theirs = memoDir() + QStringLiteral("a.sync-conflict-20261216-010203-ABCDEFG.txt");
        const QString kept = memoDir() + QStringLiteral("a (ほかで変更 2026-12-16 010203).txt");
        auto look = [&] {
            // Each file's times lie well in the past by then.
            if (settled)
                clock.advanceSeconds(10);
            notebook.takeInOutsideChanges(onlyIndex);
        };
        look();
        QVERIFY(notebook.takeNotices().isEmpty());
        writeRaw(theirs, "theirs\r\n");
        look();
        QStringList notices = notebook.takeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().contains(theirs));
        writeRaw(kept, "kept\r\n");
        look();
        notices = notebook.takeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().contains(kept));
        QVERIFY(!notices.first().contains(theirs));
        look();
        QVERIFY(notebook.takeNotices().isEmpty());
        // Neither is a tab, and neither is touched.
        QCOMPARE(notebook.names(), Names {"a"});
        QCOMPARE(readRaw(theirs), QByteArray("theirs\r\n"));
    }
    // The load's one listing of the memo folder tells of the other versions
    // lying there (hidden files and folders are none) and removes the
    // temporaries a crash left; the look that follows tells nothing again.
    void otherVersionsFoundByTheLoad()
    {
        writeNotebook({{"a", "a\r\n"}, {"b", "b\r\n"}});
        const QString theirs = memoDir() + QStringLiteral("a.sync-conflict-20261216-010203-ABCDEFG.txt");
        const QString kept = memoDir() + QStringLiteral("b (ほかで変更 2026-12-16 010203).txt");
        const QString hidden = memoDir() + QStringLiteral(".c.sync-conflict-20261216-010203-ABCDEFG.txt");
        const QString folder = memoDir() + QStringLiteral("d.sync-conflict-20261216-010203-ABCDEFG.txt");
        const QString temporary = memoDir() + QStringLiteral(".quillet-a1B2c3.tmp");
        for (const QString &path : {theirs, kept, hidden, temporary})
            writeRaw(path, "x\r\n");
        QVERIFY(QDir().mkpath(folder));
        Notebook notebook;
        notebook.load(tabsFile(), memoDir(), Notebook::Reading::FirstNote);
        QCOMPARE(notebook.names(), (Names {"a", "b"}));
        QVERIFY(!QFile::exists(temporary));
        const QStringList notices = notebook.takeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().contains(theirs));
        QVERIFY(notices.first().contains(kept));
        QVERIFY(!notices.first().contains(QStringLiteral(".c.sync-conflict")));
        QVERIFY(!notices.first().contains(QStringLiteral("d.sync-conflict")));
        notebook.takeInOutsideChanges(0);
        notebook.takeInOutsideChanges();
        QVERIFY(notebook.takeNotices().isEmpty());
        QCOMPARE(readRaw(theirs), QByteArray("x\r\n"));
    }

    // New passes over a number that a file in the memo folder belongs to:
    // another machine's note whose list has not come, another version of a
    // note, a file the sync tool is still bringing in.
    void newPassesOverNumbersInUse_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("nothing else") << QString() << QByteArray("2");
        QTest::newRow("a note of another machine") << QStringLiteral("2.txt") << QByteArray("3");
        QTest::newRow("the sync tool's conflict copy")
            << QStringLiteral("2.sync-conflict-20261216-010203-ABCDEFG.txt") << QByteArray("3");
        QTest::newRow("another version kept beside")
            << QStringLiteral("2 (ほかで変更 2026-12-16 010203).txt") << QByteArray("3");
        QTest::newRow("our version kept beside")
            << QStringLiteral("2 (ここで保存 2026-12-16 010203 2).txt") << QByteArray("3");
        QTest::newRow("arriving") << QStringLiteral(".syncthing.2.txt.tmp") << QByteArray("3");
        QTest::newRow("arriving, Windows") << QStringLiteral("~syncthing~2.txt.tmp") << QByteArray("3");
        QTest::newRow("another number's copy")
            << QStringLiteral("12.sync-conflict-20261216-010203-ABCDEFG.txt") << QByteArray("2");
        QTest::newRow("another number's version")
            << QStringLiteral("12 (ほかで変更 2026-12-16 010203).txt") << QByteArray("2");
        QTest::newRow("a file of no note") << QStringLiteral("2.txt.bak") << QByteArray("2");
    }
    void newPassesOverNumbersInUse()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, expected);
        writeNotebook({{"0", "zero\r\n"}, {"1", "one\r\n"}});
        Notebook notebook;
        notebook.load(tabsFile(), memoDir());
        if (!file.isEmpty())
            writeRaw(memoDir() + file, "other\r\n");
        notebook.addNew();
        QCOMPARE(notebook.names(), (Names {"0", "1", expected}));
        QVERIFY(notebook.saveChanges().errors.isEmpty());
        if (!file.isEmpty())
            QCOMPARE(readRaw(memoDir() + file), QByteArray("other\r\n"));
    }

    // Two machines press New at the same moment: neither can see the
    // other's "2". The sync tool keeps one note as 2.txt and the other as
    // its conflict copy on both machines; the list names "2" once. Each
    // side keeps every text: the losing side takes the other text (its own
    // is in the conflict copy) or, when typed on since its last save, keeps
    // its text and the other version beside; both are told.
    void simultaneousNewKeepsBoth_data()
    {
        QTest::addColumn<bool>("typedOn");
        QTest::newRow("saved, then the other note came") << false;
        QTest::newRow("typed on before the other note came") << true;
    }
    void simultaneousNewKeepsBoth()
    {
        QFETCH(bool, typedOn);
        FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
        writeNotebook({{"0", "zero\r\n"}, {"1", "one\r\n"}});
        Notebook notebook; // the machine whose note lost
        notebook.load(tabsFile(), memoDir());
        notebook.addNew();
        QCOMPARE(notebook.names().last(), QByteArray("2"));
        notebook.storeText(2, "ours\r\n");
        QVERIFY(notebook.saveChanges().errors.isEmpty());
        if (typedOn)
            notebook.storeText(2, "ours\r\nmore\r\n");

        // The sync tool: our file becomes the conflict copy, theirs comes in
        // (a new inode, a later time), with their list.
        const QString copy = memoDir() + QStringLiteral("2.sync-conflict-20261216-010203-ABCDEFG.txt");
        QVERIFY(QFile::rename(memoFile("2"), copy));
        writeRaw(memoFile("2"), "theirs\r\n");
        writeRaw(tabsFile(), crlf({"0", "1", "2"}));
        clock.advanceSeconds(10); // the sync tool is done with the files
        notebook.takeInOutsideChanges();
        QVERIFY(notebook.saveChanges().errors.isEmpty());
        const QStringList notices = notebook.takeNotices();

        QCOMPARE(notebook.names(), (Names {"0", "1", "2"}));
        QCOMPARE(readRaw(tabsFile()), crlf({"0", "1", "2"}));
        QCOMPARE(readRaw(copy), QByteArray("ours\r\n"));
        QVERIFY2(notices.join(u'\n').contains(copy), qPrintable(notices.join(u'\n')));
        const QStringList kept
            = QDir(memoDir()).entryList({QStringLiteral("2 (ほかで変更 *).txt")}, QDir::Files);
        if (typedOn) {
            QCOMPARE(notebook.texts().at(2).text, QByteArray("ours\r\nmore\r\n"));
            QCOMPARE(readRaw(memoFile("2")), QByteArray("ours\r\nmore\r\n"));
            QCOMPARE(kept.size(), 1);
            QCOMPARE(readRaw(memoDir() + kept.first()), QByteArray("theirs\r\n"));
        } else {
            QCOMPARE(notebook.texts().at(2).text, QByteArray("theirs\r\n"));
            QCOMPARE(readRaw(memoFile("2")), QByteArray("theirs\r\n"));
            QVERIFY(kept.isEmpty());
        }
        // The next New on this machine makes no third "2".
        notebook.addNew();
        QCOMPARE(notebook.names().last(), QByteArray("3"));

        // The winning side sees the conflict copy come and is told too.
        Notebook other;
        other.load(tabsFile(), memoDir());
        other.takeInOutsideChanges();
        QVERIFY(other.takeNotices().join(u'\n').contains(copy));
    }
    // --write-stignore: our block goes once into the .stignore of the
    // Syncthing folder that holds the notebook (its own folder or one
    // above), behind the user's lines, in their line ends; the file keeps
    // its mode. Without a Syncthing folder nothing is written.
    void syncIgnore_data()
    {
        QTest::addColumn<QString>("marker"); // where .stfolder lies, relative to the notebook
        QTest::addColumn<QByteArray>("existing"); // the .stignore before; null: none
        QTest::addColumn<QByteArray>("expected"); // after; null: none
        QTest::addColumn<int>("result");
        using R = SyncIgnore::Outcome::Result;
        const QByteArray ours = SyncIgnore::block();
        QTest::newRow("no Syncthing folder")
            << QString() << QByteArray() << QByteArray() << int(R::NotSynced);
        QTest::newRow("made") << QStringLiteral(".stfolder") << QByteArray() << ours << int(R::Written);
        QTest::newRow("the user's lines stay")
            << QStringLiteral(".stfolder") << QByteArray("*.bak\n// mine\n")
            << QByteArray("*.bak\n// mine\n") + ours << int(R::Written);
        QTest::newRow("no line end at the end") << QStringLiteral(".stfolder") << QByteArray("*.bak")
                                                << QByteArray("*.bak\n") + ours << int(R::Written);
        QTest::newRow("CR LF lines") << QStringLiteral(".stfolder") << QByteArray("*.bak\r\n")
                                     << QByteArray("*.bak\r\n") + SyncIgnore::block("\r\n")
                                     << int(R::Written);
        QTest::newRow("empty file") << QStringLiteral(".stfolder") << QByteArray("") << ours
                                    << int(R::Written);
        QTest::newRow("once") << QStringLiteral(".stfolder") << QByteArray("*.bak\n") + ours + "mine-after\n"
                              << QByteArray("*.bak\n") + ours + "mine-after\n"
                              << int(R::AlreadyThere);
        QTest::newRow("the folder above is synced") << QStringLiteral("../.stfolder") << QByteArray("x\n")
                                                    << QByteArray("x\n") + ours << int(R::Written);
    }
    void syncIgnore()
    {
        QFETCH(QString, marker);
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, expected);
        QFETCH(int, result);
        // The notebook in a folder of its own, so that "above" is ours too.
        QDir(path({})).mkpath(QStringLiteral("notes"));
        const QString notebook = path(QStringLiteral("notes/"));
        const QString root = marker.startsWith(QLatin1String("../")) ? path({}) + QLatin1Char('/') : notebook;
        if (!marker.isEmpty())
            QVERIFY(QDir(root).mkdir(QStringLiteral(".stfolder")));
        const QString file = root + QStringLiteral(".stignore");
        if (!existing.isNull()) {
            writeRaw(file, existing);
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
        }
        const SyncIgnore::Outcome outcome = SyncIgnore::write(notebook);
        QCOMPARE(int(outcome.result), result);
        if (expected.isNull()) {
            QVERIFY(!QFileInfo::exists(notebook + QStringLiteral(".stignore")));
            return;
        }
        QCOMPARE(QFileInfo(outcome.path).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        QCOMPARE(readRaw(file), expected);
        if (!existing.isNull())
            QCOMPARE(TestFiles::modeOf(file), 0600);
        QVERIFY(QDir(root).entryList({QStringLiteral(".quillet-*")}, QDir::Hidden | QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNotebookSync)
#include "tst_notebooksync.moc"
