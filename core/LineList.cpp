// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/LineList.h"

#include "core/Failure.h"
#include "core/FileBatch.h"
#include "core/TextEncoding.h"

#include <QCoreApplication>
#include <QFile>
#include <QtAlgorithms>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Calls onLine(begin, length) for each line of data[0, end) by the reading
// rule: a line ends at CR, at LF, or at CR LF; a last line without a break is
// still a line.
template<typename OnLine>
void forEachLine(const char *data, qsizetype end, OnLine &&onLine)
{
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            onLine(data + start, i - start);
            ++i;
            if (c == '\r' && i < end && data[i] == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end)
        onLine(data + start, end - start);
}

// Looks at a text as it is read, in pieces, once: whether it is already in the
// saved form (no NUL, every CR directly followed by an LF, every LF directly
// preceded by a CR, and a CR LF at the end), and, when asked, how many lines
// it has by the reading rule (a line ends at CR, at LF or at CR LF; a last
// line without a break is still one; the text ends at its first NUL) and the
// sum of the squares of their lengths (the edit area lays a line out in a
// time that grows with the square of its length). Notes can be many megabytes
// and this runs on every load, so it looks at 64 bytes per step: one bit per
// byte for CR, LF and NUL, carried across steps and pieces.
class TextScanner
{
public:
    explicit TextScanner(bool countLines = false) : m_countLines(countLines) { }

    void feed(const char *data, qsizetype size)
    {
        if (m_ended || size == 0 || (!m_savedForm && !m_countLines))
            return;
        const qint64 start = m_fed;
        m_fed += size;
        qsizetype i = 0;
#if defined(__SSE2__)
        const __m128i returns = _mm_set1_epi8('\r');
        const __m128i lineFeeds = _mm_set1_epi8('\n');
        const __m128i nuls = _mm_setzero_si128();
        // One bit per byte of v that equals each byte of c.
        auto bits = [](__m128i v, __m128i c) {
            return quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))));
        };
        // The state lives in locals through the loop, so that it stays in
        // registers.
        quint64 carry = m_carry;
        bool savedForm = m_savedForm;
        qint64 ends = m_ends;
        qint64 lineStart = m_lineStart;
        qint64 weight = m_weight;
        for (; i + 64 <= size; i += 64) {
            const auto *p = reinterpret_cast<const __m128i *>(data + i);
            const __m128i a = _mm_loadu_si128(p);
            const __m128i b = _mm_loadu_si128(p + 1);
            const __m128i c = _mm_loadu_si128(p + 2);
            const __m128i d = _mm_loadu_si128(p + 3);
            const __m128i nul = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, nuls), _mm_cmpeq_epi8(b, nuls)),
                                             _mm_or_si128(_mm_cmpeq_epi8(c, nuls), _mm_cmpeq_epi8(d, nuls)));
            if (_mm_movemask_epi8(nul) != 0)
                break; // the step with the end of the text goes byte by byte
            const quint64 cr
                = bits(a, returns) | bits(b, returns) << 16 | bits(c, returns) << 32 | bits(d, returns) << 48;
            const quint64 lf = bits(a, lineFeeds) | bits(b, lineFeeds) << 16 | bits(c, lineFeeds) << 32
                | bits(d, lineFeeds) << 48;
            savedForm = savedForm && lf == ((cr << 1) | carry);
            if (!savedForm && !m_countLines)
                break;
            if (m_countLines) {
                // An LF right after a CR ends the line that CR ended.
                for (quint64 endBits = cr | (lf & ~((cr << 1) | carry)); endBits != 0;
                     endBits &= endBits - 1) {
                    const qint64 position = start + i + qCountTrailingZeroBits(endBits);
                    const qint64 length = position - lineStart;
                    weight += length * length;
                    lineStart = position + 1;
                    ++ends;
                }
            }
            carry = cr >> 63;
            m_last = data[i + 63];
        }
        m_carry = carry;
        m_savedForm = savedForm;
        m_ends = ends;
        m_lineStart = lineStart;
        m_weight = weight;
        if (!savedForm && !m_countLines)
            return;
