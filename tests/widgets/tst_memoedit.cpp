// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

// The edit area keeps every character of a note: U+2029, U+FDD0 and U+FDD1,
// which its document takes for structure, stand there as placeholders that
// editing, undo and copying never turn into anything else. Each note shown
// keeps its document (caret, undo, those characters) until its text changes
// elsewhere, it is forgotten, or the kept texts pass their limit.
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
    void keptDocumentComesBack();
    void keptDocumentTakesChangedText();
    void keptDocumentsFollowNamesAndLimit();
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

// A note shown again is the document it was left as: its caret, its undo and
// the placeholder characters of that note, not of the one shown meanwhile.
void TestMemoEdit::keptDocumentComesBack()
{
    MemoEdit edit;
    edit.resize(300, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QByteArray separated = "a\xE2\x80\xA9"
                                 "b\r\n";
    edit.showNote("A", separated);
    QTextDocument *documentA = edit.document();
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, "x");
    const int caret = edit.textCursor().position();
    const QByteArray typed = edit.text();
    QCOMPARE(typed, separated + "x");

    edit.showNote("B", "plain\r\n");
    QVERIFY(edit.document() != documentA);
    QCOMPARE(edit.text(), QByteArray("plain\r\n"));
    QVERIFY(!edit.document()->isUndoAvailable());
    edit.selectAll();
    edit.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("plain\n"));

    edit.showNote("A", typed);
    QCOMPARE(edit.document(), documentA);
    QCOMPARE(edit.textCursor().position(), caret);
    QCOMPARE(edit.text(), typed);
    edit.undo();
    QCOMPARE(edit.text(), separated);
    edit.selectAll();
    edit.copy();
    QCOMPARE(QApplication::clipboard()->text().toUtf8(),
             QByteArray("a\xE2\x80\xA9"
                        "b\n"));
}

// Text another program wrote meanwhile comes into the kept document as one
// step of its undo; the caret stays where the new text allows, and a text
// with the characters that stand as placeholders comes back as itself.
void TestMemoEdit::keptDocumentTakesChangedText()
{
    MemoEdit edit;
    edit.showNote("A", "one\r\n");
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, "x");
    QTextDocument *documentA = edit.document();
    edit.showNote("B", "b\r\n");
    edit.showNote("A", "from elsewhere\r\n");
    QCOMPARE(edit.document(), documentA);
    QCOMPARE(edit.text(), QByteArray("from elsewhere\r\n"));
    QCOMPARE(edit.textCursor().position(), 5); // where it was
    edit.undo();
    QCOMPARE(edit.text(), QByteArray("one\r\nx"));
    edit.redo();
    edit.showNote("B", "b\r\n");
    edit.showNote("A", "ab\r\n");
    QCOMPARE(edit.textCursor().position(), 3); // the end of the shorter text
    edit.showNote("B", "b\r\n");
    const QByteArray separated = "a\xE2\x80\xA9"
                                 "b\xEF\xB7\x90\r\n";
    edit.showNote("A", separated);
    QCOMPARE(edit.text(), separated);
    edit.showNote("B", "b\r\n");
    edit.showNote("A", separated);
    QCOMPARE(edit.text(), separated);
}

// A renamed note keeps its document; a forgotten one does not come back under
// its name; beyond the limit the least recently shown go, never the shown one.
void TestMemoEdit::keptDocumentsFollowNamesAndLimit()
{
    using Names = QList<QByteArray>;
    MemoEdit edit;
    edit.showNote("A", "a\r\n");
    QTest::keyClicks(&edit, "x");
    const QByteArray typed = edit.text();
    edit.showNote("B", "b\r\n");
    edit.renameNote("A", "Z");
    QCOMPARE(edit.keptNotes(), (Names {"B", "Z"}));
    edit.showNote("Z", typed);
    QVERIFY(edit.document()->isUndoAvailable());

    edit.forgetNote("Z"); // shown: it stays on the screen
    QCOMPARE(edit.text(), typed);
    edit.showNote("B", "b\r\n");
    edit.showNote("Z", typed);
    QVERIFY(!edit.document()->isUndoAvailable());

    edit.setKeptBytesLimit(8);
    edit.showNote("C", "cccccc\r\n"); // 8 bytes: only the shown one fits
    QCOMPARE(edit.keptNotes(), (Names {"C"}));
    edit.setKeptBytesLimit(20);
    edit.showNote("B", "b\r\n");
    edit.showNote("D", "dddddddd\r\n"); // C shown longest ago goes first
    QCOMPARE(edit.keptNotes(), (Names {"B", "D"}));
    QCOMPARE(edit.text(), QByteArray("dddddddd\r\n"));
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
