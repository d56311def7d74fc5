// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/TextEncoding.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtAlgorithms>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace TextEncoding {

namespace {

constexpr QByteArrayView bom("\xEF\xBB\xBF");

// Qt reaches code page 932 through ICU; "windows-31j" is its IANA name.
constexpr const char *qtCp932Name = "windows-31j";
constexpr const char *iconvCp932Name = "CP932";

bool qtAvailable()
{
    static const bool available = QStringDecoder(qtCp932Name).isValid();
    return available;
}

bool iconvAvailable()
{
    static const bool available = [] {
        iconv_t cd = iconv_open("UTF-8", iconvCp932Name);
        if (cd == iconv_t(-1))
            return false;
        iconv_close(cd);
        return true;
    }();
    return available;
}

std::atomic<detail::Backend> &backend()
{
    static std::atomic<detail::Backend> chosen {qtAvailable() ? detail::Backend::Qt : detail::Backend::Iconv};
    return chosen;
}

// The whole of in through iconv, or nothing at the first byte it cannot convert
// (a byte sequence with no character, or one cut short at the end).
std::optional<QByteArray> iconvAll(const char *to, const char *from, QByteArrayView in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    // A byte of code page 932 becomes at most three bytes of UTF-8 (the half-width
    // katakana), and UTF-8 never grows going the other way.
    QByteArray out(in.size() * 3 + 16, Qt::Uninitialized);
    char *inPtr = const_cast<char *>(in.data());
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const bool complete
        = result != size_t(-1) && inLeft == 0 && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!complete)
        return std::nullopt;
    out.truncate(outPtr - out.data());
    return out;
}

// Code page 932 to text; nothing when a byte sequence has no character there.
std::optional<QString> fromCp932(QByteArrayView bytes)
{
    switch (backend().load()) {
    case detail::Backend::Qt: {
        if (!qtAvailable())
            return std::nullopt;
        // Stateless: a lead byte at the very end is an error, not a character
        // left for a next call.
        QStringDecoder decoder(qtCp932Name, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    case detail::Backend::Iconv:
        if (std::optional<QByteArray> utf8 = iconvAll("UTF-8", iconvCp932Name, bytes))
            return QString::fromUtf8(*utf8);
        return std::nullopt;
    }
    return std::nullopt;
}

// Text to code page 932 as the converter does it, substitutes and all; nothing
// when the converter itself reports a character it cannot hold.
std::optional<QByteArray> rawToCp932(QStringView text)
{
    switch (backend().load()) {
    case detail::Backend::Qt: {
        if (!qtAvailable())
            return std::nullopt;
        QStringEncoder encoder(qtCp932Name, QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }
    case detail::Backend::Iconv:
        return iconvAll(iconvCp932Name, "UTF-8", text.toUtf8());
    }
    return std::nullopt;
}

} // namespace

QString name(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Utf8Bom:
        return QStringLiteral("UTF-8 (BOM)");
    case Encoding::Cp932:
        return QStringLiteral("Shift-JIS (CP932)");
    case Encoding::Unknown:
        break;
    }
    return QStringLiteral("?");
}

bool cp932Available()
{
    return detail::backendAvailable(backend().load());
}

namespace {

// validUtf8Length() one character at a time.
qsizetype validUtf8LengthByCharacter(const unsigned char *data, qsizetype size, bool *cutShort)
{
    if (cutShort)
        *cutShort = false;
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            // Most notes are mostly ASCII: sixteen such bytes at a time, up to
            // the first that is not.
            ++i;
#if defined(__SSE2__)
            while (size - i >= 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
                const int high = _mm_movemask_epi8(block);
                if (high != 0) {
                    i += qCountTrailingZeroBits(quint32(high));
                    break;
                }
                i += 16;
            }
#else
            while (size - i >= 8) {
                quint64 word;
                std::memcpy(&word, data + i, sizeof word);
                if ((word & 0x8080808080808080ULL) != 0)
                    break;
                i += 8;
            }
#endif
            continue;
        }
        // Three bytes (kana, kanji, most of Japanese text) in one go.
        if ((lead & 0xF0) == 0xE0 && size - i >= 3) {
            const unsigned second = data[i + 1];
            const unsigned third = data[i + 2];
            const unsigned code = (lead & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | (third & 0x3Fu);
            if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80 || code < 0x800
                || (code >= 0xD800 && code <= 0xDFFF))
                return i; // not a continuation, overlong, or a surrogate
            i += 3;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong below U+0800
            else if (lead == 0xED)
                high = 0x9F; // surrogates U+D800..U+DFFF
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong below U+10000
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return i; // a continuation byte, C0, C1 or F5..FF
        }
        if (size - i < length) {
            // Whether the bytes there could still begin that character is
            // for the caller to find out with more of them.
            if (cutShort)
                *cutShort = true;
            return i;
        }
        if (data[i + 1] < low || data[i + 1] > high)
            return i;
        for (int k = 2; k < length; ++k) {
            if (data[i + k] < 0x80 || data[i + k] > 0xBF)
                return i;
        }
        i += length;
    }
    return size;
}

