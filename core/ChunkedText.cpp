// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/ChunkedText.h"

#include <QStringDecoder>

#include <chrono>
#include <cstring>
#include <utility>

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

constexpr char16_t ParagraphEnd = 0x2029;

// Where a text may be cut: never between the two halves of a character beyond
// U+FFFF, so that each piece encodes as its part of the whole.
qsizetype safeCut(QStringView text, qsizetype at)
{
    if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate())
        return at > 1 ? at - 1 : at + 1;
    return at;
}

// The length in bytes of raw's encoding, for a text known to encode without
// substitutes (read from valid UTF-8 with CR LF line ends).
qsizetype encodedSize(QStringView raw)
{
    qsizetype bytes = 0;
    const char16_t *data = raw.utf16();
    const qsizetype size = raw.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800 || c == ParagraphEnd) {
            bytes += 2; // a paragraph end is CR LF
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // placeholders stand for three-byte characters
        }
    }
    return bytes;
}

} // namespace

// ------------------------------------------------------------ conversions

// One pass per lead byte (memchr), not one search per character: a first
// visit of a long note pays for this scan.
bool ChunkedText::holdsStructural(QByteArrayView utf8)
{
    const char *const begin = utf8.data();
    const char *const end = begin + utf8.size();
    for (const char lead : {'\xE2', '\xEF'}) {
        for (const char *at = begin; at < end;) {
            at = static_cast<const char *>(std::memchr(at, lead, size_t(end - at)));
            if (!at)
                break;
            const QByteArrayView here(at, std::min<qsizetype>(3, end - at));
            for (QByteArrayView character : StructuralUtf8) {
                if (here == character)
                    return true;
            }
            ++at;
        }
    }
    return false;
}

void ChunkedText::toPlaceholders(QString &text)
{
    for (size_t i = 0; i < std::size(Structural); ++i)
        text.replace(QChar(Structural[i]), QChar(Placeholders[i]));
}

// A placeholder is a low surrogate with no high one before it: the same unit
// after a high surrogate is the second half of a character beyond U+FFFF.
void ChunkedText::fromPlaceholders(QString &text)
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

// Not QString::fromUtf8(), which drops a U+FEFF at the start: here it is text
// (the file's own byte order mark is not part of it). Each line end (CR LF, or
// a CR or LF alone) becomes one paragraph end, as the document takes it.
ChunkedText::Shown ChunkedText::shownText(const QByteArray &bytes)
{
    Shown shown;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    shown.raw = decoder.decode(bytes);
    shown.exact = !decoder.hasError();
    shown.placeholders = holdsStructural(bytes);
    if (shown.placeholders)
        toPlaceholders(shown.raw);
    QChar *data = shown.raw.data();
    const qsizetype size = shown.raw.size();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = data[i];
        if (c == u'\r') {
            data[kept++] = QChar(ParagraphEnd);
            if (i + 1 < size && data[i + 1] == u'\n')
                ++i;
            else
                shown.exact = false;
        } else if (c == u'\n') {
            data[kept++] = QChar(ParagraphEnd);
            shown.exact = false;
        } else {
            data[kept++] = c;
        }
    }
    shown.raw.truncate(kept);
    return shown;
}

// The raw text, not what toPlainText() gives: that one turns no-break spaces
// into blanks and line separators into line breaks. Only paragraph ends become
// CR LF.
QByteArray ChunkedText::encode(QStringView raw, bool placeholders)
{
    QString text = raw.toString();
    if (text.contains(QLatin1Char('\n')))
        text.replace(QLatin1Char('\n'), QChar(ParagraphEnd));
    if (placeholders) {
        // The paragraph ends first, then the characters that stood for them.
        text.replace(QChar(ParagraphEnd), QLatin1String("\r\n"));
        fromPlaceholders(text);
        return text.toUtf8();
    }
    // Encoded once; each paragraph end (three bytes in UTF-8) becomes CR LF in
    // one shrinking pass.
    QByteArray bytes = text.toUtf8();
    bytes.replace(QByteArrayView("\xE2\x80\xA9"), QByteArrayView("\r\n"));
    return bytes;
}

// ------------------------------------------------------------ whole text

void ChunkedText::assignBytes(const QByteArray &bytes)
{
    assignShown(bytes, shownText(bytes));
}

void ChunkedText::assignShown(const QByteArray &bytes, const Shown &shown)
{
    m_placeholders = shown.placeholders;
    rebuild(shown.raw, bytes, true, shown.exact);
}

void ChunkedText::assignRaw(const QString &raw, bool placeholders)
{
    m_placeholders = placeholders;
    rebuild(raw, {}, false, false);
}

