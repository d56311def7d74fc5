// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "TestFiles.h"
#include "core/Failure.h"
#include "core/TabList.h"

#include <QTest>

using Names = QList<QByteArray>;

namespace {

using TestFiles::failureOf;

// A list holding names with the given selection; -1 with names is reached as the
// program reaches it, by deleting the selected tab.
TabList makeList(const Names &names, int selected)
{
    TabList list;
    for (const QByteArray &name : names)
        list.add(name);
    if (selected >= 0) {
        list.setCurrentIndex(selected);
    } else if (!names.isEmpty()) {
        // For "delete the selected", deleting the selected tab leaves no selection, so appending,
        // selecting and deleting a spare tab leaves the given names in order with nothing
        // selected.
        list.add("doomed");
        list.setCurrentIndex(list.count() - 1);
        list.remove(list.count() - 1);
    }
    return list;
}

} // namespace

class TestTabList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionRules_data();
    void selectionRules();
    void move_data();
    void move();
    void listErrors_data();
    void listErrors();
};

void TestTabList::selectionRules_data()
{
    QTest::addColumn<Names>("names");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("index");
    QTest::addColumn<Names>("namesAfter");
    QTest::addColumn<int>("selectedAfter");

    const Names abc {"A", "B", "C"};
    // The first tab added to an empty strip becomes selected, while adding beside an existing
    // selection leaves that index as it was.
    QTest::newRow("add to an empty strip") << Names {} << -1 << "add" << 0 << Names {"X"} << 0;
    QTest::newRow("insert into an empty strip") << Names {} << -1 << "insert" << 0 << Names {"X"} << 0;
    QTest::newRow("add behind the last") << abc << 1 << "add" << 3 << Names {"A", "B", "C", "X"} << 1;
    QTest::newRow("add while none selected") << abc << -1 << "add" << 3 << Names {"A", "B", "C", "X"} << -1;
    QTest::newRow("append to an empty strip") << Names {} << -1 << "append" << 0 << Names {"X", "Y"} << 0;
    QTest::newRow("append behind the last")
        << abc << 1 << "append" << 3 << Names {"A", "B", "C", "X", "Y"} << 1;
    QTest::newRow("append while none selected")
        << abc << -1 << "append" << 3 << Names {"A", "B", "C", "X", "Y"} << -1;
    QTest::newRow("replace the selected") << abc << 1 << "replace" << 1 << Names {"A", "X", "C"} << 1;
    QTest::newRow("replace another") << abc << 1 << "replace" << 2 << Names {"A", "B", "X"} << 1;
    // Deleting the selected tab clears the selection rather than passing it to a neighbour, even
    // when the tab was the last one.
    QTest::newRow("delete the selected") << abc << 1 << "remove" << 1 << Names {"A", "C"} << -1;
    QTest::newRow("delete the selected last") << abc << 2 << "remove" << 2 << Names {"A", "B"} << -1;
    QTest::newRow("delete the only tab") << Names {"A"} << 0 << "remove" << 0 << Names {} << -1;
    // A tab deleted before the selection shifts it down by one: with C selected at 2, deleting A
    // leaves C at 1.
    QTest::newRow("delete before the selected") << abc << 2 << "remove" << 0 << Names {"B", "C"} << 1;
    QTest::newRow("delete behind the selected") << abc << 0 << "remove" << 2 << Names {"A", "B"} << 0;
    QTest::newRow("delete while none selected") << abc << -1 << "remove" << 0 << Names {"B", "C"} << -1;
    // Inserting at the selected index pushes the selected tab right, so B moves from 1 to 2 and
    // stays selected.
    QTest::newRow("insert at the selected") << abc << 1 << "insert" << 1 << Names {"A", "X", "B", "C"} << 2;
    QTest::newRow("insert before the selected")
        << abc << 1 << "insert" << 0 << Names {"X", "A", "B", "C"} << 2;
    QTest::newRow("insert behind the selected")
        << abc << 1 << "insert" << 2 << Names {"A", "B", "X", "C"} << 1;
    QTest::newRow("insert while none selected")
        << abc << -1 << "insert" << 0 << Names {"X", "A", "B", "C"} << -1;
}

