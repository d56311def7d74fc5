// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/DocumentMirror.h"

#include <QTextCursor>
#include <QTextDocument>

DocumentMirror::DocumentMirror(QTextDocument *document) : QObject(document), m_document(document)
{
    // A document that holds text already is read once, when first asked.
    m_lost = document->characterCount() > 1;
    connect(document, &QTextDocument::contentsChange, this, &DocumentMirror::onContentsChange);
}

DocumentMirror *DocumentMirror::of(QTextDocument *document)
{
    if (auto *mirror = document->findChild<DocumentMirror *>(QString(), Qt::FindDirectChildrenOnly))
        return mirror;
    return new DocumentMirror(document);
}

ChunkedText::Shown DocumentMirror::give(const QByteArray &bytes,
                                        const std::function<void(const QString &)> &put)
{
    const ChunkedText::Shown shown = ChunkedText::shownText(bytes);
    m_holding = true;
    put(shown.raw);
    m_holding = false;
    m_text.assignShown(bytes, shown);
    // Whatever the document made of the text, its length tells whether it is
    // the text shown (characterCount() counts the last paragraph's end too).
    m_lost = m_text.size() != m_document->characterCount() - 1;
    m_text.prepareBuffers();
    return shown;
}

QByteArray DocumentMirror::bytes()
{
    // A change it did not hear of (a document without a layout reports
    // none) shows in the length, most often.
    if (m_lost || m_text.size() != m_document->characterCount() - 1) {
        m_lost = false;
        ++m_rebuilds;
        m_text.assignRaw(m_document->toRawText(), m_text.placeholders());
    }
    return m_text.bytes();
}

// The counts may take in the document's last paragraph end, which the raw text
// does not hold: on both sides, so each is cut to the text's length. After
// that, the text's new length must be the document's; the characters added
// are read with a cursor, as the document holds them (paragraph ends U+2029,
// placeholders as they stand).
void DocumentMirror::onContentsChange(int from, int removed, int added)
{
    if (m_holding || m_lost)
        return;
    const qsizetype oldSize = m_text.size();
    const qsizetype newSize = m_document->characterCount() - 1;
    const qsizetype removedHere = std::min<qsizetype>(removed, oldSize - from);
    const qsizetype addedHere = std::min<qsizetype>(added, newSize - from);
    if (from < 0 || removedHere < 0 || addedHere < 0 || oldSize - removedHere + addedHere != newSize) {
        m_lost = true;
        return;
    }
    QString text;
    if (addedHere > 0) {
        QTextCursor cursor(m_document);
        cursor.setPosition(from);
        cursor.setPosition(from + addedHere, QTextCursor::KeepAnchor);
        text = cursor.selectedText();
    }
    if (text.size() != addedHere || !m_text.replace(from, removedHere, text))
        m_lost = true;
}
