// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

// The chunked copy of a document's text against a plain string edited the
// same way: the same text and the same bytes after every edit, whatever the
// edit cuts across (chunk edges, pairs of surrogates, paragraph ends,
// placeholders), and the bytes given at the start given back unconverted.
#include "core/ChunkedText.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

// Edits placed at a multiple of Chunk, or a few characters either side, land on or next to the
// edges between chunks.
constexpr qsizetype Chunk = ChunkedText::ChunkSize;
// shownText turns each line break of the bytes into this character, so a paragraph end in the text
// stands for CR LF in the bytes.
const QString ParagraphEnd = QString(QChar(0x2029));
// A lone low surrogate, which valid text never holds on its own; with placeholders on, encode
// writes it back as the bytes of U+2029.
const QString Placeholder = QString(QChar(0xDC29)); // stands for U+2029
// One character but two QChar units, so an edit can split it.
const QString Emoji = QStringLiteral("\U0001F600");

// One replace call, applied alike to the chunked text and to the plain reference string.
struct Edit
{
    qsizetype from;
    qsizetype removed;
    QString added;
};

// A text of size characters in which every kind of unit comes often.
QString mixedText(qsizetype size, quint32 seed, bool placeholders)
{
    // Seeded, so each row and each run builds the same text.
    QRandomGenerator random(seed);
    const QStringList pieces
        = {QStringLiteral("abc "), QStringLiteral("日本語"), Emoji, ParagraphEnd, QStringLiteral("é"),
           QString(QChar(0x2028)), QStringLiteral("x")};
    QString text;
    // The last piece may overshoot size by a few units; a size of 0 gives an empty text.
    while (text.size() < size) {
        // With placeholders the range is one wider and the extra pick is the placeholder: seven
        // pieces give bounded(8), and a pick of 7 adds Placeholder.
        const int pick = random.bounded(int(pieces.size()) + (placeholders ? 1 : 0));
        text += pick < pieces.size() ? pieces.at(pick) : Placeholder;
    }
    return text;
}

} // namespace

// Needed so that QList<Edit> can be a QTest data column.
Q_DECLARE_METATYPE(Edit)

class TestChunkedText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsMatchPlainString_data();
    void editsMatchPlainString();
    void randomEditsMatchPlainString();
    void assignedBytesComeBack_data();
    void assignedBytesComeBack();
    void shownText_data();
    void shownText();
    void bytesGivenOutStayAsGiven();
};

void TestChunkedText::editsMatchPlainString_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("placeholders");
    QTest::addColumn<QList<Edit>>("edits");

    // Five chunks of text, so that edits can reach edges inside the text; the two seeds give
    // different texts.
    const QString big = mixedText(5 * Chunk, 1, false);
    const QString bigMarked = mixedText(5 * Chunk, 2, true);
    // Ends with an empty replace on an empty text, which must still succeed.
    QTest::newRow("empty text, typed and removed")
        << QString() << false
        << QList<Edit> {{0, 0, "a"}, {1, 0, ParagraphEnd}, {2, 0, "b"}, {0, 3, {}}, {0, 0, {}}};
    // The four characters of "new" plus a paragraph end are then replaced by the whole big text,
    // and that is removed in turn.
    QTest::newRow("whole text replaced")
        << big << false
        << QList<Edit> {{0, big.size(), "new" + ParagraphEnd}, {0, 4, big}, {0, big.size(), {}}};
    QTest::newRow("across chunk edges") << big << false
                                        << QList<Edit> {{Chunk - 3, 10, "xy"},
                                                        {Chunk, 0, Emoji},
                                                        {2 * Chunk - 1, Chunk + 2, {}},
                                                        {big.size() - Chunk - 10, 2, "z"}};
    // A high surrogate at the last unit of the first chunk and a low one at the first unit of the
    // next make a pair across the edge; the later edits take each half away again.
    QTest::newRow("a pair made across an edge") << QString(3 * Chunk, QLatin1Char('a')) << false
                                                << QList<Edit> {{Chunk - 1, 1, QString(QChar(0xD83D))},
                                                                {Chunk, 0, QString(QChar(0xDE00))},
                                                                {Chunk - 1, 1, {}},
                                                                {Chunk - 1, 0, QString(QChar(0xD83D))},
                                                                {Chunk, 1, {}}};
    // The cut starts at 3 and removes big.size() - 2 of the big.size() + 4 characters, leaving 6,
    // before big is pasted again at the start.
    QTest::newRow("long paste split, then cut down")
        << QStringLiteral("head") << false << QList<Edit> {{2, 0, big}, {3, big.size() - 2, {}}, {0, 0, big}};
    QTest::newRow("placeholders and paragraph ends")
        << bigMarked << true
        << QList<Edit> {
               {Chunk - 1, 2, Placeholder + ParagraphEnd}, {0, 0, Placeholder}, {10, Chunk * 3, Emoji}};
    // Working from the last chunk to the first keeps the earlier offsets valid; each cut leaves 5
    // characters at each end of a chunk's span.
    QTest::newRow("every chunk shrunk to a few characters") << big << false
                                                            << QList<Edit> {{Chunk * 4 + 5, Chunk - 10, {}},
                                                                            {Chunk * 3 + 5, Chunk - 10, {}},
                                                                            {Chunk * 2 + 5, Chunk - 10, {}},
                                                                            {Chunk + 5, Chunk - 10, {}},
                                                                            {5, Chunk - 10, {}}};
}

