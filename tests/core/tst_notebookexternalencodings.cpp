// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Files from Windows written by other programs while the notebook is open: a
// note read again is read as at load (its encoding, its code page 932 file
// name, the note limits), and the version kept beside a note edited in both
// places is the other program's bytes exactly.
#include "FixedClock.h"
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/Failure.h"
#include "core/Notebook.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using Names = QList<QByteArray>;
using TestFiles::crlf;
using TestFiles::failureOf;
using Encoding = TextEncoding::Encoding;

namespace {

// Neither UTF-8 nor code page 932.
const QByteArray noEncoding("\x80\xFF\xFE\r\n");
// The note of the third tab, 仕事, which nothing changes.
const QByteArray thirdNote = sjisNihongo + "\r\n";

} // namespace

class TestNotebookExternalEncodings : public QObject, protected NotebookFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void noteChangedElsewhere_data();
    void noteChangedElsewhere();
    void listChangedElsewhere_data();
    void listChangedElsewhere();

private:
    void write(const QByteArray &file, const QByteArray &bytes) { QVERIFY(writeNative(file, bytes)); }
    quint64 inodeOf(const QByteArray &file) const;
};

void TestNotebookExternalEncodings::init()
{
    QVERIFY(makeFolder());
}

// QTemporaryDir cannot remove a file whose name is not UTF-8.
void TestNotebookExternalEncodings::cleanup()
{
    for (const QByteArray &file : memoFiles())
        ::unlink(nativePath(file).constData());
}

quint64 TestNotebookExternalEncodings::inodeOf(const QByteArray &file) const
{
    return TestFiles::inodeOfNative(nativePath(file));
}

