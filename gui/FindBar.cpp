// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/FindBar.h"

#include "gui/MemoEdit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

FindBar::FindBar(MemoEdit *editor, QWidget *parent) : QFrame(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("FindBar"));
    setAccessibleName(tr("検索"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);

    auto *label = new QLabel(tr("検索(&F):"), this);
    label->setObjectName(QStringLiteral("FindLabel"));
    layout->addWidget(label);
    m_word = new QLineEdit(this);
    m_word->setObjectName(QStringLiteral("FindWord"));
    m_word->setAccessibleName(tr("検索する文字列"));
    label->setBuddy(m_word);
    layout->addWidget(m_word, 1);

    auto addButton = [this, layout](const char *name, const QString &text) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setAccessibleName(text);
        button->setAutoRaise(true);
        layout->addWidget(button);
        return button;
    };
    m_previous = addButton("FindPrevious", tr("前へ"));
    m_previous->setToolTip(tr("前を検索 (Shift+F3)"));
    m_next = addButton("FindNext", tr("次へ"));
    m_next->setToolTip(tr("次を検索 (F3)"));

    m_matchCase = new QCheckBox(tr("大文字と小文字を区別(&C)"), this);
    m_matchCase->setObjectName(QStringLiteral("FindMatchCase"));
    layout->addWidget(m_matchCase);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FindStatus"));
    m_status->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status);
    layout->addStretch();

    m_close = addButton("FindClose", QStringLiteral("×"));
    m_close->setAccessibleName(tr("閉じる"));
    m_close->setToolTip(tr("閉じる (Esc)"));

    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_close, &QToolButton::clicked, this, &FindBar::closeBar);
    // Editing the word or flipping the case box clears a status such as "not found" left by the
    // last search, which no longer applies.
    connect(m_word, &QLineEdit::textEdited, this, [this] { showStatus({}); });
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { showStatus({}); });
    // Any edit marks the cached searchable text as out of date, so noteText() rebuilds it on the
    // next search instead of on every keystroke.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_textStale = true; });

    // Filtering both the note and each part of the bar lets the find keys work wherever the focus
    // is; eventFilter() sees the ShortcutOverride and KeyPress of each.
    m_editor->installEventFilter(this);
    for (QWidget *part : {static_cast<QWidget *>(m_word), static_cast<QWidget *>(m_matchCase),
                          static_cast<QWidget *>(m_previous), static_cast<QWidget *>(m_next),
                          static_cast<QWidget *>(m_close)})
        part->installEventFilter(this);
    // The bar starts hidden and appears only through openBar().
    hide();
}

QString FindBar::word() const
{
    return m_word->text();
}

void FindBar::setWord(const QString &word)
{
    m_word->setText(word);
    showStatus({});
}