#endif
        for (; i < size; ++i) {
            const char c = data[i];
            if (c == '\0') {
                m_savedForm = false;
                m_ended = true;
                m_fed = start + i;
                return;
            }
            if (m_savedForm && (c == '\n') != (m_carry != 0)) {
                m_savedForm = false;
                if (!m_countLines)
                    return;
            }
            if (m_countLines && (c == '\r' || (c == '\n' && m_carry == 0)))
                lineEndsAt(start + i);
            m_carry = c == '\r';
            m_last = c;
        }
    }

    // Whether everything fed so far is in the saved form but for a missing
    // CR LF at the end (a text ending in a CR is not).
    bool savedFormButLastEnd() const
    {
        return m_savedForm && m_last != '\r';
    }
    // Whether everything fed so far is in the saved form.
    // (Every LF has its CR before it, so a last LF means the text ends with CR LF.)
    bool savedForm() const
    {
        return m_savedForm && (m_last == 0 || m_last == '\n');
    }
    qint64 lines() const
    {
        return m_ends + (m_last != 0 && m_last != '\r' && m_last != '\n' ? 1 : 0);
    }

    // The sum of the squared lengths of the lines counted so far, the last one
    // included as far as it has come.
    qint64 layoutWeight() const
    {
        const qint64 open = m_fed - m_lineStart;
        return m_weight + open * open;
    }

private:
    void lineEndsAt(qint64 position)
    {
        ++m_ends;
        const qint64 length = position - m_lineStart;
        m_weight += length * length;
        m_lineStart = position + 1;
    }

    const bool m_countLines;
    bool m_savedForm = true;
    bool m_ended = false; // a NUL was seen: nothing after it counts
    quint64 m_carry = 0; // 1 when the last byte looked at is a CR
    char m_last = 0; // the last byte looked at; 0 before any
    qint64 m_ends = 0;
    qint64 m_fed = 0; // bytes looked at (up to a NUL)
    qint64 m_lineStart = 0; // where the line being counted begins
    qint64 m_weight = 0;
};

bool isSavedForm(const char *data, qsizetype size)
{
    TextScanner scanner;
    scanner.feed(data, size);
    return scanner.savedForm();
}

} // namespace

LineList LineList::fromText(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype end = text.indexOf('\0');
    if (end < 0)
        end = text.size();
    forEachLine(text.constData(), end,
                [&](const char *line, qsizetype size) { lines.append(QByteArray(line, size)); });
    return LineList(std::move(lines));
}