#if defined(__x86_64__) || defined(__i386__)
#define QUILLET_UTF8_SSSE3 1

// Whether data[0, blocks * 16) is UTF-8 but for a character that its last
// bytes may begin and leave unfinished, sixteen bytes at a time: each byte
// is judged with the three before it by looking up the two nibbles of the
// byte before and the high nibble of the byte itself, each in a table of
// the faults that nibble can take part in; a fault is where all three
// lookups name it. A continuation byte after a continuation is right only
// as the third or fourth byte of a character, which the bytes two and three
// before tell.
__attribute__((target("ssse3"))) bool vectorUtf8(const unsigned char *data, qsizetype blocks)
{
    enum : char {
        TooShort = 0x01, // a lead byte without its continuation
        TooLong = 0x02, // a continuation after ASCII
        Overlong3 = 0x04, // E0 80..9F
        TooLarge = 0x08, // F4 90..BF, F5..FF 90..BF
        Surrogate = 0x10, // ED A0..BF
        Overlong2 = 0x20, // C0, C1
        TooLarge1000 = 0x40, // F5..FF 80..8F
        Overlong4 = 0x40, // F0 80..8F
        TwoContinuations = char(0x80),
        Carry = TooShort | TooLong | TwoContinuations,
    };
    // Indexed by the high nibble of the byte before.
    const __m128i before1High = _mm_setr_epi8(
        TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoContinuations,
        TwoContinuations, TwoContinuations, TwoContinuations, TooShort | Overlong2, TooShort,
        TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4);
    // Indexed by the low nibble of the byte before.
    const __m128i before1Low = _mm_setr_epi8(
        Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry, Carry | TooLarge,
        Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
        Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
        Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
        Carry | TooLarge | TooLarge1000 | Surrogate, Carry | TooLarge | TooLarge1000,
        Carry | TooLarge | TooLarge1000);
    // Indexed by the high nibble of the byte itself.
    const char continuation8 = TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge1000 | Overlong4;
    const char continuation9 = TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge;
    const char continuationAB = TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge;
    const __m128i byteHigh = _mm_setr_epi8(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                                           TooShort, TooShort, continuation8, continuation9, continuationAB,
                                           continuationAB, TooShort, TooShort, TooShort, TooShort);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i previous = _mm_setzero_si128();
    __m128i faults = _mm_setzero_si128();
    for (qsizetype block = 0; block < blocks; ++block) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + block * 16));
        if (_mm_movemask_epi8(input) == 0 && _mm_movemask_epi8(previous) == 0) {
            previous = input; // ASCII after ASCII: nothing to look up
            continue;
        }
        const __m128i before1 = _mm_alignr_epi8(input, previous, 15);
        const __m128i before2 = _mm_alignr_epi8(input, previous, 14);
        const __m128i before3 = _mm_alignr_epi8(input, previous, 13);
        const __m128i found = _mm_and_si128(
            _mm_and_si128(_mm_shuffle_epi8(before1High, _mm_and_si128(_mm_srli_epi16(before1, 4), nibble)),
                          _mm_shuffle_epi8(before1Low, _mm_and_si128(before1, nibble))),
            _mm_shuffle_epi8(byteHigh, _mm_and_si128(_mm_srli_epi16(input, 4), nibble)));
        // 0x80 where the byte must be the third or fourth of a character:
        // two bytes after E0..FF, three after F0..FF.
        const __m128i thirdOrFourth
            = _mm_and_si128(_mm_or_si128(_mm_subs_epu8(before2, _mm_set1_epi8(char(0xE0 - 0x80))),
                                         _mm_subs_epu8(before3, _mm_set1_epi8(char(0xF0 - 0x80)))),
                            _mm_set1_epi8(char(0x80)));
        faults = _mm_or_si128(faults, _mm_xor_si128(found, thirdOrFourth));
        previous = input;
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(faults, _mm_setzero_si128())) == 0xFFFF;
}

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

