// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/NoteSearch.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// How much of a long line a hit shows: some context before the hit, more after.
constexpr qsizetype ExcerptBefore = 40;
constexpr qsizetype ExcerptLength = 160;

// CR LF and a lone CR become '\n', in one pass in place; the new length.
qsizetype normalizeLineEnds(char16_t *data, qsizetype size)
{
    qsizetype out = 0;
    while (out < size && data[out] != u'\r')
        ++out;
    for (qsizetype in = out; in < size; ++in) {
        const char16_t unit = data[in];
        if (unit != u'\r') {
            data[out++] = unit;
            continue;
        }
        data[out++] = u'\n';
        if (in + 1 < size && data[in + 1] == u'\n')
            ++in;
    }
    return out;
}

void normalizeLineEnds(QString &text)
{
    if (text.contains(QLatin1Char('\r')))
        text.truncate(normalizeLineEnds(reinterpret_cast<char16_t *>(text.data()), text.size()));
}

// Decodes a note into buffer, which keeps its memory from note to note: a
// search of many notes touches no new memory for each of them.
QStringView decodeInto(QString &buffer, const QByteArray &utf8)
{
    // As the edit area decodes a note: a U+FEFF at the start is text (the
    // file's own byte order mark is not part of the note's text).
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const qsizetype space = decoder.requiredSpace(utf8.size());
    if (buffer.size() < space)
        buffer.resize(space);
    QChar *begin = buffer.data();
    const QChar *end = decoder.appendToBuffer(begin, utf8);
    const qsizetype size = normalizeLineEnds(reinterpret_cast<char16_t *>(begin), end - begin);
    return QStringView(begin, size);
}

// Writes text case-folded to out (text.size() units): see caseFolded().
void foldInto(char16_t *out, QStringView text)
{
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = in[i];
        if (unit < 0x80) {
            out[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            // Folding keeps a character beyond U+FFFF there.
            const char32_t character = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, in[i + 1]));
            out[i] = QChar::highSurrogate(character);
            out[i + 1] = QChar::lowSurrogate(character);
            ++i;
        } else {
            out[i] = QChar::toCaseFolded(unit);
        }
    }
}

QString excerpt(QStringView text, qsizetype lineStart, qsizetype hit)
{
    // A hit across line ends shows the line it starts on.
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), hit);
    if (lineEnd < 0)
        lineEnd = text.size();
    if (lineEnd - lineStart <= ExcerptLength)
        return text.sliced(lineStart, lineEnd - lineStart).toString();
    qsizetype from = std::max(lineStart, hit - ExcerptBefore);
    qsizetype to = std::min(lineEnd, from + ExcerptLength);
    // Never half a character beyond U+FFFF.
    if (from > lineStart && text.at(from).isLowSurrogate())
        ++from;
    if (to < lineEnd && text.at(to).isLowSurrogate())
        --to;
    QString shown;
    if (from > lineStart)
        shown += QChar(0x2026);
    shown += text.sliced(from, to - from);
    if (to < lineEnd)
        shown += QChar(0x2026);
    return shown;
}

} // namespace

QString NoteSearch::searchableText(const QByteArray &utf8)
{
    QString buffer;
    return decodeInto(buffer, utf8).toString();
}

QString NoteSearch::searchableWord(const QString &word)
{
    QString result = word;
    normalizeLineEnds(result);
    // A selection's line ends, as a text edit gives them.
    result.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return result;
}

QString NoteSearch::caseFolded(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    foldInto(reinterpret_cast<char16_t *>(folded.data()), text);
    return folded;
}

qsizetype NoteSearch::findInText(QStringView text, const QStringMatcher &matcher, qsizetype from,
                                 Direction direction, bool *wrapped)
{
    if (wrapped)
        *wrapped = false;
    const QString word = matcher.pattern();
    if (word.isEmpty() || word.size() > text.size())
        return -1;
    from = std::clamp<qsizetype>(from, 0, text.size());
    const qsizetype lastStart = text.size() - word.size();
    if (direction == Direction::Forward) {
        qsizetype at = from <= lastStart ? matcher.indexIn(text, from) : -1;
        if (at >= 0)
            return at;
        if (from == 0)
            return -1;
        // Round the end: only the part before from is still to look at
        // (with the rest of a hit that starts there).
        at = matcher.indexIn(text.first(std::min(text.size(), from - 1 + word.size())));
        if (at >= 0 && wrapped)
            *wrapped = true;
        return at;
    }
    const Qt::CaseSensitivity cs = matcher.caseSensitivity();
    qsizetype at = from > 0 ? text.lastIndexOf(word, std::min(from - 1, lastStart), cs) : -1;
    if (at >= 0)
        return at;
    // Round the start: every hit left starts at or after from.
    at = text.lastIndexOf(word, lastStart, cs);
    if (at >= 0 && wrapped)
        *wrapped = true;
    return at;
}

SearchResult NoteSearch::findAll(const QList<QByteArray> &notes, const QString &word, Qt::CaseSensitivity cs,
                                 int limit)
{
    SearchResult result;
    const QString pattern = searchableWord(word);
    if (pattern.isEmpty() || limit <= 0)
        return result;
    // Ignoring case, the folded word is looked for in a folded copy of each
    // note: the same hits, found faster than by folding at every comparison.
    const bool fold = cs == Qt::CaseInsensitive;
    const QStringMatcher matcher(fold ? caseFolded(pattern) : pattern, Qt::CaseSensitive);
    QString buffer;
    QString foldBuffer;
    for (int note = 0; note < notes.size(); ++note) {
        const QStringView text = decodeInto(buffer, notes.at(note));
        QStringView searched = text;
        if (fold) {
            if (foldBuffer.size() < text.size())
                foldBuffer.resize(text.size());
            foldInto(reinterpret_cast<char16_t *>(foldBuffer.data()), text);
            searched = QStringView(foldBuffer).first(text.size());
        }
        int line = 0;
        qsizetype counted = 0;
        qsizetype lineStart = 0;
        for (qsizetype at = matcher.indexIn(searched); at >= 0;
             at = matcher.indexIn(searched, at + pattern.size())) {
            if (result.hits.size() == limit) {
                result.more = true;
                return result;
            }
            // Lines counted from the last hit on, in one pass over the text.
            const QStringView between = text.sliced(counted, at - counted);
            const qsizetype breaks = std::count(between.begin(), between.end(), QChar(u'\n'));
            if (breaks > 0) {
                line += int(breaks);
                lineStart = counted + between.lastIndexOf(QLatin1Char('\n')) + 1;
            }
            counted = at;
            result.hits.append(SearchHit {note, line, at, pattern.size(), excerpt(text, lineStart, at)});
        }
    }
    return result;
}