void TestChunkedText::editsMatchPlainString()
{
    QFETCH(QString, start);
    QFETCH(bool, placeholders);
    QFETCH(QList<Edit>, edits);
    ChunkedText chunked;
    // assignRaw takes text already shown, so the flag tells whether its placeholders stand for
    // U+2029.
    chunked.assignRaw(start, placeholders);
    QString reference = start;
    // The bytes must match the encoding even before any edit.
    QCOMPARE(chunked.bytes(), ChunkedText::encode(reference, placeholders));
    for (const Edit &edit : edits) {
        QVERIFY(chunked.replace(edit.from, edit.removed, edit.added));
        reference.replace(edit.from, edit.removed, edit.added);
        QCOMPARE(chunked.size(), reference.size());
        QCOMPARE(chunked.text(), reference);
        QCOMPARE(chunked.bytes(), ChunkedText::encode(reference, placeholders));
    }
    // Out of range: refused, nothing changed.
    QVERIFY(!chunked.replace(reference.size() + 1, 0, u"x"));
    // Removing one character more than the text holds.
    QVERIFY(!chunked.replace(0, reference.size() + 1, u"x"));
    // A negative start.
    QVERIFY(!chunked.replace(-1, 0, u"x"));
    QCOMPARE(chunked.text(), reference);
}

// Edits of every size at places drawn near chunk edges, the bytes taken after
// some of them (so that clean and stale chunks mix), the chunks kept bounded.
void TestChunkedText::randomEditsMatchPlainString()
{
    for (const bool placeholders : {false, true}) {
        const quint32 seed = placeholders ? 27 : 72;
        QRandomGenerator random(seed);
        QString reference = mixedText(6 * Chunk, seed, placeholders);
        ChunkedText chunked;
        chunked.assignBytes(ChunkedText::encode(reference, placeholders));
        // A placeholder from encoded bytes comes back as one.
        QCOMPARE(chunked.text(), reference);
        for (int step = 0; step < 300; ++step) {
            const qsizetype size = reference.size();
            // from may equal size, so appending at the end is drawn too.
            qsizetype from = random.bounded(size + 1);
            if (random.bounded(2) == 0) // near an edge of the chunks as first cut
                from = std::clamp<qsizetype>((from / Chunk) * Chunk + random.bounded(-2, 3), 0, size);
            // Kind 0 removes up to three chunks, kind 1 pastes up to three chunks, kinds 2 and 3
            // add half of a pair, and the rest make small edits.
            const int kind = random.bounded(10);
            // Clamping to size - from keeps every edit in range, so replace must accept it.
            const qsizetype removed = kind == 0 ? std::min<qsizetype>(size - from, random.bounded(3 * Chunk))
                                                : std::min<qsizetype>(size - from, random.bounded(4));
            const QString added = kind == 1 ? mixedText(random.bounded(3 * Chunk), step, placeholders)
                : kind == 2                 ? QString(QChar(0xD83D)) // half of a pair alone
                : kind == 3                 ? QString(QChar(0xDE00))
                                            : mixedText(random.bounded(4), step, placeholders);
            QVERIFY(chunked.replace(from, removed, added));
            reference.replace(from, removed, added);
            // Bytes are read only every third step or after an unusual edit; in between, edited
            // chunks pile up unread.
            if (step % 3 == 0 || kind < 4) {
                QCOMPARE(chunked.text(), reference);
                QCOMPARE(chunked.bytes(), ChunkedText::encode(reference, placeholders));
            }
            // At most one chunk per quarter chunk of text plus two, so many small edits cannot
            // split the text into ever more chunks; an empty text may have two.
            QVERIFY2(chunked.chunkCount() <= reference.size() / (Chunk / 4) + 2,
                     qPrintable(QStringLiteral("%1 chunks").arg(chunked.chunkCount())));
        }
        QCOMPARE(chunked.bytes(), ChunkedText::encode(reference, placeholders));
    }
}

void TestChunkedText::assignedBytesComeBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 3 * Chunk / 6 lines of 6 bytes each, so about three chunks of bytes.
    const QByteArray lines = QByteArray("line\r\n").repeated(3 * Chunk / 6);
    QTest::newRow("valid, CR LF") << lines;
    // A 12-byte group repeated Chunk / 3 times, about four chunks of bytes.
    QTest::newRow("pairs and structural characters")
        << QByteArray("\xF0\x9F\x98\x80\xE2\x80\xA9\xEF\xB7\x90\r\n").repeated(Chunk / 3);
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + lines;
    QTest::newRow("NUL") << lines + QByteArray(3, '\0') + lines;
    QTest::newRow("LF alone") << lines + "a\nb";
    QTest::newRow("CR alone") << "a\rb" + lines;
    QTest::newRow("not UTF-8") << lines + "\xFF\xC3" + lines;
    QTest::newRow("empty") << QByteArray();
}

