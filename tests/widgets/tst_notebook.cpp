// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "FixedClock.h"
#include "RunningProgram.h"
#include "TestFiles.h"
#include "core/Failure.h"
#include "gui/ErrorHandler.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sys/stat.h>

using Names = QList<QByteArray>;
using Form = std::unique_ptr<RunningProgram>;

namespace {

using TestFiles::crlf;
using TestFiles::failureOf;
using TestFiles::readRaw;
using TestFiles::writeRaw;

Names texts(RunningProgram &form)
{
    Names out;
    for (const TabText &entry : form.session.tabTexts())
        out.append(entry.text);
    return out;
}

void type(RunningProgram &form, const QString &keys)
{
    form.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.editor(), keys);
}

// What the rename box showed, and how the test answered it.
struct RenameAnswer
{
    QString entry;
    // "ok", "cancel", "enter" or "escape".
    QString how;
    bool shown = false;
    QStringList seen {};
};

// Answers the next modal box from inside its own event loop.
void answerRenameBox(RenameAnswer *answer)
{
    QTimer::singleShot(0, [answer] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        answer->shown = true;
        auto *entry = box->findChild<QLineEdit *>();
        auto *ok = box->findChild<QPushButton *>(QStringLiteral("ButtonOK"));
        auto *cancel = box->findChild<QPushButton *>(QStringLiteral("ButtonCancel"));
        const auto labels = box->findChildren<QLabel *>();
        answer->seen = {box->objectName(),
                        box->windowTitle(),
                        labels.isEmpty() ? QString() : labels.first()->text(),
                        entry ? QString::number(entry->maxLength()) : QString(),
                        entry ? entry->selectedText() : QString(),
                        ok ? ok->text() : QString(),
                        ok && ok->isDefault() ? QStringLiteral("default") : QString(),
                        cancel ? cancel->text() : QString()};
        if (entry)
            entry->setText(answer->entry);
        if (answer->how == "ok" && ok)
            ok->click();
        else if (answer->how == "cancel" && cancel)
            cancel->click();
        else if (answer->how == "enter" && entry)
            QTest::keyClick(entry, Qt::Key_Return);
        else if (answer->how == "escape" && entry)
            QTest::keyClick(entry, Qt::Key_Escape);
        if (box->isVisible())
            box->close();
    });
}

} // namespace

class TestNotebook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void lifeCycle_data();
    void lifeCycle();
    void undoStaysWithItsNote();
    void firstStartFiles();
    void newTabNames();
    void moves_data();
    void moves();
    void listErrorsWithoutSelection();
    void renameBox();
    void rename_data();
    void rename();
    void loadSkipsUnusableAndRepeatedNames();
    void unreadableTextFiles_data();
    void unreadableTextFiles();
    void unreadNamesStayProtected();
    void newTabSkipsNamesWithFiles();
    void unreadableListFile_data();
    void unreadableListFile();
    void saveGoesOnAfterFailures();
    void saveWritesOnlyWhatDiffers_data();
    void saveWritesOnlyWhatDiffers();
    void otherProgramsTextShown_data();
    void otherProgramsTextShown();
    void editedInBothPlaces();
    void memoLockedWithoutSelection();
    void bytesPreserved_data();
    void bytesPreserved();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString memoFile(const QByteArray &name) const
    {
        return path(QStringLiteral("Memo/") + QFile::decodeName(name) + QStringLiteral(".txt"));
    }
    QString tabsFile() const { return path(QStringLiteral("Tabs.ini")); }
    // Writes a list file and one text file per pair.
    void writeNotebook(const QList<std::pair<QByteArray, QByteArray>> &tabs);
    Form start() { return std::make_unique<RunningProgram>(path(QStringLiteral("quillet"))); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_messages;
};

void TestNotebook::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_messages.clear();
    ErrorHandler::setSink([this](const QString &, const QString &message) { m_messages.append(message); });
}

void TestNotebook::cleanup()
{
    ErrorHandler::setSink({});
}

void TestNotebook::writeNotebook(const QList<std::pair<QByteArray, QByteArray>> &tabs)
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo")));
    Names names;
    for (const auto &[name, text] : tabs) {
        names.append(name);
        writeRaw(memoFile(name), text);
    }
    writeRaw(tabsFile(), crlf(names));
}

