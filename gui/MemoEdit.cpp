// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/MemoEdit.h"

#include <QScrollBar>
#include <QStringDecoder>

MemoEdit::MemoEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChanged, this, &MemoEdit::onContentsChanged);
}

QByteArray MemoEdit::text() const
{
    if (!m_bytesStale)
        return m_bytes;
    // The raw text, not toPlainText(): that one turns no-break spaces into blanks
    // and line separators into line breaks. Only paragraph ends become CR LF.
    QString raw = document()->toRawText();
    if (raw.contains(QLatin1Char('\n')))
        raw.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    // Encoded once; each paragraph end (three bytes in UTF-8) becomes CR LF in
    // one shrinking pass, which keeps a long note's first read cheap.
    QByteArray bytes = raw.toUtf8();
    bytes.replace(QByteArrayView("\xE2\x80\xA9"), QByteArrayView("\r\n"));
    m_bytes = bytes;
    m_bytesStale = false;
    return bytes;
}

void MemoEdit::setText(const QByteArray &text)
{
    if (text == this->text())
        return;
    m_assigning = true;
    // Not QString::fromUtf8(), which drops a U+FEFF at the start: here it is
    // text (the file's own byte order mark is not part of it).
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    setPlainText(decoder.decode(text));
    m_assigning = false;
    m_bytes = text;
    m_bytesStale = false;
    Q_EMIT changed();
}

void MemoEdit::replaceText(const QByteArray &text)
{
    if (text == this->text())
        return;
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    const int scroll = verticalScrollBar()->value();
    setText(text);
    const int end = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(qMin(anchor, end));
    cursor.setPosition(qMin(position, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(scroll);
}

void MemoEdit::pasteFromClipboard()
{
    if (!isInputLocked())
        paste();
}

void MemoEdit::setInputLocked(bool locked)
{
    setReadOnly(locked);
    // A read-only edit would drop its caret; keep it so the place stays visible.
    setTextInteractionFlags(locked ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                   : Qt::TextEditorInteraction);
}

void MemoEdit::onContentsChanged()
{
    if (m_assigning)
        return;
    m_bytesStale = true;
    Q_EMIT changed();
}
