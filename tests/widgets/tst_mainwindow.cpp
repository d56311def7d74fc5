// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The main window's keys, menus, error box, life cycle and visibility steps.
#include "app/AppIcon.h"
#include "app/Main.h"
#include "gui/Application.h"
#include "gui/ErrorHandler.h"
#include "gui/InputBox.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"
#include "settings/UConfig.h"
#include "settings/UInfo.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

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
    std::unique_ptr<TQuilletForm> shownForm()
    {
        auto form = std::make_unique<TQuilletForm>(exe());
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
        Application::Tag = 0;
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
        QCOMPARE(form->Tab->tabs().count(), 1);
        QTRY_VERIFY(form->Memo->hasFocus());
        QTest::keyClick(form->Memo, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(form->Memo, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(form->Tab->tabs().count(), 1);

        form->Tab->setFocus();
        QTest::keyClick(form->Tab, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(form->Tab->tabs().count(), 2);
        QCOMPARE(form->Tab->tabs().names().at(1), QByteArray("1"));
        QTest::keyClick(form->Tab, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(form->Tab->tabs().names(), QList<QByteArray> {"1"});
        QCOMPARE(form->Tab->tabIndex(), -1);
        QVERIFY(m_errors.isEmpty());
    }

    // With no tab F2 and Ctrl+D do nothing at all; with tabs but none selected
    // they end in the list errors.
    void enablingRuleGuardsTheKeys()
    {
        auto form = shownForm();
        QVERIFY(form);
        form->Tab->setFocus();
        QTest::keyClick(form->Tab, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(form->Tab->tabs().count(), 0);
        QTest::keyClick(form->Tab, Qt::Key_F2);
        QTest::keyClick(form->Tab, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(!form->PopupTabRename->isEnabled());
        QVERIFY(!form->PopupTabDelete->isEnabled());
        QVERIFY(form->PopupTabNew->isEnabled());

        QTest::keyClick(form->Tab, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(form->Tab, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(form->Tab->tabs().names(), (QList<QByteArray> {"0", "1"}));
        QCOMPARE(form->Tab->tabIndex(), 0);
        QTest::keyClick(form->Tab, Qt::Key_D, Qt::ControlModifier); // deletes the selected tab
        QCOMPARE(form->Tab->tabIndex(), -1);
        QTest::keyClick(form->Tab, Qt::Key_F2);
        QTest::keyClick(form->Tab, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(m_errors,
                 (QStringList {QStringLiteral("-1 番目のタブの参照に失敗しました。."),
                               QStringLiteral(" -1 番目のタブの削除に失敗しました。.")}));
        QCOMPARE(m_titles.value(0), QStringLiteral("tst_mainwindow")); // the running executable's name
        QCOMPARE(form->Tab->tabs().names(), QList<QByteArray> {"1"});
    }

    void renameThroughF2()
    {
        auto form = shownForm();
        QVERIFY(form);
        form->Tab->setFocus();
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<InputBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("タブの名前の変更"));
            QCOMPARE(box->entry()->selectedText(), QStringLiteral("0"));
            QCOMPARE(box->entry()->maxLength(), 255);
            QTest::keyClicks(box->entry(), "Work");
            box->findChild<QPushButton *>(QStringLiteral("ButtonOK"))->click();
            seen = true;
        });
        QTest::keyClick(form->Tab, Qt::Key_F2);
        QVERIFY(seen);
        QCOMPARE(form->Tab->tabs().names(), QList<QByteArray> {"Work"});
    }

    // F12 on the tab strip opens the settings dialog at its own place; in the
    // edit area it does nothing.
    void settingsDialogFromTheTabStrip()
    {
        auto form = shownForm();
        QVERIFY(form);
        Info->ConfigLeft = 500;
        Info->ConfigTop = 400;
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QCOMPARE(dialog, static_cast<QWidget *>(Config));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("設定"));
            QCOMPARE(dialog->pos(), QPoint(190, 107));
            opened = true;
            Config->ButtonCancel->click();
        });
        QTest::keyClick(form->Memo, Qt::Key_F12);
        QVERIFY(!opened);
        form->Tab->setFocus();
        QTest::keyClick(form->Tab, Qt::Key_F12);
        QVERIFY(opened);
        QVERIFY(!Config);
        QCOMPARE(Info->ConfigLeft, 500);
        QVERIFY(m_errors.isEmpty());
    }

    void lifeCycleOrder()
    {
        writeFile(QStringLiteral("quillet.ini"), "[HotKey]\r\nUsed=1\r\n[Window]\r\nRunTasktray=1\r\n");
        {
            TQuilletForm form(exe());
            QCOMPARE(
                form.lifeCycleLog(),
                (QStringList {"CreateInfo", "LoadNotebook", "TabChange", "LoadSettings", "RegisterHotKey",
                              "AddTrayIcon", "HideTaskbarButton", "PopupTabNew", "InstallAppMinimize"}));
            QVERIFY(Info);
            QSignalSpy steps(&form, &TQuilletForm::lifeCycleStep);
            QObject::connect(&form, &TQuilletForm::lifeCycleStep, &form, [&](const QString &step) {
                // The window is gone before anything is written.
                if (step == QLatin1String("SaveNotebook"))
                    QVERIFY(!form.isVisible());
            });
            form.show();
            form.close();
        }
        QVERIFY(!Info);
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/Memo/0.txt")));
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/Tabs.ini")));
        QVERIFY(m_errors.isEmpty());
    }

    void shutDownOrder()
    {
        QStringList steps;
        {
            TQuilletForm form(exe());
            QObject::connect(&form, &TQuilletForm::lifeCycleStep, &form,
                             [&](const QString &s) { steps << s; });
        }
        QCOMPARE(
            steps,
            (QStringList {"SaveNotebook", "SaveSettings", "ReleaseHotKey", "RemoveTrayIcon", "FreeInfo"}));
    }

    // A notebook that cannot be loaded still lets the settings, the tray and
    // the hot key start, and no notebook file is written over at exit.
    void failedLoadKeepsStartingAndWritesNoNotebook()
    {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Tabs.ini")));
        writeFile(QStringLiteral("quillet.ini"), "[HotKey]\r\nUsed=1\r\nfsModifiers=3\r\nvk=84\r\n");
        QDir(m_dir->path()).mkdir(QStringLiteral("Memo"));
        writeFile(QStringLiteral("Memo/0.txt"), "precious\r\n");
        {
            TQuilletForm form(exe());
            QVERIFY(form.lifeCycleLog().contains(QStringLiteral("RegisterHotKey")));
            QVERIFY(form.lifeCycleLog().contains(QStringLiteral("InstallAppMinimize")));
            QCOMPARE(Info->HotKeyVk, 84u);
            QCOMPARE(m_errors.size(), 1);
            QVERIFY(m_errors.at(0).contains(QStringLiteral("Tabs.ini は開けません")));
        }
        QFile memo(m_dir->path() + QStringLiteral("/Memo/0.txt"));
        QVERIFY(memo.open(QIODevice::ReadOnly));
        QCOMPARE(memo.readAll(), QByteArray("precious\r\n"));
        QFile ini(m_dir->path() + QStringLiteral("/quillet.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("vk=84"));
    }

    // Settings that exist but cannot be read end the program without writing.
    void unreadableSettingsEndWithoutWriting()
    {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("quillet.ini")));
        {
            TQuilletForm form(exe());
            QVERIFY(form.startFailed());
        }
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.at(0).contains(QStringLiteral("quillet.ini は開けません")));
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/Tabs.ini")));
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/Memo")));
    }

    void trayCallbackDispatch_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("move") << 512 << false;
        QTest::newRow("left down") << 513 << true;
        QTest::newRow("left up") << 514 << false;
        QTest::newRow("left double") << 515 << false;
        QTest::newRow("right up") << 517 << false;
        QTest::newRow("right double") << 518 << false;
    }
    void trayCallbackDispatch()
    {
        QFETCH(int, message);
        QFETCH(bool, toggles);
        auto form = shownForm();
        QVERIFY(form);
        form->WMTaskTray(message);
        QCOMPARE(Application::Tag, toggles ? 1 : 0);
    }

    void rightPressOpensTrayMenuInBothStates()
    {
        auto form = shownForm();
        QVERIFY(form);
        for (int round = 0; round < 2; ++round) {
            QMenu *opened = nullptr;
            QTimer::singleShot(50, this, [&] {
                opened = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (opened)
                    opened->close();
            });
            const int before = Application::Tag;
            form->WMTaskTray(TQuilletForm::RightButtonDown);
            QCOMPARE(opened, form->PopupTasktray);
            QCOMPARE(Application::Tag, before);
            form->WMHotKey(1);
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
        form->WMHotKey(2);
        QCOMPARE(Application::Tag, 0);
        form->WMHotKey(1);
        QCOMPARE(Application::Tag, 1);
        form->WMHotKey(1);
        QCOMPARE(Application::Tag, 0);
        QVERIFY(form->isVisible());
        QVERIFY(!form->isMinimized());
        // Show from the tray menu toggles exactly like a left press.
        form->PopupTaskTrayShowClick();
        QCOMPARE(Application::Tag, 1);
        form->PopupTaskTrayShowClick();
        QCOMPARE(Application::Tag, 0);
    }

    // Without a tray (as here) start-in-tray takes its step once and leaves the
    // window on the screen, so the program cannot be lost.
    void startInTrayWithoutTrayKeepsWindow()
    {
        writeFile(QStringLiteral("quillet.ini"), "[Window]\r\nRunTasktray=1\r\n");
        auto form = shownForm();
        QVERIFY(form);
        QTRY_COMPARE(form->trayStartDone(), 1);
        QVERIFY(form->isVisible());
        QCOMPARE(Application::Tag, 0);
    }

    void pasteFromTrayGoesIntoTheNote()
    {
        auto form = shownForm();
        QVERIFY(form);
        QGuiApplication::clipboard()->setText(QStringLiteral("クリップ"));
        form->WMHotKey(1);
        form->PopupTaskTrayPasteClick();
        QCOMPARE(Application::Tag, 1);
        QCOMPARE(form->tabTexts().at(0).text, QStringLiteral("クリップ").toUtf8());
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
