// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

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

    QByteArray text() const;
    void setText(const QByteArray &text);
    // Assigns the text anew (read again from its file): the caret, the
    // selection and the scroll position stay where they were, as far as the
    // new text reaches.
    void replaceText(const QByteArray &text);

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
    void onContentsChanged();

    // The bytes the edit area holds, as assigned or as last read out; valid
    // until the next edit. A read converts the whole document, which a long
    // note feels, so one conversion serves every read until the user types.
    mutable QByteArray m_bytes;
    bool m_assigning = false;
    mutable bool m_bytesStale = false;
    // The text assigned last held one of the characters that stand as
    // placeholders in the document.
    bool m_placeholders = false;
};