Qt::CaseSensitivity FindBar::caseSensitivity() const
{
    return m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void FindBar::setCaseSensitivity(Qt::CaseSensitivity cs)
{
    m_matchCase->setChecked(cs == Qt::CaseSensitive);
}

QString FindBar::selectedWord() const
{
    // A text edit gives its line ends in a selection as U+2029; the word box
    // holds one line.
    const QString selected = m_editor->textCursor().selectedText();
    // Either separator means the selection spans lines, and the empty result makes openBar() keep
    // the word the box already held.
    if (selected.contains(QChar::ParagraphSeparator) || selected.contains(QChar::LineSeparator))
        return {};
    return selected;
}

void FindBar::openBar()
{
    const QString selected = selectedWord();
    if (!selected.isEmpty())
        setWord(selected);
    show();
    m_word->setFocus(Qt::ShortcutFocusReason);
    m_word->selectAll();
}

void FindBar::closeBar()
{
    // Read before hide(), which takes the focus away from the bar's widgets.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    showStatus({});
    // Either way the note ends up with the focus; the call is skipped only when the note already
    // had it and the bar did not.
    if (hadFocus || !m_editor->hasFocus())
        m_editor->setFocus(Qt::OtherFocusReason);
}

bool FindBar::findNext()
{
    const QTextCursor cursor = m_editor->textCursor();
    // Starting at the selection's end steps past the hit that find() left selected, so pressing F3
    // again moves on instead of finding the same place.
    return find(NoteSearch::Direction::Forward,
                cursor.hasSelection() ? cursor.selectionEnd() : cursor.position());
}

bool FindBar::findPrevious()
{
    const QTextCursor cursor = m_editor->textCursor();
    // The mirror of findNext(): starting at the selection's start skips the hit now selected.
    return find(NoteSearch::Direction::Backward,
                cursor.hasSelection() ? cursor.selectionStart() : cursor.position());
}

bool FindBar::showHitFrom(qsizetype position)
{
    const bool found = find(NoteSearch::Direction::Forward, position);
    // The note gets the focus even when nothing was found.
    m_editor->setFocus(Qt::OtherFocusReason);
    return found;
}

const QString &FindBar::noteText(Qt::CaseSensitivity cs)
{
    // Rebuilt after an edit, or when the editor now shows another document; a deleted document
    // leaves the QPointer null, which also differs from the current one.
    if (m_textStale || m_textDocument != m_editor->document()) {
        m_text = NoteSearch::searchableText(m_editor->text());
        m_folded.clear();
        m_textDocument = m_editor->document();
        m_textStale = false;
    }
    if (cs == Qt::CaseSensitive)
        return m_text;
    // After a rebuild m_folded is empty, so a nonempty note gets folded here once and is reused
    // until the next rebuild.
    if (m_folded.size() != m_text.size())
        m_folded = NoteSearch::caseFolded(m_text);
    return m_folded;
}

bool FindBar::find(NoteSearch::Direction direction, qsizetype from)
{
    const QString pattern = NoteSearch::searchableWord(word());
    // An empty word has nothing to look for, so the bar is shown for typing one.
    if (pattern.isEmpty()) {
        openBar();
        return false;
    }
    // Ignoring case, the folded word is looked for in the folded text.
    const Qt::CaseSensitivity cs = caseSensitivity();
    // Both sides are already folded when case is ignored, so the matcher itself always compares
    // exactly.
    const QStringMatcher matcher(cs == Qt::CaseSensitive ? pattern : NoteSearch::caseFolded(pattern),
                                 Qt::CaseSensitive);
    bool wrapped = false;
    // A negative result means no hit anywhere; wrapped is set when the search went round the end
    // of the note to find one.
    const qsizetype at = NoteSearch::findInText(noteText(cs), matcher, from, direction, &wrapped);
    if (at < 0) {
        showStatus(tr("見つかりません"));
        return false;
    }
    // The searchable text and the document count the same positions; the
    // bounds only guard against a document that changed under a stale text.
    const int end = m_editor->document()->characterCount() - 1;
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(int(qMin<qsizetype>(at, end)));
    // The anchor is at the start of the hit and the caret at its end: a hit at 10 of length 3
    // selects 10 to 13, and findNext() resumes from 13.
    cursor.setPosition(int(qMin<qsizetype>(at + pattern.size(), end)), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
    // A hit without wrapping clears any earlier wrap or not-found message.
    if (!wrapped)
        showStatus({});
    else if (direction == NoteSearch::Direction::Forward)
        showStatus(tr("末尾から先頭に戻りました"));
    else
        showStatus(tr("先頭から末尾に戻りました"));
    return true;
}

void FindBar::showStatus(const QString &text)
{
    m_status->setText(text);
    // Screen readers hear what the search found, not only see it.
    m_status->setAccessibleName(text);
}

FindBar::Key FindBar::keyOf(const QKeyEvent *event, QObject *watched) const
{
    // Dropping the keypad flag makes the keypad's Enter count the same as the main Return key.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_F && modifiers == Qt::ControlModifier)
        return Key::Open;
    if (key == Qt::Key_F && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return Key::FindAll;
    if (key == Qt::Key_F3 && modifiers == Qt::NoModifier)
        return Key::Next;
    if (key == Qt::Key_F3 && modifiers == Qt::ShiftModifier)
        return Key::Previous;
    // Enter is a find key only in the word box; in the note it still breaks the line.
    if (watched == m_word && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (modifiers == Qt::NoModifier)
            return Key::Next;
        if (modifiers == Qt::ShiftModifier)
            return Key::Previous;
    }
    // In the edit area Esc closes the bar while it shows, and is left alone
    // otherwise.
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && (watched != m_editor || !isHidden()))
        return Key::Close;
    return Key::None;
}

// The clear button comes with the bar's first showing: its picture is read
// through Qt's image plug-ins, which a start with the bar hidden (the usual
// one) need not load.
void FindBar::showEvent(QShowEvent *event)
{
    if (!m_word->isClearButtonEnabled())
        m_word->setClearButtonEnabled(true);
    QFrame::showEvent(event);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const Key key = keyOf(static_cast<QKeyEvent *>(event), watched);
    if (key == Key::None)
        return QFrame::eventFilter(watched, event);
    // Accepting the ShortcutOverride keeps the window's shortcuts from taking the key, so it
    // arrives here again as a KeyPress.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true; // the key comes back as a key press
    switch (key) {
    case Key::Open:
        openBar();
        break;
    case Key::Next:
        findNext();
        break;
    case Key::Previous:
        findPrevious();
        break;
    case Key::Close:
        closeBar();
        break;
    case Key::FindAll:
        Q_EMIT findAllRequested();
        break;
    case Key::None:
        break;
    }
    // Returning true keeps the watched widget from acting on the key as well.
    return true;
}
