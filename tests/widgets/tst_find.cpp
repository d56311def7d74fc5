// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Finding a word: the find bar's keys in the edit area and the bar, and the
// list of the hits in every note.
#include "RunningProgram.h"
#include "gui/ErrorHandler.h"
#include "gui/FindAllDialog.h"
#include "gui/FindBar.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

struct Press
{
    enum Target { Editor, Word };
    Target target;
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
Q_DECLARE_METATYPE(Press)

class FindTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_errors;

    // A notebook beside the program: the tabs in order with their notes.
    bool writeNotebook(const QList<std::pair<QByteArray, QByteArray>> &tabs)
    {
        if (!QDir(m_dir->path()).mkpath(u"Memo"_s))
            return false;
        QByteArray list;
        for (const auto &[name, text] : tabs) {
            QFile note(m_dir->filePath(u"Memo/"_s + QString::fromUtf8(name) + u".txt"_s));
            if (!note.open(QIODevice::WriteOnly) || note.write(text) != text.size())
                return false;
            list += name + "\r\n";
        }
        QFile file(m_dir->filePath(u"Tabs.ini"_s));
        return file.open(QIODevice::WriteOnly) && file.write(list) == list.size();
    }

    std::unique_ptr<RunningProgram> shownForm(const QList<std::pair<QByteArray, QByteArray>> &tabs)
    {
        if (!writeNotebook(tabs))
            return nullptr;
        auto form = std::make_unique<RunningProgram>(m_dir->filePath(u"quillet"_s));
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        form->editor()->setFocus();
        return form;
    }

    static void select(MemoEdit *editor, int from, int to)
    {
        QTextCursor cursor(editor->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    // Runs the find-all dialog that the key opens: step acts on it while it is
    // open (it is modal), and must end it.
    void withFindAll(MainWindow &form, QWidget *focus, const std::function<void(FindAllDialog *)> &step)
    {
        bool ran = false;
        // Goes with this test: a check that fails first leaves no timer behind.
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            auto *dialog = qobject_cast<FindAllDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            ran = true;
            step(dialog);
            if (dialog->isVisible()) // a failed check leaves it open
                dialog->reject();
        });
        QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(ran);
        QVERIFY(!QApplication::activeModalWidget());
        Q_UNUSED(form);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_errors.clear();
        ErrorHandler::setSink([this](const QString &, const QString &message) { m_errors.append(message); });
    }
    void cleanup()
    {
        ErrorHandler::setSink({});
        m_dir.reset();
        QCOMPARE(m_errors, QStringList());
    }

    void findBarKeys_data();
    void findBarKeys();
    void findBarOpensAndCloses();
    void keysElsewhereLeftAlone();
    void hitSelectedWhateverTheLineEnds_data();
    void hitSelectedWhateverTheLineEnds();
    void findAllReadsNotesNotReadYet();
    void findAllChoosesTabAndHit();
    void findAllWithoutHitOrChoice();
};

void FindTest::findBarKeys_data()
{
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QList<Press>>("presses");
    // Where the selection starts after each press.
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<QString>("status");

    // "apple" at 0, 6, 12 (line 2: "APPLE"), 18.
    const Press enter {Press::Word, Qt::Key_Return};
    const Press shiftEnter {Press::Word, Qt::Key_Return, Qt::ShiftModifier};
    const Press f3 {Press::Word, Qt::Key_F3};
    const Press shiftF3 {Press::Word, Qt::Key_F3, Qt::ShiftModifier};
    const Press editorF3 {Press::Editor, Qt::Key_F3};
    const Press editorShiftF3 {Press::Editor, Qt::Key_F3, Qt::ShiftModifier};
    QTest::newRow("Enter and F3 go on, round the end")
        << false << QList<Press> {enter, f3, enter, editorF3} << QList<int> {6, 12, 18, 0}
        << u"末尾から先頭に戻りました"_s;
    QTest::newRow("Shift goes back, round the start")
        << false << QList<Press> {shiftF3, shiftEnter, editorShiftF3} << QList<int> {18, 12, 6} << QString();
    QTest::newRow("match case") << true << QList<Press> {enter, enter, editorShiftF3}
                                << QList<int> {18, 0, 18} << u"先頭から末尾に戻りました"_s;
}

void FindTest::findBarKeys()
{
    QFETCH(bool, matchCase);
    QFETCH(QList<Press>, presses);
    QFETCH(QList<int>, starts);
    QFETCH(QString, status);
    auto form = shownForm({{"a", "apple Apple\r\nAPPLE apple\r\n"}});
    QVERIFY(form);
    MemoEdit *editor = form->editor();
    FindBar *bar = form->findBar();
    QVERIFY(bar->isHidden());

    // Ctrl+F in the note: the bar opens with the selection as its word.
    select(editor, 0, 5);
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->wordEdit()->text(), u"apple"_s);
    QCOMPARE(QApplication::focusWidget(), bar->wordEdit());
    bar->matchCaseBox()->setChecked(matchCase);

    QList<int> seen;
    for (const Press &press : presses) {
        QWidget *target = press.target == Press::Editor ? static_cast<QWidget *>(editor) : bar->wordEdit();
        QTest::keyClick(target, Qt::Key(press.key), press.modifiers);
        const QTextCursor cursor = editor->textCursor();
        QCOMPARE(cursor.selectedText().compare(u"apple"_s, Qt::CaseInsensitive), 0);
        seen.append(cursor.selectionStart());
    }
    QCOMPARE(seen, starts);
    QCOMPARE(bar->statusLabel()->text(), status);
    // The note's text is untouched by the keys.
    QCOMPARE(editor->text(), QByteArray("apple Apple\r\nAPPLE apple\r\n"));
}

