// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/TextEncoding.h"

#include <QTest>

using TextEncoding::Encoding;
using Backend = TextEncoding::detail::Backend;
using Names = QList<QByteArray>;

Q_DECLARE_METATYPE(TextEncoding::Encoding)
Q_DECLARE_METATYPE(TextEncoding::detail::Backend)

namespace {

// Every case runs through both converters of code page 932: Qt's and iconv.
const QList<std::pair<const char *, Backend>> backends {{"qt", Backend::Qt}, {"iconv", Backend::Iconv}};

QByteArray bytes(const char *data, qsizetype size)
{
    return QByteArray(data, size);
}

QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        out.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return out;
}
QByteArray le(const QString &text)
{
    return utf16(text, false);
}
QByteArray be(const QString &text)
{
    return utf16(text, true);
}

} // namespace

class TestTextEncoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void detectDecodeEncode_data();
    void detectDecodeEncode();
    void fitsCp932_data();
    void fitsCp932();
    void noteFileNames_data();
    void noteFileNames();
    void encodeUtf8NotUtf8();
    void unreadableMessage();
    void utf16_data();
    void utf16();
    void utf8AcrossBlocks_data();
    void utf8AcrossBlocks();
};

void TestTextEncoding::init()
{
    if (QTest::currentDataTag() == nullptr)
        return;
    const QByteArray tag = QTest::currentDataTag();
    for (const auto &[name, backend] : backends) {
        if (tag.startsWith(QByteArray(name) + '/')) {
            if (!TextEncoding::detail::backendAvailable(backend))
                QSKIP("this converter of code page 932 is not available here");
            TextEncoding::detail::setBackend(backend);
        }
    }
}

void TestTextEncoding::cleanup()
{
    TextEncoding::detail::setBackend(TextEncoding::detail::backendAvailable(Backend::Qt) ? Backend::Qt
                                                                                         : Backend::Iconv);
}

