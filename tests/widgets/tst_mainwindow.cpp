// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The main window's keys, menus, error box, life cycle and visibility steps.
#include "RunningProgram.h"
#include "app/AppIcon.h"
#include "gui/Application.h"
#include "gui/ErrorHandler.h"
#include "gui/InputBox.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

Q_DECLARE_METATYPE(TrayClick)

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QStringList m_errors;
    QStringList m_titles;

    QString exe() const { return m_dir->path() + QStringLiteral("/quillet"); }
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir->path() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::unique_ptr<RunningProgram> shownForm()
    {
        auto form = std::make_unique<RunningProgram>(exe());
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = new QTemporaryDir;
        m_errors.clear();
        m_titles.clear();
        ErrorHandler::setSink([this](const QString &title, const QString &message) {
            m_titles.append(title);
            m_errors.append(message);
        });
    }
    void cleanup()
    {
        ErrorHandler::setSink({});
        delete m_dir;
    }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/opt/q/quillet"
                               << "quillet";
        QTest::newRow("capital kept") << "/opt/q/Quillet"
                                      << "Quillet";
        QTest::newRow("rest lowered") << "/x/QUILLET"
                                      << "Quillet";
        QTest::newRow("up to first dot") << "/x/My.App.bin"
                                         << "My";
        QTest::newRow("folder dot ignored") << "/a.b/notes"
                                            << "notes";
    }
    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ErrorHandler::titleFromExecutable(path), title);
    }

    void errorMessageFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "abc"
                                << "abc.";
        QTest::newRow("full stop") << "abc."
                                   << "abc.";
        QTest::newRow("sorts before") << "abc!"
                                      << "abc!";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("digit") << "123"
                               << "123.";
        QTest::newRow("slash") << "x/"
                               << "x/.";
        QTest::newRow("multi-byte by first byte")
            << QStringLiteral("しました。") << QStringLiteral("しました。.");
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorMessageFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorHandler::formatMessage(message), shown);
    }

    // The tab menu's keys act only while the tab strip has the focus.
    void shortcutsActOnlyOnTheTabStrip()
    {
        auto form = shownForm();
        QVERIFY(form);
        QCOMPARE(form->tabStrip()->tabs().count(), 1);
        QTRY_VERIFY(form->editor()->hasFocus());
        QTest::keyClick(form->editor(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(form->editor(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(form->tabStrip()->tabs().count(), 1);

        form->tabStrip()->setFocus();
        QTest::keyClick(form->tabStrip(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(form->tabStrip()->tabs().count(), 2);
        QCOMPARE(form->tabStrip()->tabs().names().at(1), QByteArray("1"));
        QTest::keyClick(form->tabStrip(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(form->tabStrip()->tabs().names(), QList<QByteArray> {"1"});
        QCOMPARE(form->tabStrip()->tabIndex(), -1);
        QVERIFY(m_errors.isEmpty());
    }

    // With no tab F2 and Ctrl+D do nothing at all; with tabs but none selected
    // they end in the list errors.
    void enablingRuleGuardsTheKeys()
    {
        auto form = shownForm();
        QVERIFY(form);
        form->tabStrip()->setFocus();
        QTest::keyClick(form->tabStrip(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(form->tabStrip()->tabs().count(), 0);
        QTest::keyClick(form->tabStrip(), Qt::Key_F2);
        QTest::keyClick(form->tabStrip(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(!form->renameTabAction()->isEnabled());
        QVERIFY(!form->deleteTabAction()->isEnabled());
        QVERIFY(form->newTabAction()->isEnabled() && form->settingsAction()->isEnabled());

        QTest::keyClick(form->tabStrip(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(form->tabStrip(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(form->tabStrip()->tabs().names(), (QList<QByteArray> {"0", "1"}));
        QCOMPARE(form->tabStrip()->tabIndex(), 0);
        QTest::keyClick(form->tabStrip(), Qt::Key_D, Qt::ControlModifier); // deletes the selected tab
        QCOMPARE(form->tabStrip()->tabIndex(), -1);
        QTest::keyClick(form->tabStrip(), Qt::Key_F2);
        QTest::keyClick(form->tabStrip(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(m_errors,
                 (QStringList {QStringLiteral("-1 番目のタブの参照に失敗しました。."),
                               QStringLiteral(" -1 番目のタブの削除に失敗しました。.")}));
        QCOMPARE(m_titles.value(0), QStringLiteral("tst_mainwindow")); // the running executable's name
        QCOMPARE(form->tabStrip()->tabs().names(), QList<QByteArray> {"1"});
    }

    void renameThroughF2()
    {
        auto form = shownForm();
        QVERIFY(form);
        form->tabStrip()->setFocus();
        bool seen = false;
        // Goes with this test: a check that fails first leaves no timer behind.
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            auto *box = qobject_cast<InputBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("タブの名前の変更"));
            QCOMPARE(box->entry()->selectedText(), QStringLiteral("0"));
            QCOMPARE(box->entry()->maxLength(), 255);
            QTest::keyClicks(box->entry(), "Work");
            box->findChild<QPushButton *>(QStringLiteral("ButtonOK"))->click();
            seen = true;
        });
        QTest::keyClick(form->tabStrip(), Qt::Key_F2);
        QVERIFY(seen);
        QCOMPARE(form->tabStrip()->tabs().names(), QList<QByteArray> {"Work"});
    }

    // F12 on the tab strip opens the settings dialog at its own place; in the
    // edit area it does nothing.
    void settingsDialogFromTheTabStrip()
    {
        auto form = shownForm();
        QVERIFY(form);
        form->session.settings()->dialogLeft = 500;
        form->session.settings()->dialogTop = 400;
        bool opened = false;
        // Goes with this test: a check that fails first leaves no timer behind.
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QVERIFY(qobject_cast<SettingsDialog *>(dialog));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("設定"));
            QCOMPARE(dialog->pos(), QPoint(190, 107));
            opened = true;
            static_cast<SettingsDialog *>(dialog)->cancelButton()->click();
        });
        QTest::keyClick(form->editor(), Qt::Key_F12);
        QVERIFY(!opened);
        form->tabStrip()->setFocus();
        QTest::keyClick(form->tabStrip(), Qt::Key_F12);
        QVERIFY(opened);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(form->session.settings()->dialogLeft, 500);
        QVERIFY(m_errors.isEmpty());
    }

    // A notebook that cannot be loaded (its steps: tst_notebook) still reads
    // and writes the settings; it gets no first tab, the edit area takes no
    // typing, and no notebook file is written over at exit.
    void failedLoadKeepsStartingAndWritesNoNotebook()
    {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Tabs.ini")));
        writeFile(QStringLiteral("quillet.ini"), "[HotKey]\r\nUsed=1\r\nfsModifiers=3\r\nvk=84\r\n");
        QDir(m_dir->path()).mkdir(QStringLiteral("Memo"));
        writeFile(QStringLiteral("Memo/0.txt"), "precious\r\n");
        {
            RunningProgram form(exe());
            QCOMPARE(form.session.settings()->hotKeyVk, 84u);
            QCOMPARE(m_errors.size(), 1);
            QVERIFY(m_errors.at(0).contains(QStringLiteral("Tabs.ini は開けません")));
            QCOMPARE(form.tabStrip()->tabs().count(), 0);
            QVERIFY(form.editor()->isInputLocked());
        }
        QVERIFY(QFileInfo(m_dir->path() + QStringLiteral("/Tabs.ini")).isDir());
        QFile memo(m_dir->path() + QStringLiteral("/Memo/0.txt"));
        QVERIFY(memo.open(QIODevice::ReadOnly));
        QCOMPARE(memo.readAll(), QByteArray("precious\r\n"));
        QFile ini(m_dir->path() + QStringLiteral("/quillet.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("vk=84"));
    }

    // What a tray activation stands for, and what the window does with it.
    void trayClicks_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("withMenu");
        QTest::addColumn<TrayClick>("click");
        QTest::addColumn<bool>("toggles");
        QTest::addColumn<bool>("opensMenu");
        QTest::newRow("left press") << QSystemTrayIcon::Trigger << true << TrayClick::LeftPress << true
                                    << false;
        QTest::newRow("right press, menu shown by the tray")
            << QSystemTrayIcon::Context << true << TrayClick::Other << false << false;
        QTest::newRow("right press, no menu set")
            << QSystemTrayIcon::Context << false << TrayClick::RightPress << false << true;
        QTest::newRow("double click")
            << QSystemTrayIcon::DoubleClick << true << TrayClick::DoubleClick << false << false;
        QTest::newRow("middle click")
            << QSystemTrayIcon::MiddleClick << true << TrayClick::Other << false << false;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << true << TrayClick::Other << false << false;
    }
    void trayClicks()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, withMenu);
        QFETCH(TrayClick, click);
        QFETCH(bool, toggles);
        QFETCH(bool, opensMenu);
        QCOMPARE(TaskTray::clickFor(reason, withMenu), click);

        auto form = shownForm();
        QVERIFY(form);
        for (int round = 0; round < 2; ++round) {
            // In both states: shown, then hidden (by the hot key).
            const MainWindow::Visibility before = form->visibility();
            QMenu *opened = nullptr;
            // The timer goes with this round: a click that opens no menu
            // leaves it pending, and it must not fire into a later test.
            QObject roundScope;
            QTimer::singleShot(50, &roundScope, [&] {
                opened = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (opened)
                    opened->close();
            });
            form->onTrayClicked(click);
            QCOMPARE(opened, opensMenu ? form->trayMenu() : nullptr);
            QCOMPARE(form->visibility() != before, toggles);
            if (form->visibility() == before)
                form->session.onHotKeyActivated(Session::HotKeyId);
            QTest::qWait(60);
        }
    }

    // The window and the tray show the program's own picture, not Qt's.
    void windowShowsTheProgramIcon()
    {
        auto form = shownForm();
        QVERIFY(form);
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(form->windowIcon().pixmap(16, 16).toImage(), appIcon().pixmap(16, 16).toImage());
    }

    void hotKeyToggles()
    {
        auto form = shownForm();
        QVERIFY(form);
        form->session.onHotKeyActivated(2);
        QCOMPARE(form->visibility(), MainWindow::Visibility::Shown);
        form->session.onHotKeyActivated(1);
        QCOMPARE(form->visibility(), MainWindow::Visibility::Hidden);
        // Without a tray too the window is unmapped, not minimised: whatever
        // hid it can show it again.
        QVERIFY(!form->isVisible());
        form->session.onHotKeyActivated(1);
        QCOMPARE(form->visibility(), MainWindow::Visibility::Shown);
        QVERIFY(form->isVisible());
        QVERIFY(!form->isMinimized());
        // Show from the tray menu toggles exactly like a left press.
        form->toggleShown();
        QCOMPARE(form->visibility(), MainWindow::Visibility::Hidden);
        form->toggleShown();
        QCOMPARE(form->visibility(), MainWindow::Visibility::Shown);
    }

    // Without a tray (as here) start-in-tray takes its step once and leaves the
    // window on the screen, so the program cannot be lost.
    void startInTrayWithoutTrayKeepsWindow()
    {
        writeFile(QStringLiteral("quillet.ini"), "[Window]\r\nRunTasktray=1\r\n");
        auto form = shownForm();
        QVERIFY(form);
        QTRY_VERIFY(form->trayStartDone());
        QVERIFY(form->isVisible());
        QCOMPARE(form->visibility(), MainWindow::Visibility::Shown);
    }

    void pasteFromTrayGoesIntoTheNote()
    {
        auto form = shownForm();
        QVERIFY(form);
        QGuiApplication::clipboard()->setText(QStringLiteral("クリップ"));
        form->session.onHotKeyActivated(1);
        form->pasteFromTray();
        QCOMPARE(form->visibility(), MainWindow::Visibility::Hidden);
        QCOMPARE(form->session.tabTexts().at(0).text, QStringLiteral("クリップ").toUtf8());
        // The clipboard's text at the moment of choosing, as plain text: rich
        // data beside it is not taken, a line break of another system is one
        // line break, and an empty clipboard changes nothing.
        auto *data = new QMimeData;
        data->setHtml(QStringLiteral("<b>太字</b>"));
        data->setText(QStringLiteral("a\r\nb"));
        QGuiApplication::clipboard()->setMimeData(data);
        form->pasteFromTray();
        QCOMPARE(form->session.tabTexts().at(0).text, QByteArray("クリップa\r\nb"));
        QGuiApplication::clipboard()->clear();
        form->pasteFromTray();
        QCOMPARE(form->session.tabTexts().at(0).text, QByteArray("クリップa\r\nb"));
    }

    // With neither a tray nor a hot key a minimise leaves the window
    // minimised, where the desktop's task list still reaches it.
    void minimiseWithoutTrayOrHotKeyStaysMinimised()
    {
        auto form = shownForm();
        QVERIFY(form);
        QVERIFY(!form->session.hotKeyWorks());
        form->showMinimized();
        QTRY_COMPARE(form->visibility(), MainWindow::Visibility::Hidden);
        QVERIFY(form->isVisible());
        form->showFromAnotherCopy();
        QCOMPARE(form->visibility(), MainWindow::Visibility::Shown);
        QVERIFY(!form->isMinimized());
    }

    // Another version of a note appearing in the memo folder is told in the
    // bar under the tab strip, at once (the folder is watched), and the keys
    // typed before, while and after it shows all reach the edit area: no
    // box takes the keyboard. The close button hides the bar.
    void noticeBarKeepsTheKeyboard()
    {
        writeFile(QStringLiteral("Tabs.ini"), "a\r\n");
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo")));
        writeFile(QStringLiteral("Memo/a.txt"), "x\r\n");
        auto form = shownForm();
        QVERIFY(form);
        QTRY_VERIFY(form->editor()->hasFocus());
        QFrame *bar = form->findChild<QFrame *>(QStringLiteral("NoticeBar"));
        QVERIFY(bar);
        QVERIFY(bar->isHidden());
        form->editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(form->editor(), QStringLiteral("ab"));
        const QString copy = QStringLiteral("Memo/a.sync-conflict-20261216-001500-ABCDEFG.txt");
        writeFile(copy, "theirs\r\n");
        QTRY_VERIFY(!bar->isHidden());
        const auto *text = bar->findChild<QLabel *>(QStringLiteral("NoticeText"));
        QVERIFY(text->text().contains(m_dir->filePath(copy)));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" cd"));
        QVERIFY(form->editor()->hasFocus());
        QCOMPARE(form->editor()->toPlainText(), QStringLiteral("x\nab cd"));
        QVERIFY(m_errors.isEmpty());
        // Told once: another look at the folder says nothing new.
        writeFile(QStringLiteral("Memo/other.txt"), "");
        QTest::qWait(50);
        QCOMPARE(text->text().count(m_dir->filePath(copy)), 1);
        auto *close = bar->findChild<QToolButton *>(QStringLiteral("NoticeClose"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(bar->isHidden());
        QVERIFY(form->editor()->hasFocus());
    }

    // Another version that lies in the memo folder before the start is told
    // in the bar once the window is up: the load found it.
    void noticeBarTellsWhatTheLoadFound()
    {
        writeFile(QStringLiteral("Tabs.ini"), "a\r\n");
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Memo")));
        writeFile(QStringLiteral("Memo/a.txt"), "x\r\n");
        const QString copy = QStringLiteral("Memo/a.sync-conflict-20261216-001500-ABCDEFG.txt");
        writeFile(copy, "theirs\r\n");
        auto form = shownForm();
        QVERIFY(form);
        QFrame *bar = form->findChild<QFrame *>(QStringLiteral("NoticeBar"));
        QVERIFY(bar);
        QTRY_VERIFY(!bar->isHidden());
        const auto *text = bar->findChild<QLabel *>(QStringLiteral("NoticeText"));
        QCOMPARE(text->text().count(m_dir->filePath(copy)), 1);
        QVERIFY(m_errors.isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
