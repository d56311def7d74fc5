// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/TextEncoding.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringEncoder>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>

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

qsizetype invalidUtf8Offset(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            // Most notes are mostly ASCII: eight such bytes at a time.
            ++i;
            while (size - i >= 8) {
                quint64 word;
                std::memcpy(&word, data + i, sizeof word);
                if ((word & 0x8080808080808080ULL) != 0)
                    break;
                i += 8;
            }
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
        if (size - i < length)
            return i;
        if (data[i + 1] < low || data[i + 1] > high)
            return i;
        for (int k = 2; k < length; ++k) {
            if (data[i + k] < 0x80 || data[i + k] > 0xBF)
                return i;
        }
        i += length;
    }
    return -1;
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
    if (encoding == Encoding::Utf8Bom)
        return Encoded {bom.toByteArray() + utf8.toByteArray(), Encoding::Utf8Bom, false};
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