void TestTextEncoding::detectDecodeEncode_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("invalidOffset");

    struct Case
    {
        const char *tag;
        QByteArray file;
        Encoding encoding;
        QString text; // for Unknown: what is shown before the first mark U+FFFD
        int invalidOffset;
    };
    const QList<Case> cases {
        {"empty", "", Encoding::Utf8, "", -1},
        {"ASCII with CR LF", "memo\r\n", Encoding::Utf8, "memo\r\n", -1},
        {"NUL and control bytes", bytes("a\0\x01\x7F", 4), Encoding::Utf8,
         QString::fromUtf8("a\0\x01\x7F", 4), -1},
        {"UTF-8 Japanese", "日本語\r\n", Encoding::Utf8, "日本語\r\n", -1},
        // Long ASCII runs are scanned sixteen bytes at a time, up to the
        // first byte that is not ASCII.
        {"UTF-8 after an ASCII run", "0123456789abcdefg日本", Encoding::Utf8, "0123456789abcdefg日本", -1},
        {"Latin-1 after an ASCII run", "0123456789abcdefg\xE9", Encoding::Unknown, "0123456789abcdefg", 17},
        {"UTF-8 after 32 ASCII bytes", "0123456789abcdef0123456789abcdef日", Encoding::Utf8,
         "0123456789abcdef0123456789abcdef日", -1},
        {"UTF-8 within 16 ASCII bytes", "a日0123456789abcdef0123456789abcdef", Encoding::Utf8,
         "a日0123456789abcdef0123456789abcdef", -1},
        {"Latin-1 at the end of 32 bytes", "0123456789abcdef0123456789abcde\xE9", Encoding::Unknown,
         "0123456789abcdef0123456789abcde", 31},
        {"Latin-1 after 33 ASCII bytes", "0123456789abcdef0123456789abcdefg\xE9", Encoding::Unknown,
         "0123456789abcdef0123456789abcdefg", 33},
        {"UTF-8 emoji", "😀", Encoding::Utf8, "😀", -1},
        {"UTF-8 BOM", "\xEF\xBB\xBF日本語", Encoding::Utf8Bom, "日本語", -1},
        {"UTF-8 BOM only", "\xEF\xBB\xBF", Encoding::Utf8Bom, "", -1},
        // Only the first mark is the file's; the second is part of the text.
        {"UTF-8 two BOMs", "\xEF\xBB\xBF\xEF\xBB\xBFx", Encoding::Utf8Bom, QChar(0xFEFF) + QString("x"), -1},
        {"CP932 Japanese", "\x93\xFA\x96\x7B\x8C\xEA\r\n", Encoding::Cp932, "日本語\r\n", -1},
        // 0x5C as the second byte of 表, then the ASCII backslash and tilde, which
        // code page 932 reads as ASCII (not yen sign and overline as JIS X 0201 does).
        {"CP932 0x5C 0x7E", "\x95\x5C\x5C\x7E", Encoding::Cp932, "表\\~", -1},
        {"CP932 wave dash and fullwidth backslash", "\x81\x60\x81\x5F", Encoding::Cp932,
         QString(QChar(0xFF5E)) + QChar(0xFF3C), -1},
        {"CP932 NEC special 87 40", "\x87\x40", Encoding::Cp932, "①", -1},
        {"CP932 IBM extension FA 40", "\xFA\x40", Encoding::Cp932, "ⅰ", -1},
        {"CP932 IBM extension FA 5C", "\xFA\x5C", Encoding::Cp932, "纊", -1},
        {"CP932 half-width katakana", "\xB1\xB2\xB3", Encoding::Cp932, "ｱｲｳ", -1},
        {"CP932 user-defined area", "\xF0\x40", Encoding::Cp932, QString(QChar(0xE000)), -1},
        // Characters with two codes: Windows writes the other one, so such a file
        // would not come back byte for byte.
        {"CP932 NEC-selected IBM ED 40 (written as FA 5C)", "\xED\x40", Encoding::Unknown, "", 0},
        {"CP932 NEC 87 90 (written as 81 E0)", "a\x87\x90", Encoding::Unknown, "a", 1},
        {"CP932 IBM FA 4A (written as 87 54)", "\xFA\x4A", Encoding::Unknown, "", 0},
        {"CP932 lone lead byte at the end", "\x93\xFA\x96", Encoding::Unknown, "", 0},
        {"Latin-1 lead byte at the end", "caf\xE9", Encoding::Unknown, "caf", 3},
        {"Latin-1 unassigned pair", "na\xEFve", Encoding::Unknown, "na", 2},
        // Latin-1 letters in the half-width katakana range read as katakana; the
        // bytes are kept all the same.
        {"Latin-1 read as katakana", "\xC4pfel", Encoding::Cp932, "ﾄpfel", -1},
        {"random bytes", bytes("\xFF\xFE\x00\x80\x9A", 5), Encoding::Unknown, "", 0},
        {"UTF-8 surrogate", "\xED\xA0\x80", Encoding::Unknown, "", 0},
        {"UTF-8 above U+10FFFF", "\xF4\x90\x80\x80", Encoding::Unknown, "", 0},
        // The first two bytes of 日 in UTF-8 are a kanji of code page 932.
        {"UTF-8 cut short, a CP932 pair", "\xE6\x97", Encoding::Cp932, "譌", -1},
        {"UTF-8 cut short at a lead byte", "a\xE6", Encoding::Unknown, "a", 1},
    };
    for (const auto &[backendName, backend] : backends) {
        for (const Case &c : cases) {
            QTest::addRow("%s/%s", backendName, c.tag) << c.file << c.encoding << c.text << c.invalidOffset;
        }
    }
}