void TestNotebookExternalEncodings::noteChangedElsewhere_data()
{
    QTest::addColumn<QByteArray>("name"); // the tab's name (UTF-8)
    QTest::addColumn<QByteArray>("fileName"); // its file's name bytes
    QTest::addColumn<QByteArray>("before"); // what the file holds at load
    QTest::addColumn<QString>("how"); // "exit": save; "look": takeInOutsideChanges; "autosave": both
    QTest::addColumn<QByteArray>("typed"); // the tab's text set here, if any
    QTest::addColumn<QByteArray>("onDisk"); // what another program then writes there
    QTest::addColumn<QByteArray>("file"); // the file afterwards
    QTest::addColumn<QByteArray>("note"); // the tab's text afterwards
    QTest::addColumn<bool>("readOnly"); // whether the tab is read-only afterwards
    QTest::addColumn<bool>("keptBeside"); // whether the other version lies beside, as onDisk
    QTest::addColumn<QByteArray>("appended"); // the file once 追記 is typed at the end and saved

    const QByteArray nihongo = sjisNihongo + "\r\n";
    const QByteArray shigoto = sjisShigoto + "\r\n";
    // A code page 932 note not edited here takes the other program's text,
    // decoded, and is still written in code page 932.
    for (const char *how : {"look", "autosave", "exit"}) {
        QTest::addRow("code page 932, not edited, changed elsewhere, %s", how)
            << QByteArray("B") << QByteArray("B") << nihongo << how << QByteArray() << shigoto << shigoto
            << QByteArray("仕事\r\n") << false << false << shigoto + sjisTsuiki + "\r\n";
    }
    // Only touched: nothing to take in.
    QTest::newRow("code page 932, not edited, same bytes written again")
        << QByteArray("B") << QByteArray("B") << nihongo << "look" << QByteArray() << nihongo << nihongo
        << QByteArray("日本語\r\n") << false << false << nihongo + sjisTsuiki + "\r\n";
    // The same text in another encoding is the other program's choice.
    QTest::newRow("code page 932, not edited, written again as UTF-8")
        << QByteArray("B") << QByteArray("B") << nihongo << "look" << QByteArray() << QByteArray("日本語\r\n")
        << QByteArray("日本語\r\n") << QByteArray("日本語\r\n") << false << false
        << QByteArray("日本語\r\n追記\r\n");
    QTest::newRow("UTF-8 with BOM, not edited, changed elsewhere")
        << QByteArray("B") << QByteArray("B") << bom + "a\r\n"
        << "look" << QByteArray() << bom + "b\r\n"
        << bom + "b\r\n"
        << QByteArray("b\r\n") << false << false << bom + "b\r\n追記\r\n";
    // Edited in both places: ours in code page 932, theirs byte for byte.
    for (const char *how : {"autosave", "exit"}) {
        QTest::addRow("code page 932, edited in both places, %s", how)
            << QByteArray("B") << QByteArray("B") << nihongo << how << QByteArray("日本語\r\nours\r\n")
            << shigoto << nihongo + "ours\r\n"
            << QByteArray("日本語\r\nours\r\n") << false << true
            << nihongo + "ours\r\n" + sjisTsuiki + "\r\n";
    }
    QTest::newRow("code page 932, edited here, LF line ends elsewhere")
        << QByteArray("B") << QByteArray("B") << nihongo << "exit" << QByteArray("ours\r\n")
        << sjisShigoto + "\nx" << QByteArray("ours\r\n") << QByteArray("ours\r\n") << false << true
        << QByteArray("ours\r\n") + sjisTsuiki + "\r\n";
    QTest::newRow("code page 932, edited here, bytes of no encoding elsewhere")
        << QByteArray("B") << QByteArray("B") << nihongo << "exit" << QByteArray("日本語\r\nours\r\n")
        << noEncoding << nihongo + "ours\r\n"
        << QByteArray("日本語\r\nours\r\n") << false << true << nihongo + "ours\r\n" + sjisTsuiki + "\r\n";
    // Not edited: shown read-only like such a file at load, never written.
    for (const char *how : {"look", "exit"}) {
        QTest::addRow("not edited, bytes of no encoding elsewhere, %s", how)
            << QByteArray("B") << QByteArray("B") << nihongo << how << QByteArray() << noEncoding
            << noEncoding << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\r\n") << true << false
            << QByteArray();
    }
    // A note under its name's code page 932 bytes is read there again and
    // written there; no file of its UTF-8 name appears.
    for (const char *how : {"look", "exit"}) {
        QTest::addRow("code page 932 file name, not edited, changed elsewhere, %s", how)
            << QByteArray("メモ") << sjisMemo << nihongo << how << QByteArray() << shigoto << shigoto
            << QByteArray("仕事\r\n") << false << false << shigoto + sjisTsuiki + "\r\n";
    }
    QTest::newRow("code page 932 file name, edited in both places")
        << QByteArray("メモ") << sjisMemo << nihongo << "exit" << QByteArray("ours\r\n") << shigoto
        << QByteArray("ours\r\n") << QByteArray("ours\r\n") << false << true
        << QByteArray("ours\r\n") + sjisTsuiki + "\r\n";
    // Grown past the note limits (64 bytes here): never read whole. Not
    // edited, the tab is set aside as at load; edited, the other version is
    // copied beside.
    const QByteArray large = QByteArray(100, 'x') + "\r\n";
    for (const char *how : {"look", "autosave", "exit"}) {
        QTest::addRow("not edited, grown past the limits, %s", how)
            << QByteArray("B") << QByteArray("B") << nihongo << how << QByteArray() << large << large
            << QByteArray() << true << false << QByteArray();
    }
    QTest::newRow("code page 932 file name, not edited, grown past the limits")
        << QByteArray("メモ") << sjisMemo << nihongo << "look" << QByteArray() << large << large
        << QByteArray() << true << false << QByteArray();
    QTest::newRow("edited, grown past the limits")
        << QByteArray("B") << QByteArray("B") << nihongo << "exit" << QByteArray("日本語\r\nours\r\n")
        << large << nihongo + "ours\r\n"
        << QByteArray("日本語\r\nours\r\n") << false << true << nihongo + "ours\r\n" + sjisTsuiki + "\r\n";
    const QByteArray manyLines = QByteArray("l\r\n").repeated(20);
    QTest::newRow("not edited, past the line limit")
        << QByteArray("B") << QByteArray("B") << nihongo << "look" << QByteArray() << manyLines << manyLines
        << QByteArray() << true << false << QByteArray();
}