qsizetype validUtf8Length(QByteArrayView bytes, bool *cutShort)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype start = 0;
#if defined(QUILLET_UTF8_SSSE3)
    // Whole blocks of sixteen bytes at a time where the processor can; the
    // bytes after them, a character their end cuts, and the place of a
    // fault, one character at a time.
    const qsizetype blocks = size / 16;
    if (blocks > 0 && hasSsse3()) {
        if (!vectorUtf8(data, blocks))
            return validUtf8LengthByCharacter(data, size, cutShort);
        start = blocks * 16;
        // The character the blocks end in is looked at again whole.
        qsizetype lead = start;
        while (lead > start - 4 && lead > 0 && (data[lead - 1] & 0xC0) == 0x80)
            --lead;
        if (lead > start - 4 && lead > 0 && data[lead - 1] >= 0xC0)
            start = lead - 1;
    }
#endif
    return start + validUtf8LengthByCharacter(data + start, size - start, cutShort);
}

qsizetype invalidUtf8Offset(QByteArrayView bytes)
{
    const qsizetype valid = validUtf8Length(bytes);
    return valid == bytes.size() ? -1 : valid;
}

namespace {

// The text of data[start, size) as UTF-16 in that byte order, when it is
// text: no NUL character, no lone surrogate, no control character other than
// tab and line breaks, no byte order mark read the wrong way round.
std::optional<QString> utf16Units(const unsigned char *data, qsizetype start, qsizetype size, bool bigEndian)
{
    QString text(qsizetype((size - start) / 2), Qt::Uninitialized);
    QChar *out = text.data();
    bool highSurrogate = false;
    for (qsizetype i = start; i < size; i += 2) {
        const char16_t unit
            = bigEndian ? char16_t(data[i] << 8 | data[i + 1]) : char16_t(data[i + 1] << 8 | data[i]);
        if (QChar::isLowSurrogate(unit) != highSurrogate)
            return std::nullopt;
        highSurrogate = QChar::isHighSurrogate(unit);
        if ((unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') || (unit >= 0x7F && unit < 0xA0)
            || unit == 0xFFFE)
            return std::nullopt;
        *out++ = QChar(unit);
    }
    if (highSurrogate)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> utf16Text(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    if (size < 2 || size % 2 != 0)
        return std::nullopt;
    if ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))
        return utf16Units(data, 2, size, data[0] == 0xFE);
    if (!std::memchr(data, 0, size_t(size)))
        return std::nullopt;
    // Characters below U+0100 (line breaks, blanks, ASCII) have a NUL high
    // byte, a few others (U+3000, U+4E00) a NUL low byte. Text in UTF-8 or
    // code page 932 holds no NUL at all, but one stray NUL is no pattern.
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < size; i += 2) {
        even += data[i] == 0;
        odd += data[i + 1] == 0;
    }
    const bool bigEndian = even > odd;
    const qsizetype high = qMax(even, odd);
    if (high < 2 || high * 32 < size / 2)
        return std::nullopt;
    return utf16Units(data, 0, size, bigEndian);
}

Encoding detect(QByteArrayView bytes)
{
    return decode(bytes).encoding;
}

Decoded decode(QByteArrayView bytes)
{
    Decoded result;
    const qsizetype invalid = invalidUtf8Offset(bytes);
    // UTF-16 of ASCII text is valid UTF-8 too: it is looked for first.
    if (std::optional<QString> text = utf16Text(bytes)) {
        result.encoding = Encoding::Unknown;
        result.text = std::move(*text);
        result.invalidOffset = invalid;
        result.utf16 = true;
        return result;
    }
    if (invalid < 0) {
        if (bytes.startsWith(bom)) {
            result.encoding = Encoding::Utf8Bom;
            // Only the first mark belongs to the file.
            bytes = bytes.sliced(bom.size());
        }
        // Not QString::fromUtf8(): that drops a mark at the start, which here
        // is text (a second mark after the file's own one).
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        result.text = utf8.decode(bytes);
        return result;
    }
    if (cp932Available()) {
        if (std::optional<QString> text = fromCp932(bytes)) {
            std::optional<QByteArray> back = rawToCp932(*text);
            if (back && QByteArrayView(*back) == bytes) {
                result.encoding = Encoding::Cp932;
                result.text = std::move(*text);
                return result;
            }
        }
    }
    result.encoding = Encoding::Unknown;
    result.text = QString::fromUtf8(bytes);
    result.invalidOffset = invalid;
    return result;
}

bool toCp932(QStringView text, QByteArray *out)
{
    if (!cp932Available())
        return false;
    std::optional<QByteArray> bytes = rawToCp932(text);
    if (!bytes)
        return false;
    // A converter may map a character it has no code for to a near one (a yen
    // sign to a backslash): only a text that comes back unchanged fits.
    std::optional<QString> back = fromCp932(*bytes);
    if (!back || *back != text)
        return false;
    *out = std::move(*bytes);
    return true;
}