// Each file is read in its encoding, written back byte for byte, and after an
// edit keeps its encoding while the text fits; an emoji turns code page 932
// into UTF-8.
void TestTextEncoding::detectDecodeEncode()
{
    QFETCH(QByteArray, file);
    QFETCH(Encoding, encoding);
    QFETCH(QString, text);
    QFETCH(int, invalidOffset);

    const TextEncoding::Decoded decoded = TextEncoding::decode(file);
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(TextEncoding::detect(file), encoding);
    QCOMPARE(decoded.invalidOffset, qsizetype(invalidOffset));
    if (encoding == Encoding::Unknown) {
        // Shown with a replacement mark where reading stopped; never written.
        QVERIFY2(decoded.text.startsWith(text + QChar(0xFFFD)), qPrintable(decoded.text));
        return;
    }
    QCOMPARE(decoded.text, text);

    // Both ways in: as text, and as the UTF-8 bytes the notebook keeps.
    auto write = [&](const QString &edited) {
        const TextEncoding::Encoded fromText = TextEncoding::encode(edited, encoding);
        const TextEncoding::Encoded fromUtf8 = TextEncoding::encodeUtf8(edited.toUtf8(), encoding);
        [&] {
            QCOMPARE(fromUtf8.bytes, fromText.bytes);
            QCOMPARE(fromUtf8.encoding, fromText.encoding);
            QCOMPARE(fromUtf8.switchedToUtf8, fromText.switchedToUtf8);
        }();
        return fromText;
    };

    const TextEncoding::Encoded unchanged = write(decoded.text);
    QCOMPARE(unchanged.bytes, file);
    QCOMPARE(unchanged.encoding, encoding);
    QVERIFY(!unchanged.switchedToUtf8);

    const QByteArray added
        = encoding == Encoding::Cp932 ? QByteArray("\x92\xC7\x8B\x4C") : QByteArray("追記");
    const TextEncoding::Encoded edited = write(decoded.text + QString("追記"));
    QCOMPARE(edited.bytes, file + added);
    QCOMPARE(edited.encoding, encoding);
    QVERIFY(!edited.switchedToUtf8);

    const QString withEmoji = decoded.text + QString("😀");
    const TextEncoding::Encoded emoji = write(withEmoji);
    if (encoding == Encoding::Cp932) {
        QCOMPARE(emoji.encoding, Encoding::Utf8);
        QVERIFY(emoji.switchedToUtf8);
        QCOMPARE(emoji.bytes, withEmoji.toUtf8());
        // From then on the note is an ordinary UTF-8 file.
        QCOMPARE(TextEncoding::decode(emoji.bytes).encoding, Encoding::Utf8);
        QCOMPARE(TextEncoding::decode(emoji.bytes).text, withEmoji);
    } else {
        QCOMPARE(emoji.encoding, encoding);
        QVERIFY(!emoji.switchedToUtf8);
        QCOMPARE(emoji.bytes, file + QByteArray("😀"));
    }
}

void TestTextEncoding::fitsCp932_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");

    const QList<std::tuple<const char *, QString, bool>> cases {
        {"empty", "", true},
        {"ASCII, backslash, tilde", "a\\~\r\n", true},
        {"Japanese", "日本語ｱ①ⅰ纊", true},
        {"fullwidth tilde", QString(QChar(0xFF5E)), true},
        {"user-defined area", QString(QChar(0xE000)), true},
        // Characters a converter may map to a near one; none must pass as fitting.
        {"yen sign", QString(QChar(0x00A5)), false},
        {"overline", QString(QChar(0x203E)), false},
        {"wave dash", QString(QChar(0x301C)), false},
        {"minus sign", QString(QChar(0x2212)), false},
        {"no-break space", QString(QChar(0x00A0)), false},
        {"e acute", "é", false},
        {"Hangul", "한", false},
        {"emoji", "😀", false},
        {"lone surrogate", QString(QChar(0xD800)), false},
    };
    for (const auto &[backendName, backend] : backends) {
        for (const auto &[tag, text, fits] : cases)
            QTest::addRow("%s/%s", backendName, tag) << text << fits;
    }
}

void TestTextEncoding::fitsCp932()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);

    QCOMPARE(TextEncoding::fitsCp932(text), fits);
    QByteArray out("untouched");
    QCOMPARE(TextEncoding::toCp932(text, &out), fits);
    if (fits)
        QCOMPARE(TextEncoding::decode(out).text, text);
    else
        QCOMPARE(out, QByteArray("untouched"));
    // Nothing is ever replaced: a text that does not fit is written as UTF-8.
    const TextEncoding::Encoded encoded = TextEncoding::encode(text, Encoding::Cp932);
    QCOMPARE(encoded.switchedToUtf8, !fits);
    QCOMPARE(encoded.encoding, fits ? Encoding::Cp932 : Encoding::Utf8);
    if (!fits)
        QCOMPARE(encoded.bytes, text.toUtf8());
}

void TestTextEncoding::noteFileNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Names>("files");

    const QByteArray sjis("\x8E\x64\x8E\x96"); // 仕事
    const QByteArray table("\x95\x5C"); // 表, with 0x5C as its second byte
    for (const auto &[backendName, backend] : backends) {
        QTest::addRow("%s/Japanese name", backendName) << QByteArray("仕事") << Names {"仕事", sjis};
        QTest::addRow("%s/0x5C in the name", backendName) << QByteArray("表") << Names {"表", table};
        QTest::addRow("%s/ASCII name", backendName) << QByteArray("memo") << Names {"memo"};
        QTest::addRow("%s/emoji, no code page 932 name", backendName)
            << QByteArray("仕事😀") << Names {"仕事😀"};
        QTest::addRow("%s/not UTF-8", backendName) << sjis << Names {sjis};
    }
}