namespace {

// Each small page of a fresh buffer costs the system a fault when it is first
// written (and far more in a virtual machine): thousands for a large note,
// more than the copy itself. Where the system offers large pages, a large
// buffer asks for them.
void preferLargePages(char *data, qsizetype size)
{
#if defined(MADV_HUGEPAGE)
    constexpr qsizetype Large = 4 * 1024 * 1024;
    if (size < Large)
        return;
    static const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr begin = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// The lines of data[0, end) by the reading rule, each followed by CR LF.
QByteArray joinedLines(const char *data, qsizetype end)
{
    QByteArray out;
    out.reserve(end + end / 16 + 2);
    preferLargePages(out.data(), out.capacity());
    forEachLine(data, end, [&](const char *line, qsizetype size) {
        out.append(line, size);
        out.append("\r\n", 2);
    });
    return out;
}

// Where the text ends by the reading rule: at its first NUL, if any.
qsizetype textEnd(const QByteArray &bytes)
{
    const char *nul = static_cast<const char *>(std::memchr(bytes.constData(), '\0', size_t(bytes.size())));
    return nul ? nul - bytes.constData() : bytes.size();
}

} // namespace

QByteArray LineList::normalized(const QByteArray &text)
{
    // One pass, without building the list of lines: notes can be large.
    // Already in the saved form (the usual case): share the bytes.
    if (isSavedForm(text.constData(), text.size()))
        return text;
    return joinedLines(text.constData(), textEnd(text));
}

namespace {

// text as saved: its own bytes, then tail (nothing, or the CR LF the last
// line lacks). False when saving changes more than that.
bool savedAs(const QByteArray &text, QByteArrayView *tail)
{
    TextScanner scanner;
    scanner.feed(text.constData(), text.size());
    if (!scanner.savedFormButLastEnd())
        return false;
    *tail = text.isEmpty() || text.endsWith('\n') ? QByteArrayView() : QByteArrayView("\r\n", 2);
    return true;
}

} // namespace

bool LineList::sameWhenSaved(const QByteArray &a, const QByteArray &b)
{
    if (a == b)
        return true;
    QByteArrayView aTail;
    QByteArrayView bTail;
    if (!savedAs(a, &aTail) || !savedAs(b, &bTail))
        return normalized(a) == normalized(b);
    if (a.size() + aTail.size() != b.size() + bTail.size())
        return false;
    // Of the same length: the shorter text is the other's beginning, and its
    // tail the rest of the other.
    const bool aShorter = a.size() <= b.size();
    const QByteArray &shorter = aShorter ? a : b;
    const QByteArray &longer = aShorter ? b : a;
    const QByteArrayView shorterTail = aShorter ? aTail : bTail;
    const QByteArrayView longerTail = aShorter ? bTail : aTail;
    const QByteArrayView longerRest = QByteArrayView(longer).sliced(shorter.size());
    return QByteArrayView(longer).first(shorter.size()) == QByteArrayView(shorter)
        && shorterTail.first(longerRest.size()) == longerRest
        && shorterTail.sliced(longerRest.size()) == longerTail;
}

namespace {

// A file opened for reading, when it is a regular file (a link is followed);
// closed with the object. A folder, a FIFO or a device in its place counts
// as no file, so that nothing blocks on it or reads it as text.
class RegularFile
{
public:
    explicit RegularFile(const QByteArray &nativePath)
        : m_fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        struct stat status
        { };
        if (m_fd >= 0 && ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode))
            m_size = qsizetype(status.st_size);
    }
    ~RegularFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_size >= 0; }
    // The size when it was opened.
    qsizetype size() const { return m_size; }
    // Reads up to size bytes; -1 on an error.
    ssize_t read(char *into, qsizetype size) const
    {
        for (;;) {
            const ssize_t got = ::read(m_fd, into, size_t(size));
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

private:
    int m_fd;
    qsizetype m_size = -1;
};

// Checks a file's bytes for UTF-8 piece by piece as they come in, while each
// piece is still in the processor's cache: a character cut by the edge of a
// piece is looked at again with the next one.
class Utf8Check
{
public:
    // Looks at bytes[0, end), of which the start was looked at before.
    void feed(const QByteArray &bytes, qsizetype end)
    {
        if (!m_valid)
            return;
        bool cutShort = false;
        m_checked += TextEncoding::validUtf8Length(
            QByteArrayView(bytes.constData() + m_checked, end - m_checked), &cutShort);
        m_valid = m_checked == end || cutShort;
    }
    // Whether all of bytes[0, end) is UTF-8, once the last piece is in.
    bool valid(qsizetype end) const { return m_valid && m_checked == end; }

private:
    qsizetype m_checked = 0;
    bool m_valid = true;
};

// The whole content of a regular file, fed to scanner and utf8 (when given)
// piece by piece as it comes in, while the piece is still in the processor's
// cache. Throws TextTooLarge as soon as the file is known to pass limits
// (which the scanner then counts lines for).
QByteArray readWhole(const QByteArray &nativePath, TextScanner *scanner, const TextLimits &limits = {},
                     Utf8Check *utf8 = nullptr)
{
    const RegularFile file(nativePath);
    if (!file.isOpen())
        throw Failure(FileMessages::cannotOpen(QFile::decodeName(nativePath)));
    const QString path = QFile::decodeName(nativePath);
    if (limits.bytes > 0 && file.size() > limits.bytes)
        throw TextTooLarge(path, TextTooLarge::Limit::Bytes, limits.bytes);

    // One buffer of the file's size, its bytes left as they are until read
    // into: a buffer that grew while reading would copy a large note again
    // and again.
    QByteArray bytes(file.size(), Qt::Uninitialized);
    preferLargePages(bytes.data(), bytes.size());
    qsizetype done = 0;
    for (;;) {
        // Past the size the file had when opened it may have grown: the rest
        // is looked for in a small buffer, so that the usual end costs nothing.
        char more[4096];
        const bool beyond = done == bytes.size();
        char *into = beyond ? more : bytes.data() + done;
        const ssize_t got = file.read(
            into, beyond ? qsizetype(sizeof more) : qMin(bytes.size() - done, LineList::ReadPiece));
        if (got < 0)
            throw Failure(FileMessages::cannotOpen(QFile::decodeName(nativePath)));
        if (got == 0)
            break; // the end, or shorter than when opened
        if (beyond)
            bytes.append(more, qsizetype(got));
        done += got;
        // A file that grows while it is read is held to the limits too.
        if (limits.bytes > 0 && done > limits.bytes)
            throw TextTooLarge(path, TextTooLarge::Limit::Bytes, limits.bytes);
        if (utf8)
            utf8->feed(bytes, done);
        if (!scanner)
            continue;
        scanner->feed(bytes.constData() + done - got, qsizetype(got));
        if (limits.lines > 0 && scanner->lines() > limits.lines)
            throw TextTooLarge(path, TextTooLarge::Limit::Lines, limits.lines);
        if (limits.longLines > 0 && scanner->layoutWeight() > limits.longLines)
            throw TextTooLarge(path, TextTooLarge::Limit::LongLines, limits.longLines);
    }
    bytes.truncate(done);
    // A note kept for weeks should not hold room to grow.
    if (bytes.capacity() > bytes.size())
        bytes.squeeze();
    return bytes;
}

} // namespace