void TestNotebook::lifeCycle_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("notebook");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("messages");

    const QStringList end = {"SaveNotebook", "SaveSettings", "ReleaseHotKey", "RemoveTrayIcon", "FreeInfo"};
    QTest::newRow("first start") << QByteArray() << false
                                 << QStringList {"CreateInfo",        "LoadNotebook", "TabChange",
                                                 "LoadSettings",      "AddTrayIcon",  "PopupTabNew",
                                                 "InstallAppMinimize"}
            + end << 0;
    QTest::newRow("hot key, tray start, notebook present")
        << crlf({"[Window]", "RunTasktray=1", "[HotKey]", "Used=1", "vk=65"}) << true
        << QStringList {"CreateInfo",     "LoadNotebook", "TabChange",         "LoadSettings",
                        "RegisterHotKey", "AddTrayIcon",  "HideTaskbarButton", "InstallAppMinimize"}
            + end
        << 0;
    // Without its settings the program stops at once and writes nothing.
    QTest::newRow("unreadable settings file")
        << QByteArray("<folder>") << true << QStringList {"CreateInfo"} << 1;
}

void TestNotebook::lifeCycle()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, notebook);
    QFETCH(QStringList, steps);
    QFETCH(int, messages);

    if (settings == "<folder>")
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("quillet.ini")));
    else if (!settings.isEmpty())
        writeRaw(path("quillet.ini"), settings);
    if (notebook)
        writeNotebook({{"A", "a\r\n"}});
    const QByteArray listBefore = readRaw(tabsFile());

    QStringList seen;
    {
        Form form = start();
        seen = form->session.lifeCycleLog();
        connect(&form->session, &Session::lifeCycleStep, this, [&seen, &form](const QString &step) {
            seen.append(step);
            // The window is gone before anything is written.
            if (step == QLatin1String("SaveNotebook"))
                QVERIFY(!form->isVisible());
        });
        form->show();
    }
    QCOMPARE(seen, steps);
    QCOMPARE(m_messages.size(), messages);
    if (messages)
        QCOMPARE(readRaw(tabsFile()), listBefore);
}

// First start in an empty folder: one tab "0", selected and empty; shut-down
// writes its file, the list file and the settings file.
void TestNotebook::firstStartFiles()
{
    {
        Form form = start();
        QCOMPARE(form->tabStrip()->tabs().names(), Names {"0"});
        QCOMPARE(form->tabStrip()->tabIndex(), 0);
        QCOMPARE(texts(*form), Names {""});
        QVERIFY(!form->editor()->isInputLocked());
    }
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(readRaw(memoFile("0")), QByteArray());
    QCOMPARE(readRaw(tabsFile()), QByteArray("0\r\n"));
    const QByteArray settings = readRaw(path("quillet.ini"));
    QCOMPARE(settings.size(), 170);
    QVERIFY(settings.startsWith("[Window]\r\nHeight=334\r\nWidth=431\r\nTop=102\r\nLeft=182\r\n"));
}

// Each note keeps its own undo across tab switches; a note another program
// wrote meanwhile is shown with that text, one step its undo can take back.
void TestNotebook::undoStaysWithItsNote()
{
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}});
    Form form = start();
    type(*form, "x");
    form->tabStrip()->chooseTab(1);
    type(*form, "y");
    form->tabStrip()->chooseTab(0);
    QCOMPARE(form->editor()->text(), QByteArray("a\r\nx"));
    form->editor()->undo();
    QCOMPARE(texts(*form), (Names {"a\r\n", "b\r\ny"}));

    form->session.saveNotebook();
    writeRaw(memoFile("B"), "theirs, longer\r\n");
    form->tabStrip()->chooseTab(1);
    QCOMPARE(form->editor()->text(), QByteArray("theirs, longer\r\n"));
    // Their text is one step of B's own history: what was typed can come back.
    form->editor()->undo();
    QCOMPARE(form->editor()->text(), QByteArray("b\r\ny"));
    form->editor()->redo();
    form->tabStrip()->chooseTab(0);
    QCOMPARE(form->editor()->text(), QByteArray("a\r\n"));
    QVERIFY(form->editor()->document()->isRedoAvailable());
    QCOMPARE(texts(*form), (Names {"a\r\n", "theirs, longer\r\n"}));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
}