Encoded encode(QStringView text, Encoding encoding)
{
    Q_ASSERT(encoding != Encoding::Unknown);
    Encoded result;
    switch (encoding) {
    case Encoding::Cp932:
        if (toCp932(text, &result.bytes)) {
            result.encoding = Encoding::Cp932;
            return result;
        }
        result.switchedToUtf8 = true;
        break;
    case Encoding::Utf8Bom:
        result.encoding = Encoding::Utf8Bom;
        result.bytes = bom.toByteArray() + text.toUtf8();
        return result;
    case Encoding::Utf8:
    case Encoding::Unknown:
        break;
    }
    result.encoding = Encoding::Utf8;
    result.bytes = text.toUtf8();
    return result;
}

Encoded encodeUtf8(QByteArrayView utf8, Encoding encoding)
{
    Q_ASSERT(encoding != Encoding::Unknown);
    if (encoding == Encoding::Utf8 || encoding == Encoding::Unknown)
        return Encoded {utf8.toByteArray(), Encoding::Utf8, false};
    if (invalidUtf8Offset(utf8) >= 0)
        return Encoded {utf8.toByteArray(), Encoding::Utf8, true};
    if (encoding == Encoding::Utf8Bom) {
        // One copy: a note's text can be many megabytes.
        QByteArray bytes(bom.size() + utf8.size(), Qt::Uninitialized);
        std::memcpy(bytes.data(), bom.data(), size_t(bom.size()));
        if (!utf8.isEmpty())
            std::memcpy(bytes.data() + bom.size(), utf8.data(), size_t(utf8.size()));
        return Encoded {std::move(bytes), Encoding::Utf8Bom, false};
    }
    return encode(QString::fromUtf8(utf8), encoding);
}

QList<QByteArray> noteFileNames(QByteArrayView name)
{
    QList<QByteArray> names {name.toByteArray()};
    QByteArray bytes;
    if (invalidUtf8Offset(name) < 0 && toCp932(QString::fromUtf8(name), &bytes) && bytes != name)
        names.append(bytes);
    return names;
}

namespace {

// " N バイト目 (0xXX) から": where reading stopped, for the messages.
QString whereUnreadable(QByteArrayView bytes)
{
    const qsizetype offset = invalidUtf8Offset(bytes);
    if (offset < 0)
        return QString();
    return QCoreApplication::translate("TextEncoding", "%1 バイト目 (0x%2) から")
        .arg(offset + 1)
        .arg(QString::number(uchar(bytes.at(offset)), 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

} // namespace

QString unreadableMessage(const QString &path, QByteArrayView bytes)
{
    if (utf16Text(bytes)) {
        return QCoreApplication::translate(
                   "TextEncoding",
                   "ファイル %1 は UTF-16 で書かれているようです。UTF-16 では保存できないため、"
                   "読み取り専用で表示します。このノートは保存しません")
            .arg(path);
    }
    return QCoreApplication::translate("TextEncoding",
                                       "ファイル %1 は%2 UTF-8 でも Shift-JIS (CP932) でも読めないため、"
                                       "読み取り専用で表示します。このノートは保存しません")
        .arg(path, whereUnreadable(bytes));
}

QString unreadableListMessage(const QString &path, QByteArrayView bytes)
{
    if (utf16Text(bytes)) {
        return QCoreApplication::translate(
                   "TextEncoding",
                   "タブの一覧 %1 は UTF-16 で書かれているようで、UTF-8 でも Shift-JIS (CP932) "
                   "でも読めません")
            .arg(path);
    }
    return QCoreApplication::translate("TextEncoding",
                                       "タブの一覧 %1 は%2 UTF-8 でも Shift-JIS (CP932) でも読めません")
        .arg(path, whereUnreadable(bytes));
}

QString switchedMessage(const QString &noteName)
{
    return QCoreApplication::translate("TextEncoding",
                                       "ノート「%1」に Shift-JIS (CP932) で書けない文字があるため、"
                                       "このノートはこれから UTF-8 で保存します")
        .arg(noteName);
}

QString listSwitchedMessage(const QString &path)
{
    return QCoreApplication::translate("TextEncoding",
                                       "タブの一覧 %1 に Shift-JIS (CP932) で書けない名前があるため、"
                                       "一覧はこれから UTF-8 で保存します")
        .arg(path);
}

namespace detail {

void setBackend(Backend chosen)
{
    backend().store(chosen);
}

bool backendAvailable(Backend which)
{
    return which == Backend::Qt ? qtAvailable() : iconvAvailable();
}

} // namespace detail

} // namespace TextEncoding
