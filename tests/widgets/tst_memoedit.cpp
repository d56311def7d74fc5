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
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QTest>

namespace {

// The note's bytes read from the whole document, as the edit area once took
// them on every read: what its kept copy of the text must always give.
QByteArray wholeConversion(const MemoEdit &edit, bool placeholders)
{
    QString raw = edit.document()->toRawText();
    raw.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    raw.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    if (placeholders) {
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i].isLowSurrogate() && !(i > 0 && raw[i - 1].isHighSurrogate())) {
                const char16_t unit = raw[i].unicode();
                raw[i] = QChar(unit == 0xDC29       ? 0x2029
                                   : unit == 0xDCD0 ? 0xFDD0
                                   : unit == 0xDCD1 ? 0xFDD1
                                                    : unit);
            }
        }
    }
    return raw.toUtf8();
}

// A note of several hundred kilobytes (many chunks of the kept copy): lines of
// ASCII, Japanese and characters beyond U+FFFF.
QByteArray longNote(const QByteArray &extra = {})
{
    QByteArray note;
    for (int line = 0; note.size() < 600 * 1024; ++line)
        note += "line " + QByteArray::number(line) + " \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80" + extra
            + "\r\n";
    return note;
}

} // namespace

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
    void textFollowsEveryKindOfEdit_data();
    void textFollowsEveryKindOfEdit();
    void textFollowsRandomEditBlocks();
    void textFollowsKeptDocuments();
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

void TestMemoEdit::textFollowsEveryKindOfEdit_data()
{
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<bool>("placeholders");
    QTest::newRow("plain") << longNote() << false;
    QTest::newRow("with U+2029 and U+FDD0") << longNote("\xE2\x80\xA9\xEF\xB7\x90") << true;
    QTest::newRow("LF alone, not UTF-8, NUL") << QByteArray("a\nb\xFF\0c", 6) + longNote() << false;
}

// After each edit the text is what the whole document converts to, and it
// was never taken from the whole document to get there.
void TestMemoEdit::textFollowsEveryKindOfEdit()
{
    QFETCH(QByteArray, note);
    QFETCH(bool, placeholders);
    MemoEdit edit;
    edit.resize(400, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setText(note);
    QCOMPARE(edit.text(), note);
    const int rebuildsBefore = edit.textRebuilds();
    auto check = [&](const char *step) {
        QVERIFY2(edit.text() == wholeConversion(edit, placeholders), step);
    };
    auto goTo = [&](int position) {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(position);
        edit.setTextCursor(cursor);
    };
    const int middle = edit.document()->characterCount() / 2;

    goTo(middle);
    QTest::keyClicks(&edit, "typed");
    check("typed in the middle");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    check("line ends made and removed");
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, "end");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    check("at the end");
    edit.moveCursor(QTextCursor::Start);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, "start");
    check("at the start");

    QApplication::clipboard()->setText(QStringLiteral("pasted\nover \U0001F600 lines\r\n"));
    goTo(middle - 70000);
    QTextCursor selection = edit.textCursor();
    selection.setPosition(middle + 70000, QTextCursor::KeepAnchor); // across chunks
    edit.setTextCursor(selection);
    edit.pasteFromClipboard();
    check("pasted over a long selection");
    edit.selectAll();
    edit.copy();
    edit.moveCursor(QTextCursor::End);
    edit.pasteFromClipboard();
    check("the whole text pasted again");

    edit.undo();
    edit.undo();
    check("undone");
    edit.redo();
    check("redone");
    for (int i = 0; i < 8; ++i)
        edit.undo();
    check("undone to the start");

    // An input method's preedit is not text yet; its commit is.
    goTo(middle);
    QInputMethodEvent preedit(QStringLiteral("にほ"), {});
    QApplication::sendEvent(&edit, &preedit);
    check("preedit");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(&edit, &commit);
    check("committed");
    QInputMethodEvent replacing;
    replacing.setCommitString(QStringLiteral("語"), -1, 1); // replaces the character before
    QApplication::sendEvent(&edit, &replacing);
    check("committed over the character before");

    QCOMPARE(edit.textRebuilds(), rebuildsBefore);
    edit.replaceText(longNote());
    QCOMPARE(edit.text(), longNote());
    edit.undo();
    check("another program's text undone");
    edit.setText("short\r\n");
    QCOMPARE(edit.text(), QByteArray("short\r\n"));
    QTest::keyClicks(&edit, "x");
    check("typed after a new text");
    QCOMPARE(edit.textRebuilds(), rebuildsBefore);
}

// Edit blocks of several changes far apart (one change reported for all),
// undone and redone at random: the text is always the document's.
void TestMemoEdit::textFollowsRandomEditBlocks()
{
    MemoEdit edit;
    const QByteArray note = longNote();
    edit.setText(note);
    QRandomGenerator random(27);
    const QStringList pieces = {QStringLiteral("ab"), QStringLiteral("\n"), QStringLiteral("日本"),
                                QStringLiteral("\U0001F600"), QString()};
    for (int step = 0; step < 120; ++step) {
        const int action = random.bounded(6);
        if (action == 0) {
            edit.undo();
        } else if (action == 1) {
            edit.redo();
        } else {
            QTextCursor cursor(edit.document());
            cursor.beginEditBlock();
            for (int change = random.bounded(1, 4); change > 0; --change) {
                const int end = edit.document()->characterCount() - 1;
                const int at = random.bounded(end + 1);
                cursor.setPosition(at);
                cursor.setPosition(std::min(end, at + random.bounded(3)), QTextCursor::KeepAnchor);
                cursor.insertText(pieces.at(random.bounded(int(pieces.size()))));
            }
            cursor.endEditBlock();
        }
        QVERIFY2(edit.text() == wholeConversion(edit, false), qPrintable(QString::number(step)));
    }
    QCOMPARE(edit.textRebuilds(), 0);
}

// Each kept document has its own copy of its text: edits in one do not reach
// another, and a document let go past the limit is built anew from the text
// it is shown with.
void TestMemoEdit::textFollowsKeptDocuments()
{
    MemoEdit edit;
    const QByteArray a = longNote();
    const QByteArray b = longNote("\xE2\x80\xA9");
    edit.showNote("A", a);
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, "in A");
    const QByteArray typedA = edit.text();
    QCOMPARE(typedA, a + "in A");
    edit.showNote("B", b);
    QCOMPARE(edit.text(), b);
    QTest::keyClicks(&edit, "in B");
    QCOMPARE(edit.text(), wholeConversion(edit, true));
    const QByteArray typedB = edit.text();
    edit.showNote("A", typedA);
    QCOMPARE(edit.text(), typedA);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), a + "in ");
    edit.setKeptBytesLimit(1);
    QCOMPARE(edit.keptNotes(), QList<QByteArray> {"A"});
    edit.showNote("B", typedB); // built anew
    QCOMPARE(edit.text(), typedB);
    QTest::keyClicks(&edit, "again");
    QCOMPARE(edit.text(), "again" + typedB);
    QCOMPARE(edit.textRebuilds(), 0);
}

QTEST_MAIN(TestMemoEdit)
#include "tst_memoedit.moc"