void TestTextEncoding::noteFileNames()
{
    QFETCH(QByteArray, name);
    QFETCH(Names, files);
    QCOMPARE(TextEncoding::noteFileNames(name), files);
}

// A text that is not valid UTF-8 cannot be converted: it stays as it is.
void TestTextEncoding::encodeUtf8NotUtf8()
{
    const QByteArray broken("ab\xFF");
    for (Encoding encoding : {Encoding::Cp932, Encoding::Utf8Bom}) {
        const TextEncoding::Encoded encoded = TextEncoding::encodeUtf8(broken, encoding);
        QCOMPARE(encoded.bytes, broken);
        QCOMPARE(encoded.encoding, Encoding::Utf8);
        QVERIFY(encoded.switchedToUtf8);
    }
    const TextEncoding::Encoded kept = TextEncoding::encodeUtf8(broken, Encoding::Utf8);
    QCOMPARE(kept.bytes, broken);
    QVERIFY(!kept.switchedToUtf8);
}

// The message names the file and the first byte that could not be read.
void TestTextEncoding::unreadableMessage()
{
    const QString message = TextEncoding::unreadableMessage("/notes/Memo/0.txt", "caf\xE9");
    QVERIFY2(message.contains("/notes/Memo/0.txt"), qPrintable(message));
    QVERIFY2(message.contains("4 バイト目 (0xE9)"), qPrintable(message));
    const QString list = TextEncoding::unreadableListMessage("/notes/Tabs.ini", "ab\r\n\x80");
    QVERIFY2(list.contains("/notes/Tabs.ini") && list.contains("5 バイト目 (0x80)"), qPrintable(list));
    QVERIFY2(TextEncoding::switchedMessage("仕事").contains("「仕事」"), "names the note");
}

void TestTextEncoding::utf16_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("text"); // null: the bytes are not taken for UTF-16

    const QString none;
    // UTF-16 of ASCII is valid UTF-8 with a NUL in every other byte: read as
    // UTF-8 it would be one letter, cut at the first NUL.
    QTest::newRow("LE without mark, ASCII") << le("hello\r\n") << Encoding::Unknown << "hello\r\n";
    QTest::newRow("BE without mark, ASCII") << be("memo\r\n") << Encoding::Unknown << "memo\r\n";
    // U+3000 and U+4E00 put a NUL on the other side; the line breaks decide.
    QTest::newRow("LE without mark, Japanese lines")
        << le("　一つ目\r\n二つ目\r\n") << Encoding::Unknown << "　一つ目\r\n二つ目\r\n";
    QTest::newRow("BE without mark, Japanese lines") << be("一\r\n") << Encoding::Unknown << "一\r\n";
    QTest::newRow("LE with mark, no NUL")
        << QByteArray("\xFF\xFE") + le("日本語😀") << Encoding::Unknown << "日本語😀";
    QTest::newRow("BE with mark") << QByteArray("\xFE\xFF") + be("a\tb") << Encoding::Unknown << "a\tb";
    QTest::newRow("LE mark only") << QByteArray("\xFF\xFE") << Encoding::Unknown << "";
    // No pattern, or not text in UTF-16: read as before.
    QTest::newRow("one stray NUL in UTF-8") << bytes("ab\0d", 4) << Encoding::Utf8 << none;
    QTest::newRow("one UTF-16 letter") << le("h") << Encoding::Utf8 << none;
    QTest::newRow("odd size") << bytes("h\0i\0j", 5) << Encoding::Utf8 << none;
    QTest::newRow("few NULs in a long UTF-8 text")
        << QByteArray(70, 'x') + bytes("\0a\0", 3) + QByteArray(57, 'y') << Encoding::Utf8 << none;
    QTest::newRow("NUL characters") << bytes("\0\0\0\0ab", 6) << Encoding::Utf8 << none;
    QTest::newRow("control characters") << le("\x01\x02x") << Encoding::Utf8 << none;
    // 0xD8 is a half-width katakana in code page 932.
    QTest::newRow("lone surrogate") << le("ab") + bytes("\x00\xD8", 2) << Encoding::Cp932 << none;
    QTest::newRow("UTF-32 LE with mark") << bytes("\xFF\xFE\0\0h\0\0\0", 8) << Encoding::Unknown << none;
}

