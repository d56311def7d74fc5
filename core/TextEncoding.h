// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The encodings of the files of a notebook. New files are UTF-8; a notebook
// brought from Windows holds its code page, Shift-JIS as Windows extends it
// (code page 932, "Windows-31J"). Each file keeps the encoding it was found in,
// and no byte is ever replaced:
//
// - detect() picks UTF-8 when the bytes are valid UTF-8 (strictly: no overlong
//   forms, no surrogates, nothing above U+10FFFF), with Utf8Bom when they start
//   with the byte order mark. Otherwise Cp932 when the bytes decode as code page
//   932 without an error AND encoding that text gives back exactly the same
//   bytes (code page 932 has characters with two codes, such as the NEC and IBM
//   extensions; a file using the code Windows would not write back is not
//   taken). Otherwise Unknown: such a file can be shown, never written.
//   A file that looks like UTF-16 is Unknown too, even where its bytes are
//   valid UTF-8 (UTF-16 of ASCII text is ASCII with a NUL in every other
//   byte): with the byte order mark FF FE or FE FF, or without one when NUL
//   bytes sit at one side of the pairs (the high byte of every character below
//   U+0100, line breaks included) often enough; either way the pairs must be
//   text in UTF-16 (no NUL character, no lone surrogate, no control
//   character). Such a file is shown as that text.
// - For every buffer detect() calls Utf8, Utf8Bom or Cp932,
//   encode(decode(bytes).text, detected).bytes == bytes.
// - encode() never puts a substitute (such as '?') in place of a character:
//   when code page 932 cannot hold the text, the result is UTF-8 and says so.
//
// Qt Core only; the functions are thread-safe.
namespace TextEncoding {

enum class Encoding {
    Utf8, // UTF-8 without a byte order mark
    Utf8Bom, // UTF-8 starting with the byte order mark EF BB BF
    Cp932, // Windows code page 932
    Unknown, // none of these: read-only
};

// "UTF-8", "UTF-8 (BOM)", "Shift-JIS (CP932)", "?": for messages.
QString name(Encoding encoding);

// Whether code page 932 can be converted here (through Qt's converter, else
// through iconv). Where it cannot, detect() never answers Cp932.
bool cp932Available();

// The offset of the first byte that is not part of valid UTF-8, or -1.
qsizetype invalidUtf8Offset(QByteArrayView bytes);
// How many bytes from the start of bytes are valid UTF-8, in whole
// characters: bytes.size() when all of them are. Where it stops short,
// *cutShort (when given) tells whether bytes end in the middle of a character
// there, which more bytes could complete, rather than at a byte that is not
// UTF-8: a file read in pieces is checked so.
qsizetype validUtf8Length(QByteArrayView bytes, bool *cutShort = nullptr);

Encoding detect(QByteArrayView bytes);

struct Decoded
{
    Encoding encoding = Encoding::Utf8;
    // The text, without the byte order mark. For Unknown: the bytes read as
    // UTF-8 with U+FFFD for every byte that is not, to be shown, never saved.
    QString text;
    // Unknown: the offset of the first byte that is not UTF-8; otherwise -1.
    qsizetype invalidOffset = -1;
    // Unknown because the bytes look like UTF-16: text is their text in UTF-16.
    bool utf16 = false;
};

Decoded decode(QByteArrayView bytes);

// The text of bytes when they look like UTF-16 (see above), with or without
// the byte order mark (which is not part of the text); nothing otherwise.
std::optional<QString> utf16Text(QByteArrayView bytes);

// The bytes of text in code page 932, or false (out unchanged) when a character
// has no code there (emoji, most scripts other than Japanese and English) or
// text holds a lone surrogate.
bool toCp932(QStringView text, QByteArray *out);
inline bool fitsCp932(QStringView text)
{
    QByteArray unused;
    return toCp932(text, &unused);
}

struct Encoded
{
    QByteArray bytes;
    // The encoding of bytes: the one asked for, or Utf8 when Cp932 was asked for
    // and the text does not fit.
    Encoding encoding = Encoding::Utf8;
    // True when the text did not fit in Cp932 and bytes are UTF-8 instead. The
    // file is UTF-8 from then on: keep encoding for its next writes.
    bool switchedToUtf8 = false;
};

// The bytes of text in a file of the given encoding: Utf8Bom puts the byte order
// mark first. Unknown files are never written: asking for Unknown is a program
// error and gives UTF-8 (Q_ASSERT in debug builds).
Encoded encode(QStringView text, Encoding encoding);

// The same for a text held as UTF-8 bytes, as the notebook keeps its texts.
// Utf8 gives utf8 back unchanged. A utf8 that is not valid UTF-8 cannot be
// converted and is given back unchanged as Utf8 (switchedToUtf8 when another
// encoding was asked for).
Encoded encodeUtf8(QByteArrayView utf8, Encoding encoding);

// The file names (without folder and extension) under which the note of the
// tab named name (UTF-8, as the notebook keeps its names) may lie, the one to
// try first first: the name itself, then its code page 932 bytes when it fits
// there and they differ (an ASCII name has one candidate). Windows names the
// notes of a code page 932 list so, and they keep that name when the list is
// written as UTF-8 later. A note created for such a tab gets the first.
QList<QByteArray> noteFileNames(QByteArrayView name);

// Messages, in the words of the program's other messages.
// A file that is neither UTF-8 nor code page 932, shown read-only (the
// message says UTF-16 when the bytes look like it).
QString unreadableMessage(const QString &path, QByteArrayView bytes);
// A list file that is neither: its names cannot all be shown or written back.
QString unreadableListMessage(const QString &path, QByteArrayView bytes);
// A note of code page 932 is written as UTF-8 from now on.
QString switchedMessage(const QString &noteName);
// The same for the list file, for a name that does not fit.
QString listSwitchedMessage(const QString &path);

namespace detail {
// Which converter serves code page 932; the tests run both.
enum class Backend {
    Qt,
    Iconv,
};
void setBackend(Backend backend);
bool backendAvailable(Backend backend);
} // namespace detail

} // namespace TextEncoding
