// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// A request to end (the end of the session, SIGTERM) while the program waits
// for the user in a modal window: every nested exec() returns at once, and no
// later message waits for anyone. A binary of its own: the request lasts for
// the rest of the process.
#include "gui/Application.h"
#include "gui/ErrorHandler.h"
#include "gui/InputBox.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

class QuitRequestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!Application::quitRequested());
        // The real box, not a test sink.
        ErrorHandler::setSink({});
    }

    void closesWhatWaits_data()
    {
        QTest::addColumn<std::function<QString()>>("wait");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("windows"); // open when the request comes

        QTest::newRow("message box") << std::function<QString()>([] {
            ErrorHandler::report(QStringLiteral("ファイルを読めません"));
            return QStringLiteral("returned");
        }) << QStringLiteral("returned")
                                     << 1;
        QTest::newRow("rename box keeps the name") << std::function<QString()>([] {
            return InputBox::ask(QStringLiteral("タブの名前の変更"), QString(), QStringLiteral("old"));
        }) << QStringLiteral("old") << 1;
        QTest::newRow("popup menu chooses nothing") << std::function<QString()>([] {
            QMenu menu;
            menu.addAction(QStringLiteral("終了(&X)"));
            QAction *chosen = menu.exec(QPoint(10, 10));
            return chosen ? chosen->text() : QStringLiteral("nothing");
        }) << QStringLiteral("nothing") << 1;
        // A box opened from inside a dialog: both end. (The request of the
        // rows above lasts, so ErrorHandler::report would show no box now.)
        QTest::newRow("message box over the rename box") << std::function<QString()>([] {
            QTimer::singleShot(0, [] {
                QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillet"), QStringLiteral("inner"),
                                QMessageBox::Ok);
                box.exec();
            });
            return InputBox::ask(QStringLiteral("タブの名前の変更"), QString(), QStringLiteral("old"));
        }) << QStringLiteral("old") << 2;
    }

    void closesWhatWaits()
    {
        QFETCH(std::function<QString()>, wait);
        QFETCH(QString, result);
        QFETCH(int, windows);
        // Asked to end once every window of the row is open.
        int open = 0;
        std::function<void()> askOnceOpen = [&] {
            open = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                open += w->isVisible() && (w->isModal() || w->windowType() == Qt::Popup);
            if (open < windows)
                QTimer::singleShot(0, askOnceOpen);
            else
                Application::requestQuit();
        };
        QTimer::singleShot(0, askOnceOpen);
        QCOMPARE(wait(), result);
        QCOMPARE(open, windows);
        QVERIFY(Application::quitRequested());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    // Once asked to end, a message is printed and no box waits for the user.
    void messageAfterTheRequestIsOnlyPrinted()
    {
        Application::requestQuit();
        bool boxShown = false;
        QTimer::singleShot(0, [&] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                boxShown = true;
                box->close();
            }
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(": 保存できません\\.$")));
        ErrorHandler::report(QStringLiteral("保存できません"));
        QCoreApplication::processEvents();
        QVERIFY(!boxShown);
    }
};

QTEST_MAIN(QuitRequestTest)
#include "tst_quitrequest.moc"