// New never repeats a name: with 0, 1, 2, deleting 1 and adding gives 3.
void TestNotebook::newTabNames()
{
    Form form = start();
    form->newTabAction()->trigger();
    form->newTabAction()->trigger();
    QCOMPARE(form->tabStrip()->tabs().names(), (Names {"0", "1", "2"}));
    QCOMPARE(form->tabStrip()->tabIndex(), 0);

    form->tabStrip()->chooseTab(1);
    form->deleteTabAction()->trigger();
    QCOMPARE(form->tabStrip()->tabs().names(), (Names {"0", "2"}));
    QCOMPARE(form->tabStrip()->tabIndex(), -1);
    form->newTabAction()->trigger();
    QCOMPARE(form->tabStrip()->tabs().names(), (Names {"0", "2", "3"}));
    QCOMPARE(form->tabStrip()->tabIndex(), -1);
    QCOMPARE(texts(*form).size(), 3);

    // Deleting every tab and adding one starts again at 0, selected.
    for (int i = 0; i < 3; ++i) {
        form->tabStrip()->chooseTab(0);
        form->deleteTabAction()->trigger();
    }
    form->newTabAction()->trigger();
    QCOMPARE(form->tabStrip()->tabs().names(), Names {"0"});
    QCOMPARE(form->tabStrip()->tabIndex(), 0);
    QVERIFY(m_messages.isEmpty());
}

void TestNotebook::moves_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<Names>("names");
    QTest::addColumn<int>("selected");

    // Tab A is selected before each move.
    QTest::newRow("0 to 2") << 0 << 2 << Names {"B", "C", "A", "D"} << -1;
    QTest::newRow("3 to 1") << 3 << 1 << Names {"A", "D", "B", "C"} << 0;
    QTest::newRow("1 to 2") << 1 << 2 << Names {"A", "C", "B", "D"} << 0;
    QTest::newRow("equal indices") << 2 << 2 << Names {"A", "B", "C", "D"} << 0;
}

// Every tab keeps its own text, in memory and in the files written at exit; a
// move of the selected tab leaves none selected and the edit area as it was.
void TestNotebook::moves()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(Names, names);
    QFETCH(int, selected);

    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"C", "c\r\n"}, {"D", "d\r\n"}});
    {
        Form form = start();
        form->moveTab(from, to);
        form->onTabChanged();
        QCOMPARE(form->tabStrip()->tabs().names(), names);
        Names expected;
        for (const QByteArray &name : names)
            expected.append(name.toLower() + "\r\n");
        QCOMPARE(texts(*form), expected);
        QCOMPARE(form->tabStrip()->tabIndex(), selected);
        QCOMPARE(form->editor()->text(), QByteArray("a\r\n"));
        QCOMPARE(form->editor()->isInputLocked(), selected < 0);
    }
    QCOMPARE(readRaw(tabsFile()), crlf(names));
    for (const QByteArray &name : names)
        QCOMPARE(readRaw(memoFile(name)), name.toLower() + "\r\n");
    QVERIFY(m_messages.isEmpty());
}

// With tabs but none selected, Rename, Delete and a move from -1 fail with the
// list error for -1, show no box and change nothing.
void TestNotebook::listErrorsWithoutSelection()
{
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"C", "c\r\n"}});
    Form form = start();
    form->deleteTab();
    QCOMPARE(form->tabStrip()->tabIndex(), -1);

    RenameAnswer answer;
    answerRenameBox(&answer);
    QCOMPARE(failureOf([&] { form->renameTab(); }), QStringLiteral("-1 番目のタブの参照に失敗しました。"));
    QCOMPARE(failureOf([&] { form->deleteTab(); }), QStringLiteral(" -1 番目のタブの削除に失敗しました。"));
    QCOMPARE(failureOf([&] { form->moveTab(-1, 1); }), QStringLiteral("-1 番目のタブの参照に失敗しました。"));
    QCoreApplication::processEvents();
    QVERIFY(!answer.shown);
    QCOMPARE(form->tabStrip()->tabs().names(), (Names {"B", "C"}));
    QCOMPARE(texts(*form), (Names {"b\r\n", "c\r\n"}));

    // The menu enables Rename and Delete by the number of tabs alone.
    form->updateTabMenu();
    QVERIFY(form->renameTabAction()->isEnabled() && form->deleteTabAction()->isEnabled());
    form->tabStrip()->chooseTab(0);
    form->deleteTab();
    form->tabStrip()->chooseTab(0);
    form->deleteTab();
    form->updateTabMenu();
    QVERIFY(!form->renameTabAction()->isEnabled() && !form->deleteTabAction()->isEnabled());
    QVERIFY(form->newTabAction()->isEnabled() && form->settingsAction()->isEnabled());
}

void TestNotebook::renameBox()
{
    Form form = start();
    RenameAnswer answer {QStringLiteral("ignored"), QStringLiteral("cancel"), false, {}};
    answerRenameBox(&answer);
    form->renameTabAction()->trigger();
    QVERIFY(answer.shown);
    QCOMPARE(answer.seen,
             (QStringList {"InputBox", "タブの名前の変更", "タブの名前を変更してください", "255", "0", "OK",
                           "default", "キャンセル"}));
    QCOMPARE(form->tabStrip()->tabs().names(), Names {"0"});
}