void ChunkedText::rebuild(const QString &raw, const QByteArray &bytes, bool given, bool exact)
{
    m_chunks.clear();
    m_assigned = raw;
    m_editsSinceSweep = 0;
    m_size = raw.size();
    qsizetype offset = 0;
    for (qsizetype start = 0; start < raw.size();) {
        const qsizetype end = safeCut(raw, std::min(raw.size(), start + ChunkSize));
        Chunk chunk;
        // Not copied: a long note's first visit would copy it whole.
        chunk.text = QString::fromRawData(m_assigned.constData() + start, end - start);
        if (exact) {
            chunk.offset = offset;
            chunk.size = encodedSize(chunk.text);
            chunk.stale = false;
            offset += chunk.size;
        }
        m_chunks.push_back(std::move(chunk));
        start = end;
    }
    // The counted sizes must meet the bytes' own, or they are not slices of
    // them: then every chunk is encoded when first asked for.
    if (exact && offset == bytes.size()) {
        m_bytes = bytes;
        m_current = true;
        return;
    }
    // Bytes that are not the text's encoding (not UTF-8, lone CR or LF) are
    // still given back as they are until an edit: then every chunk is encoded.
    for (Chunk &chunk : m_chunks)
        chunk.stale = true;
    m_bytes = bytes;
    m_current = given || m_chunks.empty();
}

QString ChunkedText::text() const
{
    QString whole;
    whole.reserve(m_size);
    for (const Chunk &chunk : m_chunks)
        whole.append(chunk.text);
    return whole;
}

QByteArray ChunkedText::bytes() const
{
    if (m_current)
        return m_bytes;
    std::vector<QByteArray> encoded(m_chunks.size());
    qsizetype total = 0;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        Chunk &chunk = m_chunks[i];
        if (chunk.stale) {
            encoded[i] = encode(chunk.text, m_placeholders);
            chunk.size = encoded[i].size();
        }
        total += chunk.size;
    }
    QByteArray joined = freeBuffer(total);
    char *out = joined.data();
    qsizetype at = 0;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        Chunk &chunk = m_chunks[i];
        const char *from = chunk.stale ? encoded[i].constData() : m_bytes.constData() + chunk.offset;
        std::memcpy(out + at, from, size_t(chunk.size));
        chunk.offset = at;
        chunk.stale = false;
        at += chunk.size;
    }
    // Every chunk is now a slice of the new bytes; the old ones may serve
    // again once their holders (the notebook, a write) let go of them.
    keepSpare(std::exchange(m_bytes, joined), total);
    m_current = true;
    return joined;
}

// Memory fresh from the system costs a page fault per page on its first
// write, which at tens of megabytes is many frames; a buffer written before
// costs none. The bytes given out are held a while (by the notebook, by the
// write under way, as the text last saved): the spares are the last few, each
// taken again once nothing else holds it.
QByteArray ChunkedText::freeBuffer(qsizetype size) const
{
    for (auto coming = m_coming.begin(); coming != m_coming.end();) {
        if (coming->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++coming;
            continue;
        }
        if (QByteArray buffer = coming->get(); !buffer.isNull())
            m_spares.push_back(std::move(buffer));
        coming = m_coming.erase(coming);
    }
    for (auto spare = m_spares.begin(); spare != m_spares.end(); ++spare) {
        if (spare->isDetached() && spare->capacity() >= size) {
            QByteArray buffer = std::move(*spare);
            m_spares.erase(spare);
            buffer.resize(size);
            return buffer;
        }
    }
    QByteArray buffer;
    buffer.reserve(roomFor(size));
    buffer.resize(size);
    return buffer;
}

// Room to grow by some typing without a new buffer.
qsizetype ChunkedText::roomFor(qsizetype size)
{
    return size + size / 64 + 4096;
}

void ChunkedText::keepSpare(QByteArray buffer, qsizetype size) const
{
    // One too small for the text now is not kept.
    if (buffer.capacity() < size)
        return;
    m_spares.push_back(std::move(buffer));
    if (m_spares.size() > MaxSpares)
        m_spares.erase(m_spares.begin());
}

void ChunkedText::prepareBuffers()
{
    const qsizetype size = m_current ? m_bytes.size() : m_size * 3;
    if (size < PreparedFrom || !m_coming.empty() || !m_spares.empty())
        return;
    // Written once on another thread, so that the first reads cost the
    // window's thread no page faults. One let go of before it is ready is
    // given up by the thread itself.
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    for (size_t i = 0; i < MaxSpares; ++i) {
        m_coming.push_back(std::async(std::launch::async, [size, cancelled = m_cancelled] {
            QByteArray buffer;
            if (cancelled->load())
                return buffer;
            buffer.reserve(roomFor(size));
            buffer.resize(size);
            std::memset(buffer.data(), 0, size_t(size));
            return cancelled->load() ? QByteArray() : buffer;
        }));
    }
}

