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
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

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
    void firstStart();
    void moves_data();
    void moves();
    void listErrorsWithoutSelection();
    void renameBox();
    void rename_data();
    void rename();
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
    QTest::addColumn<QString>("notebook"); // "", "notes" or "list folder" (a folder in place of the list)
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("unreadable"); // the file the one message names, if any

    const QStringList end = {"SaveNotebook", "SaveSettings", "ReleaseHotKey", "RemoveTrayIcon", "FreeInfo"};
    QTest::newRow("first start") << QByteArray() << QString()
                                 << QStringList {"CreateInfo",        "LoadNotebook", "TabChange",
                                                 "LoadSettings",      "AddTrayIcon",  "PopupTabNew",
                                                 "InstallAppMinimize"}
            + end << QString();
    QTest::newRow("hot key, tray start, notebook present")
        << crlf({"[Window]", "RunTasktray=1", "[HotKey]", "Used=1", "vk=65"}) << QStringLiteral("notes")
        << QStringList {"CreateInfo",     "LoadNotebook", "TabChange",         "LoadSettings",
                        "RegisterHotKey", "AddTrayIcon",  "HideTaskbarButton", "InstallAppMinimize"}
            + end
        << QString();
    // A notebook that cannot be loaded still lets the settings, the tray and
    // the hot key start, and gets no first tab.
    QTest::newRow("unreadable list file")
        << crlf({"[HotKey]", "Used=1", "fsModifiers=3", "vk=84"}) << QStringLiteral("list folder")
        << QStringList {"CreateInfo",     "LoadNotebook", "TabChange",         "LoadSettings",
                        "RegisterHotKey", "AddTrayIcon",  "InstallAppMinimize"}
            + end
        << QStringLiteral("Tabs.ini");
    // Without its settings the program stops at once and writes nothing.
    QTest::newRow("unreadable settings file") << QByteArray("<folder>") << QStringLiteral("notes")
                                              << QStringList {"CreateInfo"} << QStringLiteral("quillet.ini");
    QTest::newRow("unreadable settings file, no notebook")
        << QByteArray("<folder>") << QString() << QStringList {"CreateInfo"} << QStringLiteral("quillet.ini");
}

void TestNotebook::lifeCycle()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, notebook);
    QFETCH(QStringList, steps);
    QFETCH(QString, unreadable);

    if (settings == "<folder>")
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("quillet.ini")));
    else if (!settings.isEmpty())
        writeRaw(path("quillet.ini"), settings);
    if (!notebook.isEmpty())
        writeNotebook({{"A", "a\r\n"}});
    if (notebook == "list folder") {
        QVERIFY(QFile::remove(tabsFile()));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Tabs.ini")));
    }
    const QByteArray listBefore = readRaw(tabsFile());
    const bool failed = unreadable == "quillet.ini";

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
        QCOMPARE(form->session.startFailed(), failed);
    }
    QCOMPARE(seen, steps);
    QCOMPARE(m_messages.size(), unreadable.isEmpty() ? 0 : 1);
    if (!unreadable.isEmpty()) {
        QVERIFY2(m_messages.first().contains(path(unreadable) + QStringLiteral(" は開けません")),
                 qPrintable(m_messages.first()));
        QCOMPARE(readRaw(tabsFile()), listBefore);
        if (!notebook.isEmpty())
            QCOMPARE(readRaw(memoFile("A")), QByteArray("a\r\n"));
        else
            QVERIFY(!QFileInfo::exists(path(QStringLiteral("Memo"))));
    }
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

// First start in an empty folder: one tab "0", shown and empty, that takes typing.
void TestNotebook::firstStart()
{
    Form form = start();
    QCOMPARE(form->tabStrip()->tabs().names(), Names {"0"});
    QCOMPARE(form->tabStrip()->tabIndex(), 0);
    QCOMPARE(texts(*form), Names {""});
    QVERIFY(!form->editor()->isInputLocked());
    QVERIFY(m_messages.isEmpty());
}

void TestNotebook::moves_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    // Tab A is selected before each move; a move of A itself is a drop (tst_drag).
    QTest::newRow("3 to 1") << 3 << 1;
    QTest::newRow("1 to 2") << 1 << 2;
    QTest::newRow("equal indices") << 2 << 2;
}

// A move of another tab leaves the selection, the edit area and its typing alone.
void TestNotebook::moves()
{
    QFETCH(int, from);
    QFETCH(int, to);

    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"C", "c\r\n"}, {"D", "d\r\n"}});
    Form form = start();
    form->moveTab(from, to);
    form->onTabChanged();
    QCOMPARE(form->tabStrip()->tabIndex(), 0);
    QCOMPARE(form->editor()->text(), QByteArray("a\r\n"));
    QVERIFY(!form->editor()->isInputLocked());
    QVERIFY(m_messages.isEmpty());
}

// With tabs but none selected, Rename fails with the list error for -1 before
// it shows its box, and changes nothing.
void TestNotebook::listErrorsWithoutSelection()
{
    writeNotebook({{"A", "a\r\n"}, {"B", "b\r\n"}, {"C", "c\r\n"}});
    Form form = start();
    form->deleteTab();
    QCOMPARE(form->tabStrip()->tabIndex(), -1);

    RenameAnswer answer;
    answerRenameBox(&answer);
    QCOMPARE(failureOf([&] { form->renameTab(); }), QStringLiteral("-1 番目のタブの参照に失敗しました。"));
    QCoreApplication::processEvents();
    QVERIFY(!answer.shown);
    QCOMPARE(form->tabStrip()->tabs().names(), (Names {"B", "C"}));
    QCOMPARE(texts(*form), (Names {"b\r\n", "c\r\n"}));

    // The menu enables Rename and Delete by the number of tabs alone.
    form->updateTabMenu();
    QVERIFY(form->renameTabAction()->isEnabled() && form->deleteTabAction()->isEnabled());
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
    QTest::newRow("unchanged") << "0"
                               << "ok" << QByteArray("0") << false;
    QTest::newRow("Japanese") << "メモ"
                              << "ok" << QByteArray("メモ") << false;
    QTest::newRow("another tab's name") << "1"
                                        << "ok" << QByteArray("0") << true;
}

// Rename takes the entry, as UTF-8, after OK or Enter; a refused name is told
// in a message box and the old name is kept.
void TestNotebook::rename()
{
    QFETCH(QString, entry);
    QFETCH(QString, how);
    QFETCH(QByteArray, name);
    QFETCH(bool, refused);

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