void TestNotebook::rename_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("refused");

    QTest::newRow("new name") << "Work"
                              << "ok" << QByteArray("Work") << false;
    QTest::newRow("Enter") << "Work"
                           << "enter" << QByteArray("Work") << false;
    QTest::newRow("cancel") << "Work"
                            << "cancel" << QByteArray("0") << false;
    QTest::newRow("Esc") << "Work"
                         << "escape" << QByteArray("0") << false;
    QTest::newRow("empty") << ""
                           << "ok" << QByteArray("") << false;
    QTest::newRow("unchanged") << "0"
                               << "ok" << QByteArray("0") << false;
    QTest::newRow("Japanese") << "メモ"
                              << "ok" << QByteArray("メモ") << false;
    QTest::newRow("251 bytes") << QString(251, 'x') << "ok" << QByteArray(251, 'x') << false;
    QTest::newRow("252 bytes") << QString(252, 'x') << "ok" << QByteArray("0") << true;
    QTest::newRow("83 kanji, 249 bytes")
        << QString(83, QChar(0x6F22)) << "ok" << QString(83, QChar(0x6F22)).toUtf8() << false;
    QTest::newRow("84 kanji, 252 bytes") << QString(84, QChar(0x6F22)) << "ok" << QByteArray("0") << true;
    // ".." + ".txt" is an ordinary file name inside the memo folder.
    QTest::newRow("two dots") << ".."
                              << "ok" << QByteArray("..") << false;
    QTest::newRow("parent folder") << "../escape"
                                   << "ok" << QByteArray("0") << true;
    QTest::newRow("slash") << "a/b"
                           << "ok" << QByteArray("0") << true;
    QTest::newRow("LF") << "a\nb"
                        << "ok" << QByteArray("0") << true;
    QTest::newRow("CR") << "a\rb"
                        << "ok" << QByteArray("0") << true;
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b"
                         << "ok" << QByteArray("0") << true;
    QTest::newRow("another tab's name") << "1"
                                        << "ok" << QByteArray("0") << true;
}

// Rename takes the entry after OK; a name that cannot stand as a file name or
// that another tab has is refused with a message, and the old name is kept.
void TestNotebook::rename()
{
    QFETCH(QString, entry);
    QFETCH(QString, how);
    QFETCH(QByteArray, name);
    QFETCH(bool, refused);

    {
        Form form = start();
        form->newTabAction()->trigger();
        form->editor()->setText("kept\r\n");
        RenameAnswer answer {entry, how, false, {}};
        answerRenameBox(&answer);
        form->renameTabAction()->trigger();
        QVERIFY(answer.shown);
        QCOMPARE(form->tabStrip()->tabs().names(), (Names {name, "1"}));
        QCOMPARE(form->tabStrip()->tabIndex(), 0);
        QCOMPARE(texts(*form), (Names {"kept\r\n", ""}));
        QCOMPARE(m_messages.size(), refused ? 1 : 0);
    }
    // The name given is the file name written.
    QCOMPARE(readRaw(tabsFile()), crlf({name, "1"}));
    QCOMPARE(readRaw(memoFile(name)), QByteArray("kept\r\n"));
    QCOMPARE(m_messages.size(), refused ? 1 : 0);
}

// A list line that cannot be a file name, or that repeats a name, is passed over.
void TestNotebook::loadSkipsUnusableAndRepeatedNames()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo/a")));
    writeRaw(memoFile("a/b"), "slash\r\n");
    writeRaw(memoFile("ok"), "ok\r\n");
    writeRaw(memoFile("z"), "z\r\n");
    writeRaw(path(QStringLiteral("quillet.txt")), "outside\r\n");
    writeRaw(tabsFile(), crlf({"a/b", "ok", QByteArray(252, 'x'), "ok", "../quillet", "z", "z"}));
    {
        Form form = start();
        QCOMPARE(form->tabStrip()->tabs().names(), (Names {"ok", "z"}));
        QCOMPARE(texts(*form), (Names {"ok\r\n", "z\r\n"}));
    }
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(readRaw(tabsFile()), QByteArray("ok\r\nz\r\n"));
    QCOMPARE(readRaw(memoFile("a/b")), QByteArray("slash\r\n"));
    QCOMPARE(readRaw(path(QStringLiteral("quillet.txt"))), QByteArray("outside\r\n"));
}

