// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/MemoEdit.h"

#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>

namespace {

// The characters QTextDocument takes for its own structure wherever a text
// holds them: U+2029 ends a paragraph, U+FDD0 and U+FDD1 begin and end a frame
// (QTextBeginningOfFrame, QTextEndOfFrame); each becomes a line break. In the
// document they stand as lone low surrogates (with no high one before them),
// which no text can hold that was read from UTF-8, typed or pasted, so that
// the way back is exact.
constexpr char16_t Structural[] = {0x2029, 0xFDD0, 0xFDD1};
constexpr char16_t Placeholders[] = {0xDC29, 0xDCD0, 0xDCD1};
constexpr QByteArrayView StructuralUtf8[] = {"\xE2\x80\xA9", "\xEF\xB7\x90", "\xEF\xB7\x91"};

bool holdsStructural(const QByteArray &utf8)
{
    for (QByteArrayView character : StructuralUtf8) {
        if (utf8.contains(character))
            return true;
    }
    return false;
}

void toPlaceholders(QString &text)
{
    for (size_t i = 0; i < std::size(Structural); ++i)
        text.replace(QChar(Structural[i]), QChar(Placeholders[i]));
}

// A placeholder is a low surrogate with no high one before it: the same unit
// after a high surrogate is the second half of a character beyond U+FFFF.
void fromPlaceholders(QString &text)
{
    QChar *data = text.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!data[i].isLowSurrogate() || (i > 0 && data[i - 1].isHighSurrogate()))
            continue;
        for (size_t k = 0; k < std::size(Placeholders); ++k) {
            if (data[i].unicode() == Placeholders[k])
                data[i] = QChar(Structural[k]);
        }
    }
}

// The text as the document holds it: placeholders in place of the characters
// it would take for its structure. Not QString::fromUtf8(), which drops a
// U+FEFF at the start: here it is text (the file's own byte order mark is not
// part of it).
QString documentText(const QByteArray &text, bool *placeholders)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString shown = decoder.decode(text);
    *placeholders = holdsStructural(text);
    if (*placeholders)
        toPlaceholders(shown);
    return shown;
}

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

QByteArray MemoEdit::text() const
{
    if (!m_bytesStale)
        return m_bytes;
    // The raw text, not toPlainText(): that one turns no-break spaces into blanks
    // and line separators into line breaks. Only paragraph ends become CR LF.
    QString raw = document()->toRawText();
    if (raw.contains(QLatin1Char('\n')))
        raw.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    if (m_placeholders) {
        // The paragraph ends first, then the characters that stood for them.
        raw.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
        fromPlaceholders(raw);
        m_bytes = raw.toUtf8();
        m_bytesStale = false;
        return m_bytes;
    }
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
    assign(text);
    Q_EMIT changed();
}

void MemoEdit::assign(const QByteArray &text)
{
    m_assigning = true;
    const QString shown = documentText(text, &m_placeholders);
    setPlainText(shown);
    m_assigning = false;
    m_bytes = text;
    m_bytesStale = false;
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
    }
    auto found = m_kept.find(name);
    if (found == m_kept.end()) {
        Kept entry;
        entry.document.reset(newDocument());
        QTextDocument *made = entry.document.get();
        made->setPlainText(documentText(text, &entry.placeholders));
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
    m_assigning = true;
    setDocument(entry.document.get());
    m_assigning = false;
    m_bytes = entry.bytes;
    m_bytesStale = false;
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
        total += entry.bytes.size();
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
    if (m_placeholders || holdsStructural(text)) {
        setText(text);
    } else {
        // One step the user can undo, unlike setPlainText(), which forgets the
        // history: an edit before another program's change can still be undone.
        m_assigning = true;
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        const QString shown = decoder.decode(text);
        QTextCursor all(document());
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        all.insertText(shown);
        all.endEditBlock();
        m_assigning = false;
        m_bytes = text;
        m_bytesStale = false;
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
        fromPlaceholders(text);
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

void MemoEdit::onContentsChanged()
{
    if (m_assigning)
        return;
    m_bytesStale = true;
    Q_EMIT changed();
}
