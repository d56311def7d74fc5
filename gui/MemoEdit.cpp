// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/MemoEdit.h"

#include "core/ChunkedText.h"
#include "gui/DocumentMirror.h"

#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// Equal texts, the common case (the notebook holds the very bytes the edit
// area gave it) seen without comparing them.
bool sameText(const QByteArray &a, const QByteArray &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

MemoEdit::MemoEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    QTextDocument *own = document();
    connect(own, &QTextDocument::contentsChanged, this, [this, own] {
        if (own == document())
            onContentsChanged();
    });
}

MemoEdit::~MemoEdit()
{
    // The kept documents go before the editor: it lets go of the one it shows.
    m_assigning = true;
    QPlainTextEdit::setDocument(nullptr);
}

// Taken from the document's mirror: a conversion of the chunks edited since
// the last read and one copy, where reading the document itself would cost a
// long note several frames.
QByteArray MemoEdit::text() const
{
    return DocumentMirror::of(document())->bytes();
}

int MemoEdit::textRebuilds() const
{
    return DocumentMirror::of(document())->rebuilds();
}

void MemoEdit::setText(const QByteArray &text)
{
    if (text == this->text())
        return;
    assign(text);
    Q_EMIT changed();
}

void MemoEdit::assign(const QByteArray &text)
{
    m_assigning = true;
    m_placeholders = DocumentMirror::of(document())
                         ->give(text, [this](const QString &shown) { setPlainText(shown); })
                         .placeholders;
    m_assigning = false;
}

QTextDocument *MemoEdit::newDocument() const
{
    auto *made = new QTextDocument;
    made->setDocumentLayout(new QPlainTextDocumentLayout(made));
    const QTextDocument *shown = document();
    made->setDefaultFont(shown->defaultFont());
    made->setDocumentMargin(shown->documentMargin());
    made->setDefaultTextOption(shown->defaultTextOption());
    made->setUndoRedoEnabled(shown->isUndoRedoEnabled());
    return made;
}

void MemoEdit::showNote(const QByteArray &name, const QByteArray &text)
{
    if (m_showingKept && name == m_shownNote) {
        m_kept.at(name).lastShown = ++m_showCount;
        setText(text);
        return;
    }
    if (m_showingKept) {
        // What the edit area knows of the note it leaves stays with its document.
        Kept &left = m_kept.at(m_shownNote);
        left.bytes = this->text();
        left.placeholders = m_placeholders;
        left.cursor = textCursor();
        left.scroll = verticalScrollBar()->value();
        DocumentMirror::of(left.document.get())->releaseBuffers();
    }
    auto found = m_kept.find(name);
    if (found == m_kept.end()) {
        Kept entry;
        entry.document.reset(newDocument());
        QTextDocument *made = entry.document.get();
        entry.placeholders = DocumentMirror::of(made)
                                 ->give(text, [made](const QString &shown) { made->setPlainText(shown); })
                                 .placeholders;
        made->clearUndoRedoStacks();
        connect(made, &QTextDocument::contentsChanged, this, [this, made] {
            if (made == document())
                onContentsChanged();
        });
        entry.bytes = text;
        entry.cursor = QTextCursor(made);
        found = m_kept.emplace(name, std::move(entry)).first;
    }
    Kept &entry = found->second;
    entry.lastShown = ++m_showCount;
    DocumentMirror::of(entry.document.get())->prepareBuffers();
    m_assigning = true;
    setDocument(entry.document.get());
    m_assigning = false;
    m_placeholders = entry.placeholders;
    m_shownNote = name;
    m_showingKept = true;
    m_forgotten.reset();
    setTextCursor(entry.cursor);
    verticalScrollBar()->setValue(entry.scroll);
    // Read again from its file meanwhile: the new text comes into the kept
    // document as one step its undo can take back, the caret where it was.
    if (!sameText(entry.bytes, text))
        replaceText(text);
    // The shown note's text is the edit area's own (its buffers are written
    // again once nothing else holds them); it is taken when the note is left.
    entry.bytes.clear();
    dropBeyondLimit();
    Q_EMIT changed();
}

void MemoEdit::forgetNote(const QByteArray &name)
{
    const auto found = m_kept.find(name);
    if (found == m_kept.end())
        return;
    if (m_showingKept && name == m_shownNote) {
        // Still on the screen: it goes once another one is shown.
        m_forgotten = std::move(found->second.document);
        m_showingKept = false;
        m_shownNote.clear();
    }
    m_kept.erase(found);
}

void MemoEdit::renameNote(const QByteArray &from, const QByteArray &to)
{
    auto node = m_kept.extract(from);
    if (node.empty())
        return;
    m_kept.erase(to);
    node.key() = to;
    m_kept.insert(std::move(node));
    if (m_showingKept && m_shownNote == from)
        m_shownNote = to;
}

void MemoEdit::setKeptBytesLimit(qint64 bytes)
{
    m_keptBytesLimit = bytes;
    dropBeyondLimit();
}

QList<QByteArray> MemoEdit::keptNotes() const
{
    QList<QByteArray> names;
    for (const auto &[name, entry] : m_kept)
        names.append(name);
    return names;
}

void MemoEdit::dropBeyondLimit()
{
    qint64 total = 0;
    for (const auto &[name, entry] : m_kept)
        total += m_showingKept && name == m_shownNote ? text().size() : entry.bytes.size();
    while (total > m_keptBytesLimit) {
        auto oldest = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            const bool shown = m_showingKept && it->first == m_shownNote;
            if (!shown && (oldest == m_kept.end() || it->second.lastShown < oldest->second.lastShown))
                oldest = it;
        }
        if (oldest == m_kept.end())
            return;
        total -= oldest->second.bytes.size();
        m_kept.erase(oldest);
    }
}

void MemoEdit::replaceText(const QByteArray &text)
{
    if (text == this->text())
        return;
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    const int scroll = verticalScrollBar()->value();
    if (m_placeholders || ChunkedText::holdsStructural(text)) {
        setText(text);
    } else {
        // One step the user can undo, unlike setPlainText(), which forgets the
        // history: an edit before another program's change can still be undone.
        m_assigning = true;
        DocumentMirror::of(document())->give(text, [this](const QString &shown) {
            QTextCursor all(document());
            all.beginEditBlock();
            all.select(QTextCursor::Document);
            all.insertText(shown);
            all.endEditBlock();
        });
        m_assigning = false;
        Q_EMIT changed();
    }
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

void MemoEdit::insertPlainTextAtCaret(const QString &text)
{
    if (isInputLocked() || text.isEmpty())
        return;
    // A line break from another system is one line break here.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor cursor = textCursor();
    cursor.insertText(lines);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MemoEdit::setInputLocked(bool locked)
{
    setReadOnly(locked);
    // A read-only edit would drop its caret; keep it so the place stays visible.
    setTextInteractionFlags(locked ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                   : Qt::TextEditorInteraction);
}

QMimeData *MemoEdit::createMimeDataFromSelection() const
{
    // Copied as the note holds it: not as toPlainText() would give it (line
    // separators as line breaks, no-break spaces as blanks), and the
    // characters themselves in place of their placeholders.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (m_placeholders)
        ChunkedText::fromPlaceholders(text);
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

void MemoEdit::onContentsChanged()
{
    if (m_assigning)
        return;
    Q_EMIT changed();
}
