// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Changes reach the disk shortly after they are made, not only at exit.
#include "RunningProgram.h"
#include "gui/ErrorHandler.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class AutosaveTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QStringList m_errors;

    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    std::unique_ptr<RunningProgram> newForm()
    {
        auto form = std::make_unique<RunningProgram>(path(QStringLiteral("quillet")));
        form->show();
        form->editor()->setFocus();
        return form;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = new QTemporaryDir;
        m_errors.clear();
        ErrorHandler::setSink([this](const QString &, const QString &message) { m_errors.append(message); });
    }
    void cleanup()
    {
        ErrorHandler::setSink({});
        delete m_dir;
    }

    void typingIsWrittenWithoutExit()
    {
        auto form = newForm();
        form->session.autosave(); // the default tab
        QCOMPARE(read(QStringLiteral("Tabs.ini")), QByteArray("0\r\n"));
        QTest::keyClicks(form->editor(), "abc");
        QVERIFY(form->session.autosavePending());
        QCOMPARE(read(QStringLiteral("Memo/0.txt")), QByteArray());
        form->session.autosave();
        QCOMPARE(read(QStringLiteral("Memo/0.txt")), QByteArray("abc\r\n"));
        // It fires by itself about two seconds after the last change.
        QTest::keyClicks(form->editor(), "d");
        QTRY_COMPARE_WITH_TIMEOUT(read(QStringLiteral("Memo/0.txt")), QByteArray("abcd\r\n"), 5000);
        QVERIFY(!form->session.autosavePending());
    }

    // The timer's autosave writes beside the window: typing goes on
    // meanwhile and is written by the next one, and the exit waits for a
    // write in flight before it saves the rest.
    void writtenBesideTyping()
    {
        auto form = newForm();
        QTest::keyClicks(form->editor(), "abc");
        form->session.startAutosave();
        QTest::keyClicks(form->editor(), "d");
        QTRY_VERIFY(!form->session.autosaveWriting());
        QCOMPARE(read(QStringLiteral("Memo/0.txt")), QByteArray("abc\r\n"));
        QVERIFY(form->session.autosavePending());
        form->session.startAutosave();
        QTest::keyClicks(form->editor(), "e");
        form.reset();
        QCOMPARE(read(QStringLiteral("Memo/0.txt")), QByteArray("abcde\r\n"));
        QCOMPARE(m_errors, QStringList());
    }

    // Typing that never pauses for the autosave's delay still reaches the
    // disk within a few seconds, not only at the first pause.
    void steadyTypingIsWritten()
    {
        auto form = newForm();
        form->session.autosave(); // the default tab
        QElapsedTimer typing;
        typing.start();
        int typed = 0;
        while (read(QStringLiteral("Memo/0.txt")).isEmpty() && typing.elapsed() < 30000) {
            QTest::keyClicks(form->editor(), "x");
            ++typed;
            QTest::qWait(Session::AutosaveDelayMs / 4);
        }
        const QByteArray saved = read(QStringLiteral("Memo/0.txt"));
        QVERIFY2(saved.startsWith("x"), saved.constData());
        // Written while the keys still came, well before the typing would end.
        QVERIFY(typed > 4);
        QVERIFY(typing.elapsed() < 30000);
    }

    // A failing autosave is reported once, retried at the next change, and
    // succeeds once the folder can be written again.
    void failureIsReportedOnceAndRetried()
    {
        auto form = newForm();
        QFile blocker(path(QStringLiteral("Memo")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QTest::keyClicks(form->editor(), "a");
        form->session.autosave();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.at(0).contains(QStringLiteral("0.txt を作成できません")));
        QTest::keyClicks(form->editor(), "b");
        form->session.autosave();
        QCOMPARE(m_errors.size(), 1);

        QVERIFY(QFile::remove(path(QStringLiteral("Memo"))));
        QTest::keyClicks(form->editor(), "c");
        form->session.autosave();
        QCOMPARE(read(QStringLiteral("Memo/0.txt")), QByteArray("abc\r\n"));
        QCOMPARE(m_errors.size(), 1);
    }

    // A note of code page 932 that comes to hold an emoji typed through the
    // input method goes over to UTF-8 (tst_notebookencodings): the user is
    // told in the window's notice bar, once, however often it is saved.
    void utf8NoticeShownOnce()
    {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Memo")));
        for (const auto &[name, bytes] : {std::pair {"Tabs.ini", QByteArray("0\r\n")},
                                          std::pair {"Memo/0.txt", QByteArray("\x93\xFA\x96\x7B\r\n")}}) {
            QFile f(path(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        auto form = newForm();
        QCOMPARE(m_errors, QStringList());
        form->editor()->moveCursor(QTextCursor::End);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("😀"));
        QCoreApplication::sendEvent(form->editor(), &commit);
        form->session.autosave();
        // A notice: told in the window's bar, not in a box.
        QCOMPARE(m_errors, QStringList());
        auto *notice = form->findChild<QLabel *>(QStringLiteral("NoticeText"));
        QVERIFY2(notice->text().contains(QStringLiteral("ノート「0」")), qPrintable(notice->text()));
        QCOMPARE(notice->text().count(QStringLiteral("ノート「0」")), 1);
        QTest::keyClicks(form->editor(), "a");
        form->session.autosave();
        QCOMPARE(notice->text().count(QStringLiteral("ノート「0」")), 1);
        form.reset(); // the save at exit
        QCOMPARE(m_errors, QStringList()); // told once, above
    }

    // The lazy copy of the edit area is taken over by every reader: a switch,
    // a delete, a move and the save all see the latest keystroke.
    void everyReaderSeesTheLatestKeystroke()
    {
        auto form = newForm();
        form->newTab();
        QTest::keyClicks(form->editor(), "first");
        QCOMPARE(form->session.tabTexts().at(0).text, QByteArray("first"));
        QTest::keyClicks(form->editor(), "!");
        form->moveTab(1, 0); // the other tab moves; "0" stays selected
        QCOMPARE(form->tabStrip()->tabIndex(), 1);
        QCOMPARE(form->session.tabTexts().at(1).text, QByteArray("first!"));
        QTest::keyClicks(form->editor(), "?");
        form->tabStrip()->chooseTab(0);
        QCOMPARE(form->session.tabTexts().at(1).text, QByteArray("first!?"));
    }
};

QTEST_MAIN(AutosaveTest)
#include "tst_autosave.moc"