void TestNotebookExternalEncodings::noteChangedElsewhere()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, before);
    QFETCH(QString, how);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, note);
    QFETCH(bool, readOnly);
    QFETCH(bool, keptBeside);
    QFETCH(QByteArray, appended);

    // A code page 932 list, so that a note may lie under its name's bytes.
    const QByteArray listBytes = crlf({"A", name == "メモ" ? sjisMemo : name, sjisShigoto});
    write("Tabs.ini", listBytes);
    write("A", "a\r\n");
    write(sjisShigoto, thirdNote);
    write(fileName, before);
    FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
    Notebook notebook;
    notebook.setNoteLimits({64, 10, 0});
    notebook.load(tabsFile(), memoDir());
    QCOMPARE(notebook.names(), (Names {"A", name, "仕事"}));
    if (!typed.isEmpty())
        notebook.storeText(1, typed);
    write(fileName, onDisk);
    clock.advanceSeconds(10); // the other program is done with it
    const quint64 inodeBefore = inodeOf(fileName);
    const Names filesBefore = memoFiles();

    Notebook::OutsideChanges changes;
    QStringList errors;
    if (how == "exit") {
        QCOMPARE(failureOf([&] { notebook.save(); }), QString());
    } else {
        changes = notebook.takeInOutsideChanges();
        if (how == "autosave")
            errors = notebook.saveChanges().errors;
    }

    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(readNative(fileName), file);
    QCOMPARE(inodeOf(fileName) == inodeBefore, file == onDisk);
    const TabText &entry = notebook.texts().at(1);
    QCOMPARE(entry.text, note);
    QCOMPARE(entry.isReadOnly(), readOnly);
    QCOMPARE(notebook.isEditable(1), !readOnly);
    if (how != "exit")
        QCOMPARE(changes.reloaded.contains(1), typed.isEmpty() && onDisk != before);
    // The other notes and the list are as they were.
    QCOMPARE(readNative("A"), QByteArray("a\r\n"));
    QCOMPARE(readNative(sjisShigoto), thirdNote);
    QCOMPARE(readNative("Tabs.ini"), listBytes);

    // Nothing else in the memo folder but the kept version, as it was on disk.
    Names added = memoFiles();
    for (const QByteArray &existing : filesBefore)
        added.removeOne(existing);
    const QStringList notices = notebook.takeNotices();
    if (keptBeside) {
        QCOMPARE(added.size(), 1);
        const QString copyName = QString::fromUtf8(added.first());
        QVERIFY2(QRegularExpression(QStringLiteral("^%1 \\(ほかで変更 \\d{4}-\\d\\d-\\d\\d \\d{6}\\)$")
                                        .arg(QString::fromUtf8(name)))
                     .match(copyName)
                     .hasMatch(),
                 qPrintable(copyName));
        QCOMPARE(readNative(added.first()), onDisk);
        QCOMPARE(notices.size(), 1);
    } else {
        QCOMPARE(added, Names());
        // A tab set aside is told once, with its file.
        QCOMPARE(notices.size(), readOnly ? 1 : 0);
    }

    // Later: the tab is written in its file's encoding, where its file lies;
    // a read-only tab keeps its text and its file.
    notebook.storeText(1, notebook.texts().at(1).text + "追記\r\n");
    notebook.save();
    QCOMPARE(readNative(fileName), readOnly ? onDisk : appended);
    QCOMPARE(notebook.takeNotices(), QStringList());
    Names after = memoFiles();
    for (const QByteArray &existing : filesBefore)
        after.removeOne(existing);
    QCOMPARE(after, added);
}

