#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

// The multi-line edit area. Its text is bytes (UTF-8, lines joined by CR LF), and
// it reports changed() after every change of its content: typing, deleting,
// pasting, undo, and assigning a different text. Assigning the text it already
// holds reports nothing. Text assigned by the program is given back byte for byte
// until the user edits it, so bytes that are not valid UTF-8 survive viewing.
class MemoEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit MemoEdit(QWidget *parent = nullptr);

    QByteArray text() const;
    void setText(const QByteArray &text);

    // Pastes the clipboard's text at the caret, as the user's Ctrl+V does.
    void pasteFromClipboard();

    // While locked the user cannot type, paste or cut; the text stays visible.
    void setInputLocked(bool locked);
    bool isInputLocked() const { return isReadOnly(); }

Q_SIGNALS:
    void changed();

private:
    void onContentsChanged();

    QByteArray m_assigned;
    bool m_assigning = false;
    bool m_editedSinceAssign = false;
};