void TestTabList::selectionRules()
{
    QFETCH(Names, names);
    QFETCH(int, selected);
    QFETCH(QString, change);
    QFETCH(int, index);
    QFETCH(Names, namesAfter);
    QFETCH(int, selectedAfter);

    TabList list = makeList(names, selected);
    // This confirms that makeList reached the intended selection, so a failed comparison below
    // points at the change and not at the setup.
    QCOMPARE(list.currentIndex(), selected);
    int changes = 0;
    // The listener is set only after setup, so the add, select and remove calls in makeList are
    // not counted.
    list.setChangeListener([&changes](TabList::Change) { ++changes; });
    if (change == "add")
        list.add("X");
    else if (change == "append")
        list.append({"X", "Y"});
    else if (change == "insert")
        list.insert(index, "X");
    else if (change == "replace")
        list.replace(index, "X");
    else
        list.remove(index);
    QCOMPARE(list.names(), namesAfter);
    QCOMPARE(list.currentIndex(), selectedAfter);
    QCOMPARE(changes, 1);
}

void TestTabList::move_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<Names>("namesAfter");
    QTest::addColumn<int>("selectedAfter");

    // Tracing remove then insert on A B C D: removing A gives B C D, and inserting it at 2 gives B
    // C A D. The moved tab was selected, so the selection is lost, as with deleting it.
    QTest::newRow("0 to 2, the selected") << 0 << 0 << 2 << Names {"B", "C", "A", "D"} << -1;
    // With C selected at 2, removing A shifts C to 1; inserting at 2 lands behind it, so the
    // selection stays at 1.
    QTest::newRow("0 to 2, the selected moves back") << 2 << 0 << 2 << Names {"B", "C", "A", "D"} << 1;
    QTest::newRow("3 to 1, the selected stays") << 0 << 3 << 1 << Names {"A", "D", "B", "C"} << 0;
    // With C selected at 2, removing D behind it leaves 2; inserting D at 1, before C, pushes C to
    // 3.
    QTest::newRow("3 to 1, the selected moves on") << 2 << 3 << 1 << Names {"A", "D", "B", "C"} << 3;
    QTest::newRow("1 to 2, the selected") << 1 << 1 << 2 << Names {"A", "C", "B", "D"} << -1;
    QTest::newRow("1 to 2, none selected") << -1 << 1 << 2 << Names {"A", "C", "B", "D"} << -1;
    // Equal indices leave both names and selection untouched, unlike a real remove of the selected
    // tab, which would clear it.
    QTest::newRow("equal indices") << 1 << 1 << 1 << Names {"A", "B", "C", "D"} << 1;
}

// A move is a remove followed by an insert, with the selection rules of both.
void TestTabList::move()
{
    QFETCH(int, selected);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(Names, namesAfter);
    QFETCH(int, selectedAfter);

    TabList list = makeList({"A", "B", "C", "D"}, selected);
    list.move(from, to);
    QCOMPARE(list.names(), namesAfter);
    QCOMPARE(list.currentIndex(), selectedAfter);
}

void TestTabList::listErrors_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");

    const QString read = QStringLiteral("%1 番目のタブの参照に失敗しました。");
    // The comparison is exact, and this text differs from the read message, leading space
    // included; replace and move report with the read message.
    const QString del = QStringLiteral(" %1 番目のタブの削除に失敗しました。");
    QTest::newRow("read -1") << "at" << -1 << read.arg(-1);
    QTest::newRow("read past the end") << "at" << 3 << read.arg(3);
    QTest::newRow("replace -1") << "replace" << -1 << read.arg(-1);
    QTest::newRow("delete -1") << "remove" << -1 << del.arg(-1);
    QTest::newRow("delete past the end") << "remove" << 3 << del.arg(3);
    QTest::newRow("move from -1") << "move" << -1 << read.arg(-1);
    QTest::newRow("move from past the end") << "move" << 5 << read.arg(5);
}

// A bad index fails with the list error naming it and changes nothing.
void TestTabList::listErrors()
{
    QFETCH(QString, operation);
    QFETCH(int, index);
    QFETCH(QString, message);

    TabList list = makeList({"A", "B", "C"}, -1);
    // The text failureOf returns for the call is compared whole with the expected message.
    const QString failure = failureOf([&] {
        if (operation == "at")
            list.at(index);
        else if (operation == "replace")
            list.replace(index, "X");
        else if (operation == "remove")
            list.remove(index);
        else
            list.move(index, 1);
    });
    QCOMPARE(failure, message);
    QCOMPARE(list.names(), (Names {"A", "B", "C"}));
    QCOMPARE(list.currentIndex(), -1);
}

QTEST_GUILESS_MAIN(TestTabList)
#include "tst_tablist.moc"