// Given back untouched until an edit; then the edited text's own encoding,
// whatever the bytes were.
void TestChunkedText::assignedBytesComeBack()
{
    QFETCH(QByteArray, bytes);
    ChunkedText chunked;
    chunked.assignBytes(bytes);
    // shownText is the reference for the text that the bytes show.
    const ChunkedText::Shown shown = ChunkedText::shownText(bytes);
    QCOMPARE(chunked.text(), shown.raw);
    const QByteArray given = chunked.bytes();
    QCOMPARE(given, bytes);
    // Exact means that encoding the shown text gives the bytes back, and then the very same buffer
    // is returned.
    if (shown.exact)
        QCOMPARE(given.constData(), bytes.constData()); // not even copied
    QString reference = shown.raw;
    // An insertion in the middle forces a new encoding; LF alone, NUL or bytes that are not UTF-8
    // then come out as encode gives them.
    const qsizetype at = reference.size() / 2;
    QVERIFY(chunked.replace(at, 0, u"x"));
    reference.insert(at, u'x');
    QCOMPARE(chunked.bytes(), ChunkedText::encode(reference, shown.placeholders));
}

void TestChunkedText::shownText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("placeholders");
    QTest::addColumn<bool>("exact");
    const QString end = ParagraphEnd;
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << "a" + end + "b" << false << true;
    // LF, CR alone and CR LF each end a paragraph, so CR CR LF gives two ends; encode writes CR
    // LF, so the bytes are not exact.
    QTest::newRow("LF, CR, CR CR LF")
        << QByteArray("a\nb\rc\r\r\n") << "a" + end + "b" + end + "c" + end + end << false << false;
    // Placeholders are on because the bytes held U+2029.
    QTest::newRow("U+2029 and CR LF")
        << QByteArray("a\xE2\x80\xA9\r\n") << "a" + Placeholder + end << true << true;
    // The byte order mark stays in the text as U+FEFF rather than being dropped.
    QTest::newRow("byte order mark kept")
        << QByteArray("\xEF\xBB\xBFz") << QStringLiteral("\uFEFFz") << false << true;
    // The bad byte becomes U+FFFD, which cannot encode back to it.
    QTest::newRow("invalid") << QByteArray("a\xFF") << QStringLiteral("a\uFFFD") << false << false;
}

void TestChunkedText::shownText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, raw);
    QFETCH(bool, placeholders);
    QFETCH(bool, exact);
    const ChunkedText::Shown shown = ChunkedText::shownText(bytes);
    QCOMPARE(shown.raw, raw);
    QCOMPARE(shown.placeholders, placeholders);
    QCOMPARE(shown.exact, exact);
    // Only exact rows must come back byte for byte.
    if (exact)
        QCOMPARE(ChunkedText::encode(shown.raw, shown.placeholders), bytes);
}

// The buffers of earlier reads are written again only once nothing else holds
// them: bytes still held never change under their holder, and bytes let go
// of serve again (no new memory for every read of a long note).
void TestChunkedText::bytesGivenOutStayAsGiven()
{
    // Ten bytes a line, so about two million bytes in all.
    const QByteArray note = QByteArray("line \xE6\x97\xA5\r\n").repeated(200000); // 2 MiB
    ChunkedText chunked;
    chunked.assignBytes(note);
    chunked.prepareBuffers();
    QList<QByteArray> held;
    QList<QByteArray> copies;
    QSet<const char *> seen;
    bool reused = false;
    for (int step = 0; step < 12; ++step) {
        // Each step turns one character into two at a new place, so every read follows an edit and
        // has to encode again.
        QVERIFY(chunked.replace(step * 1000, 1, u"xy"));
        const QByteArray bytes = chunked.bytes();
        // An address seen before can only come from a buffer let go of earlier.
        reused = reused || seen.contains(bytes.constData());
        seen.insert(bytes.constData());
        // The bytes of odd steps go out of scope at the end of the step, which frees their buffer
        // for reuse.
        if (step % 2 == 0) { // every other one held, the rest let go of
            held.append(bytes);
            // Built from the pointer and size, so it is a separate buffer; a later overwrite of
            // the held buffer would then show as a difference.
            copies.append(QByteArray(bytes.constData(), bytes.size()));
        }
    }
    for (qsizetype i = 0; i < held.size(); ++i)
        QVERIFY(held.at(i) == copies.at(i));
    // At least one buffer that was let go of was used again.
    QVERIFY(reused);
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestChunkedText)
#include "tst_chunkedtext.moc"