// Those still being made are not waited for: they come to nothing.
void ChunkedText::releaseBuffers()
{
    m_spares.clear();
    if (m_cancelled)
        m_cancelled->store(true);
    for (auto coming = m_coming.begin(); coming != m_coming.end();) {
        if (coming->wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            coming = m_coming.erase(coming);
        else
            ++coming;
    }
}

// ------------------------------------------------------------ edits

bool ChunkedText::replace(qsizetype from, qsizetype removed, QStringView added)
{
    if (from < 0 || removed < 0 || from > m_size || removed > m_size - from)
        return false;
    if (removed == 0 && added.isEmpty())
        return true;
    if (m_chunks.empty())
        m_chunks.emplace_back();
    // The chunk holding from (at a boundary, the one after it), and the one
    // holding the end of the removed range.
    size_t first = 0;
    qsizetype firstStart = 0;
    while (first + 1 < m_chunks.size() && firstStart + m_chunks[first].text.size() <= from)
        firstStart += m_chunks[first++].text.size();
    size_t last = first;
    qsizetype lastStart = firstStart;
    const qsizetype end = from + removed;
    while (last + 1 < m_chunks.size() && lastStart + m_chunks[last].text.size() < end)
        lastStart += m_chunks[last++].text.size();

    Chunk &head = m_chunks[first];
    if (first == last) {
        head.text.replace(from - firstStart, removed, added.data(), added.size());
    } else {
        head.text.truncate(from - firstStart);
        head.text.append(added);
        head.text.append(QStringView(m_chunks[last].text).sliced(end - lastStart));
        m_chunks.erase(m_chunks.begin() + qsizetype(first) + 1, m_chunks.begin() + qsizetype(last) + 1);
    }
    m_size += added.size() - removed;
    head.stale = true;
    m_current = false;
    edited(first);
    if (!m_assigned.isNull() && ++m_editsSinceSweep >= 256) {
        m_editsSinceSweep = 0;
        releaseAssigned();
    }
    return true;
}

// Once most chunks have copies of their own, the few still viewing the text
// as assigned get theirs too, and that text goes: an edited note does not
// keep its old text beside the new one.
void ChunkedText::releaseAssigned()
{
    const QChar *const begin = m_assigned.constData();
    const QChar *const end = begin + m_assigned.size();
    auto views = [&](const Chunk &chunk) {
        return chunk.text.constData() >= begin && chunk.text.constData() < end;
    };
    const auto viewing = std::count_if(m_chunks.cbegin(), m_chunks.cend(), views);
    if (viewing * 2 >= qsizetype(m_chunks.size()))
        return;
    for (Chunk &chunk : m_chunks) {
        if (views(chunk))
            chunk.text = QString(chunk.text.constData(), chunk.text.size());
    }
    m_assigned = QString();
}

// Keeps an edited chunk within bounds: merged with a neighbour when short or
// empty, split when long, and ending with no first half of a pair unless it
// is the last.
void ChunkedText::edited(size_t index)
{
    if (m_chunks.size() > 1 && m_chunks[index].text.size() < ChunkSize / 4) {
        if (m_chunks[index].text.isEmpty()) {
            m_chunks.erase(m_chunks.begin() + qsizetype(index));
            return;
        }
        // Into the shorter neighbour; the result is split again if long.
        const bool intoPrevious = index + 1 == m_chunks.size()
            || (index > 0 && m_chunks[index - 1].text.size() <= m_chunks[index + 1].text.size());
        if (intoPrevious)
            --index;
        m_chunks[index].text.append(m_chunks[index + 1].text);
        m_chunks[index].stale = true;
        m_chunks.erase(m_chunks.begin() + qsizetype(index) + 1);
    }
    const size_t pieces = splitLong(index);
    keepPairsWhole(index + pieces - 1);
}

// Returns the number of chunks the one at index became.
size_t ChunkedText::splitLong(size_t index)
{
    const QString text = m_chunks[index].text;
    if (text.size() <= 2 * ChunkSize)
        return 1;
    std::vector<Chunk> pieces;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = safeCut(text, std::min(text.size(), start + ChunkSize));
        Chunk piece;
        piece.text = text.sliced(start, end - start);
        pieces.push_back(std::move(piece));
        start = end;
    }
    m_chunks.erase(m_chunks.begin() + qsizetype(index));
    m_chunks.insert(m_chunks.begin() + qsizetype(index), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    return pieces.size();
}

// A chunk other than the last never ends with the first half of a pair: it
// goes to the start of the next one.
void ChunkedText::keepPairsWhole(size_t index)
{
    if (index + 1 >= m_chunks.size())
        return;
    Chunk &chunk = m_chunks[index];
    if (chunk.text.isEmpty() || !chunk.text.back().isHighSurrogate())
        return;
    Chunk &next = m_chunks[index + 1];
    next.text.prepend(chunk.text.back());
    next.stale = true;
    chunk.text.chop(1);
    chunk.stale = true;
    if (chunk.text.isEmpty())
        m_chunks.erase(m_chunks.begin() + qsizetype(index));
}
