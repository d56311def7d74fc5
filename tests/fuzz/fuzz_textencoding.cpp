// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

// Note files may hold any bytes. Whatever encoding detect() names is the one
// the file is written back in: decoding and encoding again must give back the
// very bytes (no byte is ever replaced), and the UTF-8 form the notebook holds
// must encode to them too. An Unknown file is never written, only shown.
#include "core/TextEncoding.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

using TextEncoding::Encoding;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // UTF-8 is what comes back unchanged through Qt's decoder, which puts
    // U+FFFD in place of every byte that is not.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const bool roundTrips = QString(utf8.decode(bytes)).toUtf8() == bytes;
    if (roundTrips != (TextEncoding::invalidUtf8Offset(bytes) < 0))
        std::abort();
    const Encoding detected = TextEncoding::detect(bytes);
    const TextEncoding::Decoded decoded = TextEncoding::decode(bytes);
    if (decoded.encoding != detected)
        std::abort();
    if (detected == Encoding::Unknown) {
        // Shown with a mark for what is not UTF-8, and the offset names a byte.
        if (decoded.invalidOffset < 0 || decoded.invalidOffset >= bytes.size())
            std::abort();
        return 0;
    }
    if (decoded.invalidOffset != -1)
        std::abort();
    const TextEncoding::Encoded again = TextEncoding::encode(decoded.text, detected);
    if (again.bytes != bytes || again.encoding != detected || again.switchedToUtf8)
        std::abort();
    const TextEncoding::Encoded fromUtf8 = TextEncoding::encodeUtf8(decoded.text.toUtf8(), detected);
    if (fromUtf8.bytes != bytes || fromUtf8.encoding != detected)
        std::abort();
    // Whatever a text holds, asking for code page 932 never substitutes: the
    // result is code page 932 that reads back as the text, or UTF-8 that says so.
    const TextEncoding::Encoded cp932 = TextEncoding::encode(decoded.text, Encoding::Cp932);
    if (cp932.switchedToUtf8 != (cp932.encoding == Encoding::Utf8))
        std::abort();
    const Encoding back = TextEncoding::detect(cp932.bytes);
    if (back != Encoding::Unknown && TextEncoding::decode(cp932.bytes).text != decoded.text)
        std::abort();
    return 0;
}