void TestNotebookExternalEncodings::listChangedElsewhere_data()
{
    using Files = QList<std::pair<QByteArray, QByteArray>>;
    QTest::addColumn<QByteArray>("list"); // what another program writes in the list
    QTest::addColumn<Files>("files"); // the notes it writes with it, by their names' bytes
    QTest::addColumn<Names>("added"); // the tabs taken in (UTF-8)
    QTest::addColumn<Names>("texts"); // their texts ("-": read-only, without text)
    QTest::addColumn<QByteArray>("written"); // the list after the next save

    const QByteArray ours = crlf({"A", sjisNihongo});
    // The names are decoded from code page 932 and the list is written back in it.
    QTest::newRow("code page 932 name, note under its code page 932 name")
        << crlf({"A", sjisNihongo, sjisShigoto}) << Files {{sjisShigoto, sjisMemo + "\r\n"}} << Names {"仕事"}
        << Names {"メモ\r\n"} << crlf({"A", sjisNihongo, sjisShigoto});
    QTest::newRow("code page 932 name, note under its UTF-8 name in UTF-8")
        << crlf({"A", sjisNihongo, sjisShigoto}) << Files {{"仕事", "メモ\r\n"}} << Names {"仕事"}
        << Names {"メモ\r\n"} << crlf({"A", sjisNihongo, sjisShigoto});
    // The other program wrote it as UTF-8: so it stays.
    QTest::newRow("list written again as UTF-8 with a name added")
        << crlf({"A", "日本語", "仕事"}) << Files {{sjisShigoto, sjisMemo + "\r\n"}} << Names {"仕事"}
        << Names {"メモ\r\n"} << crlf({"A", "日本語", "仕事"});
    // A note past the limits is not read: its tab is read-only, its file kept.
    QTest::newRow("added note past the limits")
        << crlf({"A", sjisNihongo, sjisShigoto}) << Files {{sjisShigoto, QByteArray(100, 'x')}}
        << Names {"仕事"} << Names {"-"} << crlf({"A", sjisNihongo, sjisShigoto});
    QTest::newRow("added note of no encoding")
        << crlf({"A", sjisNihongo, sjisShigoto}) << Files {{sjisShigoto, noEncoding}} << Names {"仕事"}
        << Names {"-"} << crlf({"A", sjisNihongo, sjisShigoto});
    // Neither is taken in, and ours is written as before.
    QTest::newRow("list of no encoding")
        << QByteArray("A\r\n\x80\xFF\r\n") << Files() << Names() << Names() << ours;
    QTest::newRow("list cut at a NUL")
        << crlf({"A", sjisNihongo}) + QByteArray("\0", 1) + sjisShigoto + "\r\n"
        << Files {{sjisShigoto, "x\r\n"}} << Names() << Names() << ours;
}

void TestNotebookExternalEncodings::listChangedElsewhere()
{
    using Files = QList<std::pair<QByteArray, QByteArray>>;
    QFETCH(QByteArray, list);
    QFETCH(Files, files);
    QFETCH(Names, added);
    QFETCH(Names, texts);
    QFETCH(QByteArray, written);

    write("Tabs.ini", crlf({"A", sjisNihongo}));
    write("A", "a\r\n");
    write(sjisNihongo, "n\r\n");
    Notebook notebook;
    notebook.setNoteLimits({64, 0, 0});
    notebook.load(tabsFile(), memoDir());
    QCOMPARE(notebook.listEncoding(), Encoding::Cp932);
    for (const auto &[file, bytes] : files)
        write(file, bytes);
    write("Tabs.ini", list);

    QCOMPARE(notebook.takeInOutsideChanges().added, added);
    QCOMPARE(notebook.names(), Names({"A", "日本語"}) + added);
    for (qsizetype i = 0; i < added.size(); ++i) {
        const TabText &entry = notebook.texts().at(2 + i);
        QCOMPARE(entry.isReadOnly(), texts.at(i) == "-");
        if (!entry.isReadOnly())
            QCOMPARE(entry.text, texts.at(i));
    }
    // Each tab set aside is told once.
    QCOMPARE(notebook.takeNotices().size(), texts.count("-"));

    notebook.save();
    QCOMPARE(readNative("Tabs.ini"), written);
    // No note was written: theirs are as they wrote them, ours as they were.
    for (const auto &[file, bytes] : files)
        QCOMPARE(readNative(file), bytes);
    QCOMPARE(readNative("A"), QByteArray("a\r\n"));
    QCOMPARE(readNative(sjisNihongo), QByteArray("n\r\n"));
    Names expected {"A", sjisNihongo};
    for (const auto &[file, bytes] : files)
        expected.append(file);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(memoFiles(), expected);
    QCOMPARE(notebook.takeNotices(), QStringList());
}

QTEST_GUILESS_MAIN(TestNotebookExternalEncodings)
#include "tst_notebookexternalencodings.moc"