void TestNotebook::unreadableTextFiles_data()
{
    QTest::addColumn<bool>("editC");
    QTest::addColumn<QByteArray>("fileC");

    const QByteArray cut("c1\r\nc2\0rest\r\n", 13);
    QTest::newRow("viewed only") << false << cut;
    QTest::newRow("edited") << true << QByteArray("c1\r\nc2\r\nx\r\n");
}

// A text file that exists but cannot be read in full keeps its tab and its line
// in the list file, and is not written over unless its tab's text was changed.
void TestNotebook::unreadableTextFiles()
{
    QFETCH(bool, editC);
    QFETCH(QByteArray, fileC);

    const QByteArray cut("c1\r\nc2\0rest\r\n", 13);
    writeNotebook({{"A", "a\r\n"}, {"C", cut}, {"D", "d\r\n"}});
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo/B.txt")));
    writeRaw(tabsFile(), crlf({"A", "B", "C", "D"}));
    qsizetype toldCount = 0;
    {
        Form form = start();
        QCOMPARE(form->tabStrip()->tabs().names(), (Names {"A", "B", "C", "D"}));
        QCOMPARE(texts(*form), (Names {"a\r\n", "", "c1\r\nc2\r\n", "d\r\n"}));
        // Told once the notes after the first are read, a slice at a time.
        QTRY_VERIFY(!m_messages.isEmpty());
        const QString told = m_messages.join(QLatin1Char('\n'));
        QVERIFY2(told.contains(memoFile("B")) && told.contains(memoFile("C")), qPrintable(told));
        toldCount = m_messages.size();

        form->tabStrip()->chooseTab(2);
        if (editC)
            type(*form, "x");
        for (int tab : {1, 3, 2, 0})
            form->tabStrip()->chooseTab(tab);
    }
    QCOMPARE(m_messages.size(), toldCount);
    QCOMPARE(readRaw(tabsFile()), crlf({"A", "B", "C", "D"}));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("<folder>"));
    QCOMPARE(readRaw(memoFile("C")), fileC);
}

// The name of a file that could not be read is not given to another tab (New
// skips it, Rename refuses it), and renaming its own tab writes the loaded part
// under the new name, leaving the unread file alone.
void TestNotebook::unreadNamesStayProtected()
{
    const QByteArray cut("kept\0tail\r\n", 11);
    writeNotebook({{"0", cut}, {"1", "one\r\n"}});
    {
        Form form = start();
        m_messages.clear();
        form->deleteTab();
        form->newTab();
        QCOMPARE(form->tabStrip()->tabs().names(), (Names {"1", "2"}));

        RenameAnswer answer {QStringLiteral("0"), QStringLiteral("ok")};
        form->tabStrip()->chooseTab(0);
        answerRenameBox(&answer);
        ErrorHandler::guard([&] { form->renameTab(); });
        QCOMPARE(form->tabStrip()->tabs().names(), (Names {"1", "2"}));
        QCOMPARE(m_messages.size(), 1);
    }
    QCOMPARE(readRaw(memoFile("0")), cut);
    QCOMPARE(readRaw(tabsFile()), crlf({"1", "2"}));

    writeRaw(tabsFile(), crlf({"0"}));
    {
        Form form = start();
        RenameAnswer answer {QStringLiteral("zero"), QStringLiteral("ok")};
        answerRenameBox(&answer);
        form->renameTab();
    }
    QCOMPARE(readRaw(memoFile("0")), cut);
    QCOMPARE(readRaw(memoFile("zero")), QByteArray("kept\r\n"));
    QCOMPARE(readRaw(tabsFile()), crlf({"zero"}));
}

// A file in the memo folder that the list does not name (a crash between a new
// tab's file and the list, or a list lost by hand) is never written over by a
// new tab: New passes its number over.
void TestNotebook::newTabSkipsNamesWithFiles()
{
    writeNotebook({{"0", "zero\r\n"}, {"1", "orphan\r\n"}});
    writeRaw(tabsFile(), crlf({"0"}));
    {
        Form form = start();
        form->newTab();
        QCOMPARE(form->tabStrip()->tabs().names(), (Names {"0", "2"}));
    }
    QCOMPARE(readRaw(memoFile("1")), QByteArray("orphan\r\n"));
    QVERIFY(QFile::remove(tabsFile()));
    {
        Form form = start();
        QCOMPARE(form->tabStrip()->tabs().names(), Names {"3"});
    }
    QCOMPARE(readRaw(memoFile("0")), QByteArray("zero\r\n"));
}

