// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/NoteSearch.h"

#include <QFrame>
#include <QPointer>
#include <QStringMatcher>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTextDocument;
class QToolButton;
class MemoEdit;

// The find bar under the edit area, and the find keys of the edit area and
// the bar: Ctrl+F opens the bar with the selection as the word, Enter or F3
// selects the next hit in the note, Shift+Enter or Shift+F3 the previous one
// (both go round the end of the note), Esc closes the bar and gives the
// focus back to the note, Ctrl+Shift+F asks for a search of all notes.
//
// A search runs when asked, never while the word is typed. The note's
// searchable text is made once and kept until the note changes, so going
// from hit to hit in a long note costs only the search.
class FindBar : public QFrame
{
    Q_OBJECT
public:
    explicit FindBar(MemoEdit *editor, QWidget *parent = nullptr);

    QLineEdit *wordEdit() const { return m_word; }
    QCheckBox *matchCaseBox() const { return m_matchCase; }
    QLabel *statusLabel() const { return m_status; }

    QString word() const;
    void setWord(const QString &word);
    Qt::CaseSensitivity caseSensitivity() const;
    void setCaseSensitivity(Qt::CaseSensitivity cs);

    // The edit area's selection when it lies on one line, else empty.
    QString selectedWord() const;

    // Shows the bar with the selection (or the word it had) and puts the
    // focus in it.
    void openBar();
    // Hides the bar; the focus goes back to the note.
    void closeBar();
    // Selects the next (previous) hit after (before) the selection or the
    // caret; false when there is none. An empty word opens the bar instead.
    bool findNext();
    bool findPrevious();
    // Selects the first hit at or after position (going round the end) and
    // puts the focus in the note.
    bool showHitFrom(qsizetype position);

Q_SIGNALS:
    // Ctrl+Shift+F.
    void findAllRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class Key { None, Open, Next, Previous, Close, FindAll };
    Key keyOf(const QKeyEvent *event, QObject *watched) const;
    bool find(NoteSearch::Direction direction, qsizetype from);
    // The note's searchable text, case-folded when case is ignored.
    const QString &noteText(Qt::CaseSensitivity cs);
    void showStatus(const QString &text);

    MemoEdit *m_editor;
    QLineEdit *m_word = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_close = nullptr;

    // The note's searchable text and its case-folded form, made on the first
    // search after a change that needs them.
    QString m_text;
    QString m_folded;
    QPointer<QTextDocument> m_textDocument;
    bool m_textStale = true;
};
