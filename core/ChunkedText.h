// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

// A note's text as the edit area's document holds it, kept beside the document
// so that its bytes can be taken without walking the document.
//
// The document's raw text ends each paragraph with U+2029 and holds the
// characters it would take for its own structure (U+2029, U+FDD0, U+FDD1) as
// placeholders (lone low surrogates). The note's bytes are that text in UTF-8
// with CR LF for each paragraph end and, when the note held such characters,
// the characters themselves in place of their placeholders.
//
// The text is kept in chunks of some tens of thousands of characters; an edit
// touches one or a few of them, and bytes() encodes only the chunks edited
// since it last ran. The other chunks' bytes are slices of the bytes given
// last (assigned or taken), so a long note costs one copy per read, not a
// conversion.
class ChunkedText
{
public:
    // What a document shows for a note's bytes: the raw text to give it
    // (decoded, placeholders in, every line end one U+2029) and whether the
    // note holds characters that stand as placeholders.
    struct Shown
    {
        QString raw;
        bool placeholders = false;
        // The bytes are exactly raw's encoding (valid UTF-8, every line end
        // CR LF).
        bool exact = false;
    };
    static Shown shownText(const QByteArray &bytes);

    // The note's bytes for a document's raw text, converted at once.
    static QByteArray encode(QStringView raw, bool placeholders);

    // The characters a document takes for its structure, in a text the
    // program gives it or takes from it (a copied selection).
    static bool holdsStructural(QByteArrayView utf8);
    static void toPlaceholders(QString &text);
    static void fromPlaceholders(QString &text);

    ChunkedText() = default;

    // Holds the document's text for bytes: the shown text of those bytes. The
    // bytes come back from bytes() as they are until an edit.
    void assignBytes(const QByteArray &bytes);
    // The same, shown being shownText(bytes), made already.
    void assignShown(const QByteArray &bytes, const Shown &shown);
    // Holds raw, encoded when its bytes are first asked for.
    void assignRaw(const QString &raw, bool placeholders);

    // The characters [from, from + removed) become added; false (and nothing
    // changed) when that range is not inside the text.
    bool replace(qsizetype from, qsizetype removed, QStringView added);

    qsizetype size() const { return m_size; }
    bool placeholders() const { return m_placeholders; }
    QString text() const;
    QByteArray bytes() const;

    // Makes the buffers the next reads write in, ahead, on another thread
    // (for a long text); lets go of them.
    void prepareBuffers();
    void releaseBuffers();

    // How many chunks hold the text (for the tests: edits keep them bounded).
    qsizetype chunkCount() const { return qsizetype(m_chunks.size()); }
    // A chunk is split when longer than twice this, merged when shorter than
    // a quarter of it.
    static constexpr qsizetype ChunkSize = 64 * 1024;

private:
    struct Chunk
    {
        QString text;
        // Its bytes, while valid: [offset, offset + size) of m_bytes.
        qsizetype offset = 0;
        qsizetype size = 0;
        bool stale = true;
    };

    QByteArray freeBuffer(qsizetype size) const;
    void keepSpare(QByteArray buffer, qsizetype size) const;
    static qsizetype roomFor(qsizetype size);
    void rebuild(const QString &raw, const QByteArray &bytes, bool given, bool exact);
    void edited(size_t index);
    size_t splitLong(size_t index);
    void keepPairsWhole(size_t index);

    mutable std::vector<Chunk> m_chunks;
    // The whole text as last assigned: chunks not edited since are views of
    // it (QString::fromRawData), and an edit gives a chunk its own copy.
    QString m_assigned;
    int m_editsSinceSweep = 0;
    void releaseAssigned();
    // The bytes last given or taken; clean chunks are slices of them.
    mutable QByteArray m_bytes;
    mutable bool m_current = true;
    // Buffers of bytes given out before, to be written again.
    mutable std::vector<QByteArray> m_spares;
    mutable std::vector<std::future<QByteArray>> m_coming;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    static constexpr size_t MaxSpares = 2;
    static constexpr qsizetype PreparedFrom = 1024 * 1024;
    qsizetype m_size = 0;
    bool m_placeholders = false;
};