TextTooLarge::TextTooLarge(const QString &path, Limit limit, qint64 value)
    : Failure(limit == Limit::Bytes
                  ? QCoreApplication::translate("LineList", "ファイル %1 は %2 バイトを超えています")
                        .arg(path)
                        .arg(value)
                  : limit == Limit::Lines
                  ? QCoreApplication::translate("LineList", "ファイル %1 は %2 行を超えています")
                        .arg(path)
                        .arg(value)
                  : QCoreApplication::translate("LineList", "ファイル %1 は行が長すぎます").arg(path))
    , m_path(path)
    , m_limit(limit)
    , m_value(value)
{ }

QByteArray LineList::readText(const QString &path, bool *complete, const TextLimits &limits)
{
    return readNativeText(QFile::encodeName(path), complete, limits);
}

QByteArray LineList::readNativeText(const QByteArray &nativePath, bool *complete, const TextLimits &limits,
                                    bool *utf8)
{
    TextScanner scanner(limits.lines > 0 || limits.longLines > 0);
    Utf8Check check;
    const QByteArray bytes = readWhole(nativePath, &scanner, limits, utf8 ? &check : nullptr);
    const qsizetype end = scanner.savedForm() ? bytes.size() : textEnd(bytes);
    *complete = end == bytes.size();
    // Line breaks are ASCII, never part of a longer character: the text in
    // the saved form is UTF-8 exactly when the file is. A text cut short at
    // a NUL is left to the caller to check.
    if (utf8)
        *utf8 = *complete && check.valid(bytes.size());
    if (scanner.savedForm())
        return bytes;
    return joinedLines(bytes.constData(), end);
}

QByteArray LineList::text() const
{
    qsizetype size = 0;
    for (const QByteArray &line : m_lines)
        size += line.size() + 2;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray &line : m_lines) {
        out.append(line);
        out.append("\r\n", 2);
    }
    return out;
}

QByteArray LineList::readFile(const QString &path)
{
    return readNativeFile(QFile::encodeName(path));
}

QByteArray LineList::readNativeFile(const QByteArray &nativePath, const TextLimits &limits)
{
    return readWhole(nativePath, nullptr, limits);
}

bool LineList::loadFromFile(const QString &path)
{
    const QByteArray bytes = readFile(path);
    *this = fromText(bytes);
    return !bytes.contains('\0');
}

void LineList::saveToFile(const QString &path) const
{
    writeFile(path, text());
}

void LineList::writeFile(const QString &path, const QByteArray &bytes)
{
    FileBatch batch;
    batch.add(path, bytes);
    const QMap<int, QString> failures = batch.commit();
    if (!failures.isEmpty())
        throw Failure(failures.first());
}

bool LineList::fileHolds(const QString &path, const QByteArray &bytes)
{
    return nativeFileHolds(QFile::encodeName(path), bytes);
}

bool LineList::nativeFileHolds(const QByteArray &nativePath, const QByteArray &bytes)
{
    const RegularFile file(nativePath);
    if (!file.isOpen() || file.size() != bytes.size())
        return false;
    // Compared piece by piece: the file is usually in the page cache, and the
    // first difference ends it.
    char piece[64 * 1024];
    qsizetype done = 0;
    for (;;) {
        const ssize_t got = file.read(piece, sizeof piece);
        if (got < 0 || got > bytes.size() - done)
            return false;
        if (got == 0)
            return done == bytes.size();
        if (std::memcmp(piece, bytes.constData() + done, size_t(got)) != 0)
            return false;
        done += got;
    }
}
