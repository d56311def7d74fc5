// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <map>
#include <memory>

// The multi-line edit area. Its text is bytes (UTF-8, lines joined by CR LF), and
// it reports changed() after every change of its content: typing, deleting,
// pasting, undo, and assigning a different text. Assigning the text it already
// holds reports nothing. Text assigned by the program is given back byte for byte
// until the user edits it, so bytes that are not valid UTF-8 survive viewing.
// Every character of an assigned text survives editing too: U+2029, U+FDD0 and
// U+FDD1, which the editor's document takes for its paragraph ends and frame
// markers, stand in it as placeholders and come back as themselves (what the
// user pastes is taken as Qt takes it: a U+2029 pasted is a line break). A
// selection is copied with the characters the note holds.
class MemoEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit MemoEdit(QWidget *parent = nullptr);
    ~MemoEdit() override;

    QByteArray text() const;
    // How often text() had to read the whole document, its kept copy of the
    // shown document's text lost (for the tests: editing never loses it).
    int textRebuilds() const;
    void setText(const QByteArray &text);
    // Assigns the text anew (read again from its file): the caret, the
    // selection and the scroll position stay where they were, as far as the
    // new text reaches.
    void replaceText(const QByteArray &text);

    // Shows the note called name, whose text is text. Each note shown has a
    // document of its own, kept after the note is left: showing it again brings
    // back its caret, scroll position and undo at once, where building the
    // document anew costs a long note many frames. A kept document whose text
    // is not text any more (the note was read again from its file) takes the
    // new text as replaceText() does: one step its undo can take back.
    // Documents of notes not shown are dropped, least recently shown first,
    // beyond keptBytesLimit() bytes of text (their text is the notebook's: a
    // note's text goes there before another note is shown).
    void showNote(const QByteArray &name, const QByteArray &text);
    // The note is gone, or now has another name: its kept document too.
    void forgetNote(const QByteArray &name);
    void renameNote(const QByteArray &from, const QByteArray &to);
    qint64 keptBytesLimit() const { return m_keptBytesLimit; }
    void setKeptBytesLimit(qint64 bytes);
    // The names of the notes whose documents are kept, shown one included.
    QList<QByteArray> keptNotes() const;

    // Pastes the clipboard's text at the caret, as the user's Ctrl+V does.
    void pasteFromClipboard();
    // Inserts text at the caret as plain text, replacing the selection,
    // unless input is locked; the same as typing it.
    void insertPlainTextAtCaret(const QString &text);

    // While locked the user cannot type, paste or cut; the text stays visible.
    void setInputLocked(bool locked);
    bool isInputLocked() const { return isReadOnly(); }

Q_SIGNALS:
    void changed();

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    // A note's document and what the edit area knows of it while it is not shown.
    struct Kept
    {
        std::unique_ptr<QTextDocument> document;
        QByteArray bytes;
        bool placeholders = false;
        QTextCursor cursor;
        int scroll = 0;
        quint64 lastShown = 0;
    };

    void onContentsChanged();
    QTextDocument *newDocument() const;
    void assign(const QByteArray &text);
    void dropBeyondLimit();

    std::map<QByteArray, Kept> m_kept;
    // The note shown, when it came through showNote() and is still known.
    QByteArray m_shownNote;
    bool m_showingKept = false;
    // The shown document of a note forgotten while shown: it goes when the
    // next one is shown.
    std::unique_ptr<QTextDocument> m_forgotten;
    quint64 m_showCount = 0;
    // A kept document takes about ten bytes of resident memory per byte of
    // note text, laid out for the screen (measured: a 10 MiB note kept adds
    // about 98 MiB, as the same document does in a bare QPlainTextEdit).
    // 24 MiB of text, about 240 MiB at most, keeps two notes of 10 MiB and
    // the small ones beside them; past it the least recently shown is built
    // anew when shown again.
    qint64 m_keptBytesLimit = 24 * 1024 * 1024;

    bool m_assigning = false;
    // The text assigned last held one of the characters that stand as
    // placeholders in the document.
    bool m_placeholders = false;
};