void TestNotebook::unreadableListFile_data()
{
    QTest::addColumn<bool>("folder");

    QTest::newRow("cut short at a NUL") << false;
    QTest::newRow("folder in place") << true;
}

// A list file that exists but cannot be read is reported once and not written
// over, and no text file is written over on its account.
void TestNotebook::unreadableListFile()
{
    QFETCH(bool, folder);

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
    const QByteArray listBefore = readRaw(tabsFile());
    {
        Form form = start();
        // A notebook that is read-only gets no default tab.
        QCOMPARE(form->tabStrip()->tabs().names(), folder ? Names {} : Names {"B"});
        QVERIFY(form->editor()->isInputLocked());
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().contains(tabsFile()), qPrintable(m_messages.first()));
    }
    QCOMPARE(readRaw(tabsFile()), listBefore);
    QCOMPARE(readRaw(memoFile("0")), QByteArray("precious\r\n"));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("b\r\n"));
}

// A tab that cannot be saved does not stop the others: their files and the list
// file are written, one message names every failed file, and a file whose write
// failed part way keeps its previous content.
void TestNotebook::saveGoesOnAfterFailures()
{
    writeNotebook({{"A", "a"}, {"B", "old b\r\n"}, {"C", "c\r\n"}, {"D", "d"}});
    writeRaw(tabsFile(), crlf({"A", "B", "C", "D", "gone"}));
    Form form = start();
    form->session.tabTexts(); // every note read, as the start's slices read them
    form->tabStrip()->chooseTab(1);
    form->editor()->insertPlainText(QString(20000, 'b'));
    QVERIFY(QFile::remove(memoFile("C")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo/C.txt")));

    QString message;
    TestFiles::failureUnderFileSizeLimit(
        4096, [&] { form->session.saveNotebook(); }, &message);

    QVERIFY2(message.contains(memoFile("B")) && message.contains(memoFile("C")), qPrintable(message));
    QVERIFY2(!message.contains(memoFile("A")) && !message.contains(memoFile("D")), qPrintable(message));
    // Not edited here: left as their files are.
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a"));
    QCOMPARE(readRaw(memoFile("B")), QByteArray("old b\r\n"));
    QCOMPARE(readRaw(memoFile("D")), QByteArray("d"));
    QCOMPARE(readRaw(tabsFile()), crlf({"A", "B", "C", "D", "gone"}));
    QCOMPARE(QDir(path(QStringLiteral("Memo"))).entryList(QDir::Files | QDir::Hidden),
             (QStringList {"A.txt", "B.txt", "D.txt"}));
}

void TestNotebook::saveWritesOnlyWhatDiffers_data()
{
    QTest::addColumn<QByteArray>("onDisk"); // what the file holds at the save; "-" for no file
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("expected"); // the file after the save
    QTest::addColumn<bool>("rewritten");

    const QByteArray note("note\r\n");
    QTest::newRow("unchanged") << note << QString() << note << false;
    // Another program's text is taken in, not written over.
    QTest::newRow("changed on disk, same size")
        << QByteArray("nope\r\n") << QString() << QByteArray("nope\r\n") << false;
    QTest::newRow("changed on disk, longer")
        << QByteArray("note\r\nmore\r\n") << QString() << QByteArray("note\r\nmore\r\n") << false;
    QTest::newRow("emptied on disk") << QByteArray() << QString() << QByteArray() << false;
    QTest::newRow("removed meanwhile") << QByteArray("-") << QString() << note << true;
    QTest::newRow("typed in") << note << QStringLiteral("!") << QByteArray("note\r\n!\r\n") << true;
}

// The save leaves a file alone when it already holds the note's bytes (its
// inode, and so a hard link to it, stays as it was), and a file another program
// changed while the note was not edited here; a note whose file is gone is
// written again.
void TestNotebook::saveWritesOnlyWhatDiffers()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, typed);
    QFETCH(QByteArray, expected);
    QFETCH(bool, rewritten);

    writeNotebook({{"A", "note\r\n"}});
    Form form = start();
    if (!typed.isEmpty())
        type(*form, typed);
    if (onDisk == "-")
        QVERIFY(QFile::remove(memoFile("A")));
    else
        writeRaw(memoFile("A"), onDisk);
    struct stat before
    { };
    const bool existed = ::stat(QFile::encodeName(memoFile("A")).constData(), &before) == 0;

    form->session.saveNotebook();

    QCOMPARE(readRaw(memoFile("A")), expected);
    struct stat after
    { };
    QCOMPARE(::stat(QFile::encodeName(memoFile("A")).constData(), &after), 0);
    QCOMPARE(!existed || after.st_ino != before.st_ino, rewritten);
    QCOMPARE(readRaw(tabsFile()), crlf({"A"}));
    QVERIFY(m_messages.isEmpty());
}

