// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/ChunkedText.h"

#include <QObject>

#include <functional>

class QTextDocument;

// A document's text kept beside it, edit by edit, so that the note's bytes can
// be taken without walking the document (which costs a long note several
// frames). It lives as the document's child and follows its contentsChange();
// the program's own assignments come through assign() instead. Should the
// mirror ever disagree with the document's length, it is built again from the
// document's whole text when next read: slow once, never wrong.
class DocumentMirror : public QObject
{
    Q_OBJECT
public:
    explicit DocumentMirror(QTextDocument *document);

    // The mirror of document, made on first use.
    static DocumentMirror *of(QTextDocument *document);

    // The program gives the document the text bytes show: put sets it (all
    // at once, or as one step undo can take back), and the mirror takes it
    // as a whole instead of following the change. Returns what was shown.
    ChunkedText::Shown give(const QByteArray &bytes, const std::function<void(const QString &)> &put);

    QByteArray bytes();
    // While the document is shown, the buffers its bytes are written in are
    // kept (and made ahead); not while it is not.
    void prepareBuffers() { m_text.prepareBuffers(); }
    void releaseBuffers() { m_text.releaseBuffers(); }
    bool placeholders() const { return m_text.placeholders(); }
    // How often the mirror was lost and built from the whole document.
    int rebuilds() const { return m_rebuilds; }

private:
    void onContentsChange(int from, int removed, int added);

    QTextDocument *m_document;
    ChunkedText m_text;
    bool m_holding = false;
    bool m_lost = false;
    int m_rebuilds = 0;
};
