// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// One notebook kept on several machines by a sync tool: the list arrives
// before its notes, the tool leaves conflict copies of the list and of notes,
// and an unchanged list is never written again.
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/Notebook.h"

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
    // beside) are told of once each.
    void otherVersionsAreToldOnce()
    {
        writeNotebook({{"a", "a\r\n"}});
        Notebook notebook;
        notebook.load(tabsFile(), memoDir());
        const QString theirs = memoDir() + QStringLiteral("a.sync-conflict-20261216-010203-ABCDEFG.txt");
        const QString kept = memoDir() + QStringLiteral("a (ほかで変更 2026-12-16 010203).txt");
        writeRaw(theirs, "theirs\r\n");
        notebook.takeInOutsideChanges();
        QStringList notices = notebook.takeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().contains(theirs));
        writeRaw(kept, "kept\r\n");
        notebook.takeInOutsideChanges();
        notices = notebook.takeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().contains(kept));
        QVERIFY(!notices.first().contains(theirs));
        notebook.takeInOutsideChanges();
        QVERIFY(notebook.takeNotices().isEmpty());
        // Neither is a tab, and neither is touched.
        QCOMPARE(notebook.names(), Names {"a"});
        QCOMPARE(readRaw(theirs), QByteArray("theirs\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestNotebookSync)
#include "tst_notebooksync.moc"