// UTF-16 is no encoding a note is written in: such a file is read-only,
// shown as its text, and the message says why.
void TestTextEncoding::utf16()
{
    QFETCH(QByteArray, file);
    QFETCH(Encoding, encoding);
    QFETCH(QString, text);

    const TextEncoding::Decoded decoded = TextEncoding::decode(file);
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(TextEncoding::detect(file), encoding);
    QCOMPARE(decoded.utf16, !text.isNull());
    QCOMPARE(TextEncoding::utf16Text(file).has_value(), !text.isNull());
    if (text.isNull())
        return;
    QCOMPARE(decoded.text, text);
    const QString message = TextEncoding::unreadableMessage("/notes/Memo/0.txt", file);
    QVERIFY2(message.contains("/notes/Memo/0.txt") && message.contains("UTF-16"), qPrintable(message));
    QVERIFY2(TextEncoding::unreadableListMessage("/notes/Tabs.ini", file).contains("UTF-16"),
             qPrintable(message));
}

void TestTextEncoding::utf8AcrossBlocks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("valid"); // how many bytes are UTF-8 from the start
    QTest::addColumn<bool>("cutShort");
    // Long texts are checked sixteen bytes at a time: each character or
    // fault is put across the edge of the first two blocks, at offset at.
    auto across = [](int at, const char *sequence) {
        return QByteArray(at, 'a') + sequence + QByteArray(20, 'b');
    };
    const QByteArray japanese = QByteArray("日本語").repeated(8); // 72 bytes
    QTest::newRow("3 bytes at 14") << across(14, "日") << 37 << false;
    QTest::newRow("3 bytes at 15") << across(15, "日") << 38 << false;
    QTest::newRow("4 bytes at 13") << across(13, "😀") << 37 << false;
    QTest::newRow("4 bytes at 15") << across(15, "😀") << 39 << false;
    QTest::newRow("highest character at 15") << across(15, "\xF4\x8F\xBF\xBF") << 39 << false;
    QTest::newRow("continuation after ASCII at 16") << across(16, "\x80") << 16 << false;
    QTest::newRow("overlong 2 bytes at 15") << across(15, "\xC1\xBF") << 15 << false;
    QTest::newRow("overlong 3 bytes at 15") << across(15, "\xE0\x9F\xBF") << 15 << false;
    QTest::newRow("overlong 4 bytes at 14") << across(14, "\xF0\x8F\xBF\xBF") << 14 << false;
    QTest::newRow("surrogate at 14") << across(14, "\xED\xA0\x80") << 14 << false;
    QTest::newRow("above U+10FFFF at 15") << across(15, "\xF4\x90\x80\x80") << 15 << false;
    QTest::newRow("F5 at 15") << across(15, "\xF5\x80\x80\x80") << 15 << false;
    QTest::newRow("lead without continuation at 15") << across(15, "\xE6") << 15 << false;
    QTest::newRow("3 bytes cut short by ASCII at 14") << across(14, "\xE6\x97") << 14 << false;
    QTest::newRow("continuation too many at 14") << across(14, "\xC3\xA9\xA9") << 16 << false;
    QTest::newRow("cut short where the blocks end") << QByteArray(30, 'a') + "\xE6\x97" << 30 << true;
    QTest::newRow("cut short after the blocks") << QByteArray(32, 'a') + "\xF0\x9F\x98" << 32 << true;
    QTest::newRow("fault after three blocks of Japanese") << japanese + "\xFF" + japanese << 72 << false;
    QTest::newRow("Japanese, cut short at the end") << japanese + japanese.left(2) << 72 << true;
}

// The check a large note goes through, block by block: every fault found
// where it stands, every character whole wherever it lies.
void TestTextEncoding::utf8AcrossBlocks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, valid);
    QFETCH(bool, cutShort);
    bool cut = !cutShort;
    QCOMPARE(TextEncoding::validUtf8Length(bytes, &cut), valid);
    QCOMPARE(cut, cutShort);
    QCOMPARE(TextEncoding::invalidUtf8Offset(bytes), valid == bytes.size() ? -1 : valid);
}

QTEST_GUILESS_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"
