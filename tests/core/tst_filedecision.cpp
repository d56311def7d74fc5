// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

// What the notebook does with a note's file, as a table of what is known, and
// the stamp rule it rests on: a settled stamp equal to the one seen spares
// the read, one that is not settled yet proves nothing.
#include "FixedClock.h"
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/FileDecision.h"
#include "core/Notebook.h"

#include <QDateTime>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(FileFacts)
Q_DECLARE_METATYPE(FileAction)

namespace {

// Facts in a line of the table: W writing (w: only changes), L look; then the
// note: K kept until edited, R read-only, S set aside (else loaded), d dirty,
// e edited here, p seen present, x seen exact; then the file: m missing,
// u stamp unchanged, s stamp settled now, o older than the note's last
// write here.
FileFacts facts(const char *letters, std::optional<FileContent> content = std::nullopt)
{
    FileFacts f;
    for (const char *c = letters; *c; ++c) {
        switch (*c) {
        case 'W':
            f.writing = true;
            break;
        case 'w':
            f.writing = true;
            f.changesOnly = true;
            break;
        case 'L':
            f.writing = false;
            break;
        case 'K':
            f.state = NoteState::KeptUntilEdited;
            break;
        case 'R':
            f.state = NoteState::ReadOnly;
            break;
        case 'S':
            f.state = NoteState::SetAside;
            break;
        case 'd':
            f.dirty = true;
            break;
        case 'e':
            f.editedHere = true;
            break;
        case 'p':
            f.seenPresent = true;
            break;
        case 'x':
            f.seenExact = true;
            break;
        case 'm':
            f.missing = true;
            break;
        case 'u':
            f.stampUnchanged = true;
            break;
        case 's':
            f.stampSettled = true;
            break;
        case 'o':
            f.olderThanOwnWrite = true;
            break;
        default:
            break;
        }
    }
    f.content = content;
    return f;
}

} // namespace

class TestFileDecision : public QObject, protected NotebookFolder
{
    Q_OBJECT

private Q_SLOTS:
    void decision_data();
    void decision();
    void settledStampSparesTheRead_data();
    void settledStampSparesTheRead();
    void ownWriteToldByItsBytes();
};

void TestFileDecision::decision_data()
{
    QTest::addColumn<FileFacts>("facts");
    QTest::addColumn<FileAction>("action");
    using A = FileAction;
    using C = FileContent;

    // Writing.
    QTest::newRow("kept until edited: never written") << facts("WKdepx") << A::Skip;
    QTest::newRow("read-only: never written") << facts("WRd") << A::Skip;
    QTest::newRow("set aside: never written") << facts("WSd") << A::Skip;
    QTest::newRow("changes only, not dirty") << facts("wpx") << A::Skip;
    QTest::newRow("changes only, dirty, missing") << facts("wdem") << A::Write;
    QTest::newRow("missing file is written again") << facts("Wpxm") << A::Write;
    QTest::newRow("unchanged, exact, settled equal stamp: no read") << facts("Wpxu") << A::Skip;
    QTest::newRow("unchanged but not exact: read") << facts("Wpu") << A::ReadFile;
    QTest::newRow("unchanged, stamp moved: read") << facts("Wpx") << A::ReadFile;
    QTest::newRow("dirty, settled equal stamp: written unread") << facts("Wdepxu") << A::Write;
    QTest::newRow("typed back, settled equal stamp: left unread") << facts("Wdpxu") << A::Refresh;
    QTest::newRow("dirty, equal stamp not settled: read") << facts("Wdepx") << A::ReadFile;
    QTest::newRow("file holds the note") << facts("Wdepx", C::HoldsNote) << A::Settle;
    QTest::newRow("file as seen") << facts("Wdepx", C::AsSeen) << A::Write;
    QTest::newRow("not edited, file as seen in other line ends: left as it is")
        << facts("Wp", C::AsSeen) << A::Refresh;
    QTest::newRow("typed back, file as seen: left as it is") << facts("Wdp", C::AsSeen) << A::Refresh;
    QTest::newRow("no regular file: the write says why") << facts("Wdep", C::NotReadable) << A::Write;
    QTest::newRow("changed elsewhere, not edited here") << facts("Wdpx", C::ChangedElsewhere) << A::TakeIn;
    QTest::newRow("older version put back, not edited here")
        << facts("Wdpxo", C::ChangedElsewhere) << A::KeepOursThenTakeIn;
    QTest::newRow("changed in both places") << facts("Wdepxs", C::ChangedElsewhere) << A::KeepOtherThenWrite;
    QTest::newRow("changed in both places, older version")
        << facts("Wdepxso", C::ChangedElsewhere) << A::KeepOtherThenWrite;
    QTest::newRow("changed in both places, still being written")
        << facts("Wdepx", C::ChangedElsewhere) << A::Wait;
    QTest::newRow("grown past limits, not edited") << facts("Wpx", C::TooLarge) << A::SetAside;
    QTest::newRow("grown past limits, edited") << facts("Wdepxs", C::TooLarge) << A::KeepOtherThenWrite;
    QTest::newRow("grown past limits, edited, still being written") << facts("Wdepx", C::TooLarge) << A::Wait;
    QTest::newRow("no memory to read it") << facts("Wdepx", C::OutOfMemory) << A::Fail;

    // Looking.
    QTest::newRow("look: kept until edited") << facts("LKpx") << A::Skip;
    QTest::newRow("look: read-only") << facts("LRp") << A::Skip;
    QTest::newRow("look: set aside") << facts("LSp") << A::Skip;
    QTest::newRow("look: edited here waits for the write") << facts("Ldepx") << A::Skip;
    QTest::newRow("look: never seen") << facts("Ld") << A::Skip;
    QTest::newRow("look: missing") << facts("Lpxm") << A::Skip;
    QTest::newRow("look: settled equal stamp: no read") << facts("Lpxu") << A::Skip;
    QTest::newRow("look: stamp moved") << facts("Lpx") << A::ReadFile;
    QTest::newRow("look: dirty but typed back") << facts("Ldpx") << A::ReadFile;
    QTest::newRow("look: touched") << facts("Lpx", C::AsSeen) << A::Refresh;
    QTest::newRow("look: changed") << facts("Lpx", C::ChangedElsewhere) << A::TakeIn;
    QTest::newRow("look: older version put back")
        << facts("Lpxo", C::ChangedElsewhere) << A::KeepOursThenTakeIn;
    QTest::newRow("look: past limits") << facts("Lpx", C::TooLarge) << A::SetAside;
    QTest::newRow("look: unreadable") << facts("Lpx", C::NotReadable) << A::Skip;
    QTest::newRow("look: no memory") << facts("Lpx", C::OutOfMemory) << A::Skip;
}