void TestNotebook::otherProgramsTextShown_data()
{
    QTest::addColumn<QString>("when");

    QTest::newRow("window shown") << QStringLiteral("show");
    QTest::newRow("autosave") << QStringLiteral("autosave");
    QTest::newRow("tab chosen") << QStringLiteral("choose");
}

// Another program appends to the shown note and adds a tab to the list: the
// window looks again when shown, before an autosave and when a tab is chosen.
// The shown text follows with the selection where it was; nothing is said.
void TestNotebook::otherProgramsTextShown()
{
    QFETCH(QString, when);

    writeNotebook({{"A", "one\r\ntwo\r\n"}, {"B", "b\r\n"}});
    Form form = start();
    QTextCursor selection(form->editor()->document());
    selection.setPosition(1);
    selection.setPosition(3, QTextCursor::KeepAnchor);
    form->editor()->setTextCursor(selection);
    writeRaw(memoFile("A"), "one\r\ntwo\r\nthree\r\n");
    writeRaw(memoFile("C"), "c\r\n");
    writeRaw(tabsFile(), crlf({"A", "B", "C"}));

    if (when == "show") {
        form->show();
        QCoreApplication::processEvents();
    } else if (when == "autosave") {
        form->session.autosave();
    } else {
        form->tabStrip()->chooseTab(1);
        form->tabStrip()->chooseTab(0);
    }

    QCOMPARE(form->tabStrip()->tabs().names(), (Names {"A", "B", "C"}));
    QCOMPARE(texts(*form), (Names {"one\r\ntwo\r\nthree\r\n", "b\r\n", "c\r\n"}));
    QCOMPARE(form->editor()->text(), QByteArray("one\r\ntwo\r\nthree\r\n"));
    if (when != "choose") {
        QCOMPARE(form->editor()->textCursor().anchor(), 1);
        QCOMPARE(form->editor()->textCursor().position(), 3);
    }
    QVERIFY(!form->session.autosavePending());
    form->session.saveNotebook();
    QCOMPARE(readRaw(tabsFile()), crlf({"A", "B", "C"}));
    QCOMPARE(readRaw(memoFile("A")), QByteArray("one\r\ntwo\r\nthree\r\n"));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
}

// Typed here and changed by another program: the typing stays on the screen
// and is saved, the other version is kept beside, and the user is told once.
void TestNotebook::editedInBothPlaces()
{
    writeNotebook({{"A", "a\r\n"}});
    FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);
    Form form = start();
    type(*form, "ours");
    writeRaw(memoFile("A"), "theirs\r\n");
    clock.advanceSeconds(10); // the other program is done with it
    form->show();
    QCoreApplication::processEvents();
    QCOMPARE(form->editor()->text(), QByteArray("a\r\nours"));
    QVERIFY(m_messages.isEmpty());

    form->session.autosave();
    QCOMPARE(readRaw(memoFile("A")), QByteArray("a\r\nours\r\n"));
    const QStringList beside = QDir(path(QStringLiteral("Memo"))).entryList({QStringLiteral("A (*).txt")});
    QCOMPARE(beside.size(), 1);
    const QString copy = path(QStringLiteral("Memo/") + beside.first());
    QCOMPARE(readRaw(copy), QByteArray("theirs\r\n"));
    // Told in the window's notice bar, not in a box.
    QVERIFY(m_messages.isEmpty());
    const QString notice = form->findChild<QLabel *>(QStringLiteral("NoticeText"))->text();
    QVERIFY2(notice.contains(memoFile("A")) && notice.contains(copy), qPrintable(notice));

    form->session.saveNotebook();
    QVERIFY(m_messages.isEmpty()); // told once, above
    QCOMPARE(QDir(path(QStringLiteral("Memo"))).count(), 2 + 2); // ".", "..", A and its other version
}

