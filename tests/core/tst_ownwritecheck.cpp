// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Our own writes told apart from other programs' away from the window's
// thread: the check itself on real files, and how the notebook passes over a
// file while its check is pending and takes the answer.
#include "FixedClock.h"
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/Notebook.h"
#include "core/OwnWriteCheck.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestFiles::readRaw;
using TestFiles::writeRaw;
using Encoding = TextEncoding::Encoding;

class TestOwnWriteCheck : public QObject, protected NotebookFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(makeFolder()); }
    void answers_data();
    void answers();
    void laterCheckOfAFileReplacesTheEarlier();
    void endsWithoutWaitingForASettlingTime();
    void notebookTakesTheAnswer();
};

void TestOwnWriteCheck::answers_data()
{
    QTest::addColumn<QByteArray>("seenText"); // what the notebook remembers writing
    QTest::addColumn<QByteArray>(
        "afterwards"); // what another program writes then ("" for nothing, "-" removes)
    QTest::addColumn<bool>("held");
    QTest::newRow("as written") << QByteArray("mine\r\n") << QByteArray() << true;
    QTest::newRow("written with a text of a BOM")
        << QByteArray("\xEF\xBB\xBFmine\r\n") << QByteArray() << false;
    // The same stamp, other bytes: what a write within one clock step does.
    QTest::newRow("other bytes under the same stamp") << QByteArray("nine\r\n") << QByteArray() << false;
    QTest::newRow("replaced since") << QByteArray("mine\r\n") << QByteArray("theirs\r\n") << false;
    QTest::newRow("removed since") << QByteArray("mine\r\n") << QByteArray("-") << false;
}

void TestOwnWriteCheck::answers()
{
    QFETCH(QByteArray, seenText);
    QFETCH(QByteArray, afterwards);
    QFETCH(bool, held);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeRaw(path, "mine\r\n");
    const QByteArray native = QFile::encodeName(path);
    const std::optional<FileStamp> stamp = FileStamp::ofNative(native);
    QVERIFY(stamp);
    if (afterwards == "-")
        QVERIFY(QFile::remove(path));
    else if (!afterwards.isEmpty())
        writeRaw(path, afterwards);

    OwnWriteCheck check;
    QSignalSpy answers(&check, &OwnWriteCheck::checked);
    check.check(native, NoteFiles::Seen::present(*stamp, seenText, Encoding::Utf8, true, true), 0);
    QVERIFY(answers.wait(10000));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).at(0).toByteArray(), native);
    QVERIFY(answers.at(0).at(1).value<FileStamp>() == *stamp);
    QCOMPARE(answers.at(0).at(2).toBool(), held);
}

void TestOwnWriteCheck::laterCheckOfAFileReplacesTheEarlier()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeRaw(path, "first\r\n");
    const QByteArray native = QFile::encodeName(path);
    const FileStamp first = *FileStamp::ofNative(native);
    OwnWriteCheck check;
    QSignalSpy answers(&check, &OwnWriteCheck::checked);
    check.check(native, NoteFiles::Seen::present(first, "first\r\n", Encoding::Utf8, true, true), 300);
    writeRaw(path, "second\r\n");
    const FileStamp second = *FileStamp::ofNative(native);
    check.check(native, NoteFiles::Seen::present(second, "second\r\n", Encoding::Utf8, true, true), 0);
    QVERIFY(answers.wait(10000));
    QTest::qWait(600); // past the first one's time
    QCOMPARE(answers.size(), 1);
    QVERIFY(answers.at(0).at(1).value<FileStamp>() == second);
    QVERIFY(answers.at(0).at(2).toBool());
}

void TestOwnWriteCheck::endsWithoutWaitingForASettlingTime()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeRaw(path, "mine\r\n");
    const QByteArray native = QFile::encodeName(path);
    QElapsedTimer clock;
    clock.start();
    {
        OwnWriteCheck check;
        QSignalSpy answers(&check, &OwnWriteCheck::checked);
        check.check(
            native,
            NoteFiles::Seen::present(*FileStamp::ofNative(native), "mine\r\n", Encoding::Utf8, true, true),
            10 * 60 * 1000);
        QTest::qWait(50);
        QCOMPARE(answers.size(), 0);
    }
    // Ten minutes of settling time were not waited for (a hang otherwise).
    QVERIFY(clock.elapsed() < 5 * 60 * 1000);
}

void TestOwnWriteCheck::notebookTakesTheAnswer()
{
    FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}});
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    QVERIFY(notebook.takeOwnWrites().isEmpty()); // read, not written
    notebook.storeText(0, "ours\r\n");
    notebook.storeText(1, "ours b\r\n");
    QVERIFY(notebook.saveChanges().errors.isEmpty());

    // Each note written is handed out once, with the time its stamp needs
    // to settle by the notebook's clock.
    const QList<Notebook::OwnWrite> writes = notebook.takeOwnWrites();
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes.at(0).nativePath, QFile::encodeName(memoFile("A")));
    QVERIFY(writes.at(0).seen.text == "ours\r\n");
    QVERIFY(writes.at(0).settleInMs > 2000 && writes.at(0).settleInMs <= 3500);
    QVERIFY(notebook.takeOwnWrites().isEmpty());
    QVERIFY(notebook.texts().at(0).seen.checkPending);

    // A pending check hides no other program's write: that one has a stamp of its own.
    writeRaw(memoFile("B"), "theirs\r\n");
    Notebook::OutsideChanges changes = notebook.takeInOutsideChanges();
    QCOMPARE(changes.reloaded, QList<int> {1});
    QCOMPARE(notebook.texts().at(1).text, QByteArray("theirs\r\n"));
    QVERIFY(!notebook.ownWriteChecked(writes.at(1).nativePath, writes.at(1).seen.stamp,
                                      false)); // stale: nothing to do

    // "Held" once the stamp is settled by the notebook's clock too: from then
    // on an equal stamp is enough.
    QVERIFY(!notebook.ownWriteChecked(writes.at(0).nativePath, writes.at(0).seen.stamp, true));
    QVERIFY(!notebook.texts().at(0).seen.settled); // not settled yet by this clock
    QVERIFY(!notebook.texts().at(0).seen.checkPending);
    notebook.storeText(0, "ours again\r\n");
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    const QList<Notebook::OwnWrite> again = notebook.takeOwnWrites();
    QCOMPARE(again.size(), 1);
    clock.advanceSeconds(4);
    QVERIFY(!notebook.ownWriteChecked(again.at(0).nativePath, again.at(0).seen.stamp, true));
    QVERIFY(notebook.texts().at(0).seen.settled);
    QVERIFY(notebook.takeInOutsideChanges().isEmpty());

    // "Not held" under the same stamp: the files are looked at again, the
    // usual way, and what the file holds is compared.
    clock.setNs(QDateTime::currentMSecsSinceEpoch() * 1000000);
    notebook.storeText(0, "third\r\n");
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    const QList<Notebook::OwnWrite> third = notebook.takeOwnWrites();
    QCOMPARE(third.size(), 1);
    QVERIFY(notebook.ownWriteChecked(third.at(0).nativePath, third.at(0).seen.stamp, false));
    QVERIFY(!notebook.texts().at(0).seen.checkPending);
    QVERIFY(notebook.takeInOutsideChanges().isEmpty()); // it does hold our write
    QCOMPARE(readRaw(memoFile("A")), QByteArray("third\r\n"));
}

QTEST_GUILESS_MAIN(TestOwnWriteCheck)
#include "tst_ownwritecheck.moc"