void TestFileDecision::decision()
{
    QFETCH(FileFacts, facts);
    QFETCH(FileAction, action);
    QCOMPARE(decideFileAction(facts), action);
}

// The look a session makes at every activation: with the stamps settled and
// equal, no file is read (a read here would find the note past the limits
// lowered after the load and set it aside); a stamp not settled when seen, or
// one that moved, has the file read.
void TestFileDecision::settledStampSparesTheRead_data()
{
    QTest::addColumn<qint64>("clockAtLoad"); // seconds after now
    QTest::addColumn<bool>("touch"); // rewrite the file after the load
    QTest::addColumn<bool>("read");

    QTest::newRow("settled, equal") << qint64(10) << false << false;
    QTest::newRow("not settled when seen") << qint64(0) << false << true;
    QTest::newRow("settled, rewritten since") << qint64(10) << true << true;
}

void TestFileDecision::settledStampSparesTheRead()
{
    QFETCH(qint64, clockAtLoad);
    QFETCH(bool, touch);
    QFETCH(bool, read);

    QVERIFY(makeFolder());
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}});
    FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
    clock.advanceSeconds(clockAtLoad);
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    if (touch)
        TestFiles::writeRaw(memoFile("B"), "b2\r\n");
    clock.advanceSeconds(60);
    notebook.setNoteLimits({2, 0, 0});

    const Notebook::OutsideChanges changes = notebook.takeInOutsideChanges();
    QCOMPARE(changes.reloaded, read ? (QList<int> {0, 1}).mid(touch ? 1 : 0) : QList<int>());
    QCOMPARE(notebook.isEditable(1), !read);
    QCOMPARE(notebook.isEditable(0), !read || touch);
}

// A note written here a moment ago (its stamp not settled) is told by its
// bytes: the same bytes are not read as a note again, by a look or the next
// write (the limits lowered since would set it aside); other bytes are read.
void TestFileDecision::ownWriteToldByItsBytes()
{
    QVERIFY(makeFolder());
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}});
    FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
    Notebook notebook;
    notebook.load(tabsFile(), memoDir());
    notebook.storeText(0, "aa\r\n");
    notebook.storeText(1, "bb\r\n");
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    TestFiles::writeRaw(memoFile("A"), "aa\r\n");
    TestFiles::writeRaw(memoFile("B"), "zz\r\n");
    notebook.setNoteLimits({3, 0, 0});

    const Notebook::OutsideChanges changes = notebook.takeInOutsideChanges();
    QCOMPARE(changes.reloaded, QList<int> {1}); // read: past the limits now
    QVERIFY(!notebook.isEditable(1));
    QVERIFY(notebook.isEditable(0));
    QCOMPARE(notebook.texts().at(0).text, QByteArray("aa\r\n"));
    notebook.storeText(0, "aaa\r\n");
    QVERIFY(notebook.saveChanges().errors.isEmpty());
    QCOMPARE(TestFiles::readRaw(memoFile("A")), QByteArray("aaa\r\n"));
}

QTEST_GUILESS_MAIN(TestFileDecision)
#include "tst_filedecision.moc"