void FindTest::findBarOpensAndCloses()
{
    auto form = shownForm({{"a", "one two one\r\n"}});
    QVERIFY(form);
    MemoEdit *editor = form->editor();
    FindBar *bar = form->findBar();

    // F3 with no word yet opens the bar.
    QVERIFY(!bar->wordEdit()->isClearButtonEnabled()); // its picture is not loaded before it is needed
    QTest::keyClick(editor, Qt::Key_F3);
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->wordEdit());
    QVERIFY(bar->wordEdit()->isClearButtonEnabled());

    // Searching happens on Enter, not while the word is typed.
    QTest::keyClicks(bar->wordEdit(), u"one"_s);
    QVERIFY(!editor->textCursor().hasSelection());
    QTest::keyClick(bar->wordEdit(), Qt::Key_Return);
    QCOMPARE(editor->textCursor().selectionStart(), 0);

    // No hit: said so, the selection stays.
    bar->wordEdit()->selectAll();
    QTest::keyClicks(bar->wordEdit(), u"three"_s);
    QTest::keyClick(bar->wordEdit(), Qt::Key_Return);
    QCOMPARE(bar->statusLabel()->text(), u"見つかりません"_s);
    QCOMPARE(editor->textCursor().selectedText(), u"one"_s);

    // Esc closes the bar and gives the focus back to the note, where
    // typing replaces the selection.
    QTest::keyClick(bar->wordEdit(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(QApplication::focusWidget(), editor);
    QTest::keyClicks(editor, u"1"_s);
    QCOMPARE(editor->text(), QByteArray("1 two one\r\n"));

    // The word stays for F3 with the bar closed; a selection over several
    // lines is no word for Ctrl+F.
    bar->setWord(u"one"_s);
    select(editor, 0, 0);
    QTest::keyClick(editor, Qt::Key_F3);
    QVERIFY(bar->isHidden());
    QCOMPARE(editor->textCursor().selectionStart(), 6);
    editor->setPlainText(u"x\ny"_s);
    select(editor, 0, 3);
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(bar->wordEdit()->text(), u"one"_s);
    // Esc in the note closes the open bar too.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
}

void FindTest::keysElsewhereLeftAlone()
{
    auto form = shownForm({{"a", "text"}, {"b", ""}});
    QVERIFY(form);
    FindBar *bar = form->findBar();
    // The find keys belong to the note and the bar: on the tab strip they do
    // nothing.
    form->tabStrip()->setFocus();
    QTest::keyClick(form->tabStrip(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(form->tabStrip(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(bar->isHidden());
    QVERIFY(!QApplication::activeModalWidget());
    // ... and the tab menu's keys are the strip's alone, also in the bar.
    bar->openBar();
    QTest::keyClick(bar->wordEdit(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(bar->wordEdit(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(form->tabStrip()->tabs().count(), 2);
    QTest::keyClick(form->tabStrip(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(form->tabStrip()->tabs().count(), 3);
}

void FindTest::hitSelectedWhateverTheLineEnds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("word");
    QTest::newRow("CR LF, LF and lone CR") << QByteArray("a\r\nb\nc\rd\r\n終わりの言葉") << u"言葉"_s;
    QTest::newRow("characters the edit area stands in for")
        << QByteArray("\xE2\x80\xA9x\xEF\xB7\x90y\xEF\xB7\x91\r\nword") << u"word"_s;
    QTest::newRow("beyond U+FFFF") << QByteArray("\xF0\x9F\x8D\x8E\r\n\xF0\x9F\x8D\x8E word") << u"word"_s;
}

void FindTest::hitSelectedWhateverTheLineEnds()
{
    // The hit's place from the search of all notes selects the same text in
    // the edit area, and so does the find bar.
    QFETCH(QByteArray, text);
    QFETCH(QString, word);
    auto form = shownForm({{"a", "nothing"}, {"b", text}});
    QVERIFY(form);
    withFindAll(*form, form->editor(), [&](FindAllDialog *dialog) {
        dialog->setWord(word);
        QTest::keyClick(dialog->wordEdit(), Qt::Key_Return);
        QCOMPARE(dialog->hitList()->topLevelItemCount(), 1);
        QTest::keyClick(dialog->hitList(), Qt::Key_Return);
    });
    QCOMPARE(form->tabStrip()->tabIndex(), 1);
    QCOMPARE(form->editor()->textCursor().selectedText(), word);
    const int start = form->editor()->textCursor().selectionStart();
    select(form->editor(), 0, 0);
    QTest::keyClick(form->editor(), Qt::Key_F3);
    QCOMPARE(form->editor()->textCursor().selectedText(), word);
    QCOMPARE(form->editor()->textCursor().selectionStart(), start);
}

// Right after the start, before the notes after the first are read, a
// search of every note reads them first.
void FindTest::findAllReadsNotesNotReadYet()
{
    QVERIFY(writeNotebook({{"first", "nothing"}, {"second", "an egg\r\n"}, {"third", "eggs\r\n"}}));
    RunningProgram form(m_dir->filePath(u"quillet"_s));
    QCOMPARE(form.session.notebook().notReadCount(), 2);
    int hits = -1;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<FindAllDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->setWord(u"egg"_s);
        QTest::keyClick(dialog->wordEdit(), Qt::Key_Return);
        hits = dialog->hitList()->topLevelItemCount();
        dialog->reject();
    });
    form.findInAllNotes();
    QCOMPARE(hits, 2);
    QCOMPARE(form.session.notebook().notReadCount(), 0);
    QCOMPARE(m_errors, QStringList());
}

void FindTest::findAllChoosesTabAndHit()
{
    auto form = shownForm(
        {{"first", "nothing here"}, {u"買い物"_s.toUtf8(), "milk\r\n卵と Egg\r\n"}, {"last", "eggs\r\n"}});
    QVERIFY(form);
    MemoEdit *editor = form->editor();
    QCOMPARE(form->tabStrip()->tabIndex(), 0);
    // An edit not yet stored in the notebook is searched too.
    QTest::keyClicks(editor, u"egg "_s);

    withFindAll(*form, editor, [&](FindAllDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), u"すべてのメモから検索"_s);
        QTest::keyClicks(dialog->wordEdit(), u"egg"_s);
        QTest::keyClick(dialog->wordEdit(), Qt::Key_Return);
        QTreeWidget *list = dialog->hitList();
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            rows.append(item->text(0) + u'|' + item->text(1) + u'|' + item->text(2));
        }
        QCOMPARE(rows,
                 (QStringList {u"first|1|egg nothing here"_s, u"買い物|2|卵と Egg"_s, u"last|1|eggs"_s}));
        QCOMPARE(dialog->statusLabel()->text(), u"3 件"_s);
        // Match case leaves out "Egg".
        dialog->matchCaseBox()->setChecked(true);
        QTest::keyClick(dialog->wordEdit(), Qt::Key_Return);
        QCOMPARE(list->topLevelItemCount(), 2);
        dialog->matchCaseBox()->setChecked(false);
        QTest::keyClick(dialog->wordEdit(), Qt::Key_Return);
        // Down goes to the list; Enter there chooses.
        QTest::keyClick(dialog->wordEdit(), Qt::Key_Down);
        QCOMPARE(dialog->focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
    });
    QCOMPARE(form->tabStrip()->tabIndex(), 1);
    QCOMPARE(editor->textCursor().selectedText(), u"Egg"_s);
    QCOMPARE(editor->textCursor().selectionStart(), 8);
    QCOMPARE(form->focusWidget(), editor);
    // The word goes on in the find bar: F3 finds the next hit in this note
    // (round its end: the same one).
    QCOMPARE(form->findBar()->word(), u"egg"_s);
    QTest::keyClicks(editor, u"Ham"_s);
    QCOMPARE(editor->text(), u"milk\r\n卵と Ham\r\n"_s.toUtf8());
    // The first tab's edit reached the notebook before the search.
    QCOMPARE(form->session.notebook().texts().at(0).text, QByteArray("egg nothing here\r\n"));

    // Opened with a selection, the list searches it at once.
    select(editor, 0, 4);
    withFindAll(*form, editor, [&](FindAllDialog *dialog) {
        QCOMPARE(dialog->word(), u"milk"_s);
        QCOMPARE(dialog->hitList()->topLevelItemCount(), 1);
        dialog->reject();
    });
}

void FindTest::findAllWithoutHitOrChoice()
{
    auto form = shownForm({{"a", "one"}, {"b", "two"}});
    QVERIFY(form);
    form->findBar()->openBar();
    // From the find bar too; Esc leaves the tab and the note as they were.
    withFindAll(*form, form->findBar()->wordEdit(), [&](FindAllDialog *dialog) {
        QTest::keyClicks(dialog->wordEdit(), u"three"_s);
        QTest::keyClick(dialog->wordEdit(), Qt::Key_Return);
        QCOMPARE(dialog->hitList()->topLevelItemCount(), 0);
        QCOMPARE(dialog->statusLabel()->text(), u"見つかりません"_s);
        QTest::keyClick(dialog->wordEdit(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    });
    QCOMPARE(form->tabStrip()->tabIndex(), 0);
    QVERIFY(!form->editor()->textCursor().hasSelection());
}

QTEST_MAIN(FindTest)
#include "tst_find.moc"
