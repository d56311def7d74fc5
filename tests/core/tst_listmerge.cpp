// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/ListMerge.h"

#include <QTest>

using Names = QList<QByteArray>;

namespace {

// "a b c" -> {a, b, c}; "" -> {}
Names names(const char *spaced)
{
    // Splits on single spaces and skips the empty pieces, so "" and runs of spaces give no empty
    // names.
    Names result;
    for (const QByteArray &name : QByteArray(spaced).split(' ')) {
        if (!name.isEmpty())
            result.append(name);
    }
    return result;
}

// Same parsing as names, but into a set, so order and duplicates are lost. This form is used for
// the keep and removedHere arguments.
QSet<QByteArray> nameSet(const char *spaced)
{
    const Names list = names(spaced);
    return QSet<QByteArray>(list.cbegin(), list.cend());
}

} // namespace

// Data-driven checks of ListMerge::merge, a three-way merge of ordered name lists. base is the
// common starting list, ours and theirs are the two edited copies, keep holds names edited here,
// and removedHere holds names deleted here.
class TestListMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void merge_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("ours");
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<QByteArray>("keep");
        QTest::addColumn<QByteArray>("removedHere");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QByteArray>("removed");

        QTest::newRow("nothing changed")
            << QByteArray("a b") << QByteArray("a b") << QByteArray("a b") << QByteArray() << QByteArray()
            << QByteArray("a b") << QByteArray() << QByteArray();
        QTest::newRow("their addition, at its place")
            << QByteArray("a b") << QByteArray("a b") << QByteArray("a x b") << QByteArray() << QByteArray()
            << QByteArray("a x b") << QByteArray("x") << QByteArray();
        QTest::newRow("their deletion")
            << QByteArray("a b c") << QByteArray("a b c") << QByteArray("a c") << QByteArray() << QByteArray()
            << QByteArray("a c") << QByteArray() << QByteArray("b");
        QTest::newRow("their rename is deletion and addition")
            << QByteArray("a b") << QByteArray("a b") << QByteArray("a renamed") << QByteArray()
            << QByteArray() << QByteArray("a renamed") << QByteArray("renamed") << QByteArray("b");
        // A name in keep survives their deletion.
        QTest::newRow("their deletion of a note edited here keeps it")
            << QByteArray("a b") << QByteArray("a b") << QByteArray("a") << QByteArray("b") << QByteArray()
            << QByteArray("a b") << QByteArray() << QByteArray();
        // Their rename is a deletion plus an addition. The deletion of b is blocked by keep, and
        // the addition c goes after a, where theirs put it, giving "a c b".
        QTest::newRow("their rename of a note edited here keeps both")
            << QByteArray("a b") << QByteArray("a b") << QByteArray("a c") << QByteArray("b") << QByteArray()
            << QByteArray("a c b") << QByteArray("c") << QByteArray();
        QTest::newRow("our addition stays where we put it")
            << QByteArray("a b") << QByteArray("a n b") << QByteArray("a b") << QByteArray() << QByteArray()
            << QByteArray("a n b") << QByteArray() << QByteArray();
        QTest::newRow("our deletion stays deleted")
            << QByteArray("a b") << QByteArray("a") << QByteArray("a b") << QByteArray() << QByteArray()
            << QByteArray("a") << QByteArray() << QByteArray();
        QTest::newRow("our rename wins over their old name")
            << QByteArray("a b") << QByteArray("a mine") << QByteArray("a b") << QByteArray() << QByteArray()
            << QByteArray("a mine") << QByteArray() << QByteArray();
        // When both sides add after a, their name comes before ours. added lists only names new
        // compared with ours, so it holds 3 but not 2.
        QTest::newRow("both add: ours and theirs")
            << QByteArray("a") << QByteArray("a 2") << QByteArray("a 3") << QByteArray() << QByteArray()
            << QByteArray("a 3 2") << QByteArray("3") << QByteArray();
        QTest::newRow("both add the same name: one tab")
            << QByteArray("a") << QByteArray("a 2") << QByteArray("a 2") << QByteArray() << QByteArray()
            << QByteArray("a 2") << QByteArray() << QByteArray();
        QTest::newRow("both delete the same name")
            << QByteArray("a b") << QByteArray("a") << QByteArray("a") << QByteArray() << QByteArray()
            << QByteArray("a") << QByteArray() << QByteArray();
        // A name in removedHere that appears only in theirs is not added back.
        QTest::newRow("name removed here this run is not brought back by a stale list")
            << QByteArray("a") << QByteArray("a") << QByteArray("a b") << QByteArray() << QByteArray("b")
            << QByteArray("a") << QByteArray() << QByteArray();
        QTest::newRow("their move") << QByteArray("a b c") << QByteArray("a b c") << QByteArray("c a b")
                                    << QByteArray() << QByteArray() << QByteArray("c a b") << QByteArray()
                                    << QByteArray();
        QTest::newRow("their move with our addition")
            << QByteArray("a b c") << QByteArray("a b c n") << QByteArray("c a b") << QByteArray()
            << QByteArray() << QByteArray("c a b n") << QByteArray() << QByteArray();
        QTest::newRow("our move wins over theirs")
            << QByteArray("a b c") << QByteArray("b a c") << QByteArray("c a b") << QByteArray()
            << QByteArray() << QByteArray("b a c") << QByteArray() << QByteArray();
        // Our order b, a is kept. c, which they dropped, is removed, and x follows a as in their
        // list, giving "b a x".
        QTest::newRow("our move, their addition and deletion")
            << QByteArray("a b c") << QByteArray("c b a") << QByteArray("a x b") << QByteArray()
            << QByteArray() << QByteArray("b a x") << QByteArray("x") << QByteArray("c");
        QTest::newRow("their addition at the start")
            << QByteArray("a") << QByteArray("a") << QByteArray("x a") << QByteArray() << QByteArray()
            << QByteArray("x a") << QByteArray("x") << QByteArray();
        // With an empty base, every name in theirs counts as added, and those names come before
        // our n.
        QTest::newRow("empty base: theirs adds, nothing deleted")
            << QByteArray() << QByteArray("n") << QByteArray("a b") << QByteArray() << QByteArray()
            << QByteArray("a b n") << QByteArray("a b") << QByteArray();
        // A name listed twice in theirs appears once in the result.
        QTest::newRow("their list names one twice")
            << QByteArray("a") << QByteArray("a") << QByteArray("a x a x") << QByteArray() << QByteArray()
            << QByteArray("a x") << QByteArray("x") << QByteArray();
        // An empty theirs removes every base name, and removed lists them in base order.
        QTest::newRow("their list emptied")
            << QByteArray("a b") << QByteArray("a b") << QByteArray() << QByteArray() << QByteArray()
            << QByteArray() << QByteArray() << QByteArray("a b");
    }

    void merge()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, ours);
        QFETCH(QByteArray, theirs);
        QFETCH(QByteArray, keep);
        QFETCH(QByteArray, removedHere);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, added);
        QFETCH(QByteArray, removed);
        const ListMerge::Result result
            = ListMerge::merge(names(base), names(ours), names(theirs), nameSet(keep), nameSet(removedHere));
        QCOMPARE(result.names, names(expected));
        QCOMPARE(result.added, names(added));
        QCOMPARE(result.removed, names(removed));
        // changed must be true exactly when the merged list differs from ours, and this is checked
        // for every row.
        QCOMPARE(result.changed, names(expected) != names(ours));
    }

    // Merging the same list again changes nothing: a list that went back and
    // forth between two machines settles.
    void mergeSettles()
    {
        const ListMerge::Result first = ListMerge::merge(names("a b c"), names("a b c n"), names("c a x"));
        // Their list becomes the new base, so only our side differs from it. The merge must then
        // return ours unchanged and report no change.
        const ListMerge::Result again = ListMerge::merge(names("c a x"), first.names, names("c a x"));
        QCOMPARE(again.names, first.names);
        QVERIFY(!again.changed);
    }
};

QTEST_GUILESS_MAIN(TestListMerge)
#include "tst_listmerge.moc"
