// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

// The edit area keeps every character of a note: U+2029, U+FDD0 and U+FDD1,
// which its document takes for structure, stand there as placeholders that
// editing, undo and copying never turn into anything else.
#include "gui/MemoEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

class TestMemoEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void structuralCharactersSurviveEditing_data();
    void structuralCharactersSurviveEditing();
    void replacedTextCanBeUndone();
};

void TestMemoEdit::structuralCharactersSurviveEditing_data()
{
    QTest::addColumn<QByteArray>("character");
    QTest::newRow("U+2029 paragraph separator") << QByteArray("\xE2\x80\xA9");
    QTest::newRow("U+FDD0 frame start") << QByteArray("\xEF\xB7\x90");
    QTest::newRow("U+FDD1 frame end") << QByteArray("\xEF\xB7\x91");
    QTest::newRow("U+2028 line separator") << QByteArray("\xE2\x80\xA8");
}

void TestMemoEdit::structuralCharactersSurviveEditing()
{
    QFETCH(QByteArray, character);
    MemoEdit edit;
    edit.resize(300, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QByteArray text = "a" + character + "b\r\nc\r\n";
    edit.setText(text);
    QCOMPARE(edit.document()->blockCount(), 3); // one character, not a paragraph end
    edit.grab(); // laid out and drawn

    // Typed at the end, then the character itself deleted and brought back.
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, "x");
    QCOMPARE(edit.text(), text + "x");
    edit.moveCursor(QTextCursor::Start);
    QTest::keyClick(&edit, Qt::Key_Right);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), QByteArray("ab\r\nc\r\nx"));
    edit.undo();
    QCOMPARE(edit.text(), text + "x");

    // Copied as the character itself.
    edit.selectAll();
    edit.copy();
    QCOMPARE(QApplication::clipboard()->text().toUtf8(), "a" + character + "b\nc\nx");
}

// Another program's text put in the edit area is one step of its undo
// history: what was typed before it can still be undone and redone.
void TestMemoEdit::replacedTextCanBeUndone()
{
    MemoEdit edit;
    edit.setText("one\r\n");
    edit.show();
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&edit, "typed");
    QCOMPARE(edit.text(), QByteArray("one\r\ntyped"));
    edit.replaceText("theirs\r\ntwo lines\r\n");
    QCOMPARE(edit.text(), QByteArray("theirs\r\ntwo lines\r\n"));
    QVERIFY(edit.document()->isUndoAvailable());
    edit.undo();
    QCOMPARE(edit.text(), QByteArray("one\r\ntyped"));
    edit.redo();
    QCOMPARE(edit.text(), QByteArray("theirs\r\ntwo lines\r\n"));
}

QTEST_MAIN(TestMemoEdit)
#include "tst_memoedit.moc"