// While no tab is selected the edit area still shows its text but takes no typing.
void TestNotebook::memoLockedWithoutSelection()
{
    Form form = start();
    type(*form, "zero");
    form->newTabAction()->trigger();
    form->tabStrip()->chooseTab(1);
    type(*form, "one");
    QCOMPARE(texts(*form), (Names {"zero", "one"}));

    form->deleteTabAction()->trigger();
    QVERIFY(form->editor()->isInputLocked());
    type(*form, "lost");
    QCOMPARE(form->editor()->text(), QByteArray("one"));
    QCOMPARE(texts(*form), Names {"zero"});

    form->tabStrip()->chooseTab(0);
    QVERIFY(!form->editor()->isInputLocked());
    QCOMPARE(form->editor()->text(), QByteArray("zero"));

    form->newTabAction()->trigger();
    form->moveTab(0, 1);
    form->onTabChanged();
    QVERIFY(form->editor()->isInputLocked());
    type(*form, "lost");
    QCOMPARE(texts(*form), (Names {"", "zero"}));

    // Deleting the last tab locks it too; New selects the new tab and frees it.
    form->tabStrip()->chooseTab(0);
    form->deleteTabAction()->trigger();
    form->tabStrip()->chooseTab(0);
    form->deleteTabAction()->trigger();
    QVERIFY(form->editor()->isInputLocked());
    form->newTabAction()->trigger();
    QVERIFY(!form->editor()->isInputLocked());
    type(*form, "!");
    QCOMPARE(texts(*form), Names {"zero!"});
}

void TestNotebook::bytesPreserved_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("shown"); // empty: the file's bytes

    const QByteArray sjis("\x82\xa0\x82\xa2\r\nabc\r\n");
    QTest::newRow("code page 932, viewed") << sjis << false << sjis << QByteArray("あい\r\nabc\r\n");
    QTest::newRow("code page 932, edited") << sjis << true << sjis + "x\r\n" << QByteArray("あい\r\nabc\r\n");
    QTest::newRow("no-break space, edited") << QByteArray("a\xC2\xA0"
                                                          "b\r\n")
                                            << true
                                            << QByteArray("a\xC2\xA0"
                                                          "b\r\nx\r\n")
                                            << QByteArray();
    QTest::newRow("line separator, edited") << QByteArray("a\xE2\x80\xA8"
                                                          "b\r\n")
                                            << true
                                            << QByteArray("a\xE2\x80\xA8"
                                                          "b\r\nx\r\n")
                                            << QByteArray();
    QTest::newRow("tab and blanks, edited")
        << QByteArray("\ta  \r\n \r\n") << true << QByteArray("\ta  \r\n \r\nx\r\n") << QByteArray();
    // The edit area's document takes these for its paragraph ends and frame
    // markers: they must not come back as line breaks.
    for (const auto &[tag, character] : {std::pair {"paragraph separator, edited", "\xE2\x80\xA9"},
                                         {"frame start U+FDD0, edited", "\xEF\xB7\x90"},
                                         {"frame end U+FDD1, edited", "\xEF\xB7\x91"}}) {
        const QByteArray text = QByteArray("a") + character + "b\r\n" + character + "\r\n";
        QTest::newRow(tag) << text << true << text + "x\r\n" << QByteArray();
    }
    // Every character there is (but NUL and the line breaks), 64 to a line.
    QString all;
    for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3FF) {
        if (c == '\r' || c == '\n' || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        all += QString::fromUcs4(&c, 1);
        if (all.size() % 64 == 0)
            all += QStringLiteral("\r\n");
    }
    all += QStringLiteral("\r\n");
    QTest::newRow("every character, edited") << all.toUtf8() << true << all.toUtf8() + "x\r\n"
                                             << QByteArray();
}

// A text is written back as it was loaded after viewing and switching tabs;
// an edit changes only what was edited.
void TestNotebook::bytesPreserved()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, edit);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, shown);

    writeNotebook({{"A", file}, {"B", "b\r\n"}});
    {
        Form form = start();
        QCOMPARE(form->editor()->text(), shown.isEmpty() ? file : shown);
        form->tabStrip()->chooseTab(1);
        form->tabStrip()->chooseTab(0);
        if (edit)
            type(*form, "x");
        form->tabStrip()->chooseTab(1);
    }
    const QByteArray saved = readRaw(memoFile("A"));
    qsizetype at = 0;
    while (at < saved.size() && at < written.size() && saved.at(at) == written.at(at))
        ++at;
    QVERIFY2(saved == written,
             qPrintable(QStringLiteral("first difference at byte %1: %2 instead of %3")
                            .arg(at)
                            .arg(QString::fromLatin1(saved.mid(at, 8).toHex(' ')),
                                 QString::fromLatin1(written.mid(at, 8).toHex(' ')))));
    QVERIFY(m_messages.isEmpty());
}

QTEST_MAIN(TestNotebook)
#include "tst_notebook.moc"
