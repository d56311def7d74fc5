// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Reordering tabs by dragging one onto another, through the main window.
#include "RunningProgram.h"
#include "gui/ErrorHandler.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using Names = QList<QByteArray>;

class DragTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QStringList m_errors;
    std::unique_ptr<RunningProgram> m_form;

    // A notebook of the given tabs, each with its lower-case name as text.
    bool open(const Names &names)
    {
        QDir(m_dir->path()).mkdir(QStringLiteral("Memo"));
        QByteArray list;
        for (const QByteArray &name : names) {
            QFile f(m_dir->path() + QStringLiteral("/Memo/") + QString::fromUtf8(name)
                    + QStringLiteral(".txt"));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(name.toLower() + "\r\n");
            list += name + "\r\n";
        }
        QFile tabs(m_dir->path() + QStringLiteral("/Tabs.ini"));
        if (!tabs.open(QIODevice::WriteOnly))
            return false;
        tabs.write(list);
        tabs.close();
        m_form = std::make_unique<RunningProgram>(m_dir->path() + QStringLiteral("/quillet"));
        m_form->show();
        m_form->activateWindow();
        return QTest::qWaitForWindowActive(m_form.get());
    }
    TabStrip *strip() const { return m_form->tabStrip(); }
    QPoint center(int index) const { return strip()->tabRect(index).center(); }
    Names texts()
    {
        Names out;
        for (const TabText &entry : m_form->session.tabTexts())
            out.append(entry.text);
        return out;
    }
    // Presses on from, moves by step and then to the drop point, releases there.
    void drag(const QPoint &from, const QPoint &to, const QPoint &firstStep = QPoint(5, 0),
              Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(strip(), button, {}, from);
        QTest::mouseMove(strip(), from + firstStep);
        QTest::mouseMove(strip(), to);
        QTest::mouseRelease(strip(), button, {}, to);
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
        m_form.reset();
        ErrorHandler::setSink({});
        delete m_dir;
    }

    void dropOnTab_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<Names>("names");
        QTest::newRow("A on C") << 0 << 2 << Names {"B", "C", "A", "D"};
        QTest::newRow("D on B") << 3 << 1 << Names {"A", "D", "B", "C"};
        QTest::newRow("B on C") << 1 << 2 << Names {"A", "C", "B", "D"};
    }
    // The dragged tab takes the place of the one it is dropped on (its text
    // goes with it: the notebook's move); no tab is selected afterwards and
    // the edit area still shows the moved text, locked against typing until a
    // tab is chosen.
    void dropOnTab()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(Names, names);
        QVERIFY(open({"A", "B", "C", "D"}));
        drag(center(from), center(to));
        QCOMPARE(strip()->tabs().names(), names);
        QCOMPARE(strip()->tabIndex(), -1);
        QCOMPARE(m_form->editor()->text(), QByteArray(Names {"a", "b", "c", "d"}.at(from) + "\r\n"));
        QVERIFY(m_form->editor()->isInputLocked());
        QVERIFY(m_errors.isEmpty());
    }

    void gesturesThatMoveNothing_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("4 pixels") << "4px";
        QTest::newRow("on itself") << "self";
        QTest::newRow("on the empty part") << "empty";
        QTest::newRow("on the edit area") << "memo";
        QTest::newRow("Esc during the drag") << "esc";
        QTest::newRow("right button") << "right";
    }
    void gesturesThatMoveNothing()
    {
        QFETCH(QString, gesture);
        QVERIFY(open({"A", "B", "C", "D"}));
        const QPoint a = center(0);
        if (gesture == QLatin1String("4px")) {
            QTest::mousePress(strip(), Qt::LeftButton, {}, a);
            QTest::mouseMove(strip(), a + QPoint(4, 0));
            QTest::mouseMove(strip(), a + QPoint(0, 4));
            QTest::mouseRelease(strip(), Qt::LeftButton, {}, a + QPoint(4, 4));
        } else if (gesture == QLatin1String("self")) {
            drag(a, a + QPoint(1, 1), QPoint(0, 6));
        } else if (gesture == QLatin1String("empty")) {
            drag(a, QPoint(strip()->width() - 60, 3));
        } else if (gesture == QLatin1String("memo")) {
            drag(a, strip()->mapFrom(m_form.get(), m_form->editor()->geometry().center()));
        } else if (gesture == QLatin1String("esc")) {
            QTest::mousePress(strip(), Qt::LeftButton, {}, a);
            QTest::mouseMove(strip(), a + QPoint(10, 0));
            QTest::keyClick(strip(), Qt::Key_Escape);
            QTest::mouseMove(strip(), center(2));
            QTest::mouseRelease(strip(), Qt::LeftButton, {}, center(2));
        } else if (gesture == QLatin1String("right")) {
            // A right press opens the tab menu; close it and drag on.
            QTimer::singleShot(50, this, [] {
                if (QWidget *menu = QApplication::activePopupWidget())
                    menu->close();
            });
            drag(a, center(2), QPoint(5, 0), Qt::RightButton);
        }
        QCOMPARE(strip()->tabs().names(), (Names {"A", "B", "C", "D"}));
        QCOMPARE(texts(), (Names {"a\r\n", "b\r\n", "c\r\n", "d\r\n"}));
        QCOMPARE(strip()->tabIndex(), 0);
        QVERIFY(m_errors.isEmpty());
    }

    // A drag that begins beside the tabs has no tab to move: dropped on a tab
    // it ends in the list error for -1 and nothing moves.
    void dragFromBesideTheTabs()
    {
        QVERIFY(open({"A", "B", "C", "D"}));
        drag(QPoint(strip()->width() - 60, 3), center(1), QPoint(-5, 0));
        QCOMPARE(m_form->dragTabIndex(), -1);
        QCOMPARE(m_errors, QStringList {QStringLiteral("-1 番目のタブの参照に失敗しました。.")});
        QCOMPARE(strip()->tabs().names(), (Names {"A", "B", "C", "D"}));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Rows that do not fit the strip's height scroll; a tab of the first row can
    // be dropped on one of the second row, scrolled into view during the drag.
    void dropOnAnotherRow()
    {
        Names names;
        for (int i = 0; i < 12; ++i)
            names.append(QByteArray("Tab number ") + QByteArray::number(i));
        QVERIFY(open(names));
        QVERIFY(strip()->rowCount() > 1);
        int target = -1;
        for (int i = 0; i < names.size() && target < 0; ++i) {
            if (strip()->tabRect(i).top() > strip()->tabRect(0).top())
                target = i;
        }
        QVERIFY(target > 0);
        const QPoint from = center(0);
        QTest::mousePress(strip(), Qt::LeftButton, {}, from);
        QTest::mouseMove(strip(), from + QPoint(0, 5));
        strip()->scrollToRow(1);
        QVERIFY(strip()->isDragActive());
        const QPoint to = center(target);
        QCOMPARE(strip()->hitTest(to), target);
        QTest::mouseMove(strip(), to);
        QTest::mouseRelease(strip(), Qt::LeftButton, {}, to);
        Names expected = names;
        expected.move(0, target);
        QCOMPARE(strip()->tabs().names(), expected);
    }
};

QTEST_MAIN(DragTest)
#include "tst_drag.moc"
