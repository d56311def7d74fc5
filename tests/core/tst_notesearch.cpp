// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/NoteSearch.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Notes = QList<QByteArray>;

namespace {

// "note:line:offset:length lineText" for each hit.
QStringList described(const SearchResult &result)
{
    QStringList lines;
    // Hits are listed in the order the result holds them, so each expected list also fixes the
    // order: note by note, then by line, then by offset within the line.
    for (const SearchHit &hit : result.hits)
        lines.append(QStringLiteral("%1:%2:%3:%4 %5")
                         .arg(hit.note)
                         .arg(hit.line)
                         .arg(hit.offset)
                         .arg(hit.length)
                         .arg(hit.lineText));
    return lines;
}

} // namespace

// Checks three parts of NoteSearch. findAll searches raw note bytes. findInText searches one
// string with wrap-around. caseFolded is compared against QString's own case-insensitive search.
class TestNoteSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findAll_data();
    void findAll();
    void limit();
    void longLineIsCutAroundTheHit();
    void findInText_data();
    void findInText();
    void caseFoldedFindsWhatIgnoringCaseFinds_data();
    void caseFoldedFindsWhatIgnoringCaseFinds();
};

void TestNoteSearch::findAll_data()
{
    QTest::addColumn<Notes>("notes");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("matchCase");
    // Each expected hit is written in the form that described() builds: note, line, offset,
    // length, then the line's text.
    QTest::addColumn<QStringList>("hits");

    const Notes mixed {"Apple pie\r\napple tree\r\n", "no fruit here", "APPLE"};
    QTest::newRow("case ignored") << mixed << QStringLiteral("apple") << false
                                  << QStringList {u"0:0:0:5 Apple pie"_s, u"0:1:10:5 apple tree"_s,
                                                  u"2:0:0:5 APPLE"_s};
    QTest::newRow("case matched") << mixed << QStringLiteral("apple") << true
                                  << QStringList {u"0:1:10:5 apple tree"_s};
    QTest::newRow("no hit") << mixed << QStringLiteral("banana") << false << QStringList {};
    // An empty word gives no hits at all, rather than a hit at every position.
    QTest::newRow("empty word") << mixed << QString() << false << QStringList {};
    QTest::newRow("no notes") << Notes {} << QStringLiteral("a") << false << QStringList {};

    // Offsets count UTF-16 units, as the edit area's positions do; a line end
    // is one position whatever its bytes.
    QTest::newRow("Japanese") << Notes {"買い物\r\n牛乳と卵\r\n", "卵焼き"} << QStringLiteral("卵") << false
                              << QStringList {u"0:1:7:1 牛乳と卵"_s, u"1:0:0:1 卵焼き"_s};
    // Full-width capitals match full-width small letters when case is ignored; the length is 3
    // UTF-16 units.
    QTest::newRow("full-width letters fold")
        << Notes {"ＡＢＣ"} << QStringLiteral("ａｂｃ") << false << QStringList {u"0:0:0:3 ＡＢＣ"_s};
    // Each U+1F34E is a surrogate pair of length 2. The second one starts at 2 + 1 (space) + 5
    // ("apple") + 1 (space) = 9.
    QTest::newRow("beyond U+FFFF") << Notes {"\xF0\x9F\x8D\x8E apple \xF0\x9F\x8D\x8E"}
                                   << QStringLiteral("\U0001F34E") << true
                                   << QStringList {u"0:0:0:2 \U0001F34E apple \U0001F34E"_s,
                                                   u"0:0:9:2 \U0001F34E apple \U0001F34E"_s};
    // A U+FEFF at the start is text in the edit area, so it counts.
    QTest::newRow("U+FEFF at the start") << Notes {"\xEF\xBB\xBFword"} << QStringLiteral("word") << true
                                         << QStringList {u"0:0:1:4 \uFEFFword"_s};
    // Each byte that is not valid UTF-8 becomes one U+FFFD, so "word" starts at 1 + 2 + 1 = 4.
    QTest::newRow("bytes that are not UTF-8") << Notes {"a\xFF\xFE word"} << QStringLiteral("word") << true
                                              << QStringList {u"0:0:4:4 a\uFFFD\uFFFD word"_s};

    // Lines as the edit area counts them: CR LF, LF and a lone CR end one.
    const Notes lineEnds {"one\r\ntwo\nthree\rfour end"};
    QTest::newRow("line ends of every kind")
        << lineEnds << QStringLiteral("end") << true << QStringList {u"0:3:19:3 four end"_s};
    // A hit that spans a line end is reported on the line where it starts. Its length 11 is 4 + 1
    // for the CR LF + 6.
    QTest::newRow("word across a line end")
        << Notes {"first line\r\nsecond line"} << QStringLiteral("line\r\nsecond") << true
        << QStringList {u"0:0:6:11 first line"_s};
    // The word's LF and the note's CR LF are both one position, so the length is 4 + 1 + 3 = 8.
    QTest::newRow("word with a LF matches a CR LF")
        << Notes {"first line\r\nsecond line"} << QStringLiteral("line\nsec") << true
        << QStringList {u"0:0:6:8 first line"_s};
    // A line end stays a character between the two lines; it is never skipped to join them.
    QTest::newRow("no hit across a line end without one in the word")
        << Notes {"first line\r\nsecond"} << QStringLiteral("linesecond") << true << QStringList {};
    // The second hit's offset 3 is "ab" (2) plus the one position of the CR LF.
    QTest::newRow("hit at the end of a line and the start of the next")
        << Notes {"ab\r\nab"} << QStringLiteral("ab") << true
        << QStringList {u"0:0:0:2 ab"_s, u"0:1:3:2 ab"_s};
    // The characters the edit area shows through stand-ins are searched as
    // the note holds them, and a U+2029 in a note ends no line.
    QTest::newRow("U+2029 in the text")
        << Notes {"a\xE2\x80\xA9"
                  "b x"}
        << QStringLiteral("x") << true << QStringList {u"0:0:4:1 a\u2029b x"_s};

    // After a hit, the search resumes past its end, so "aaaa" gives offsets 0 and 2 but not 1.
    QTest::newRow("hits do not overlap") << Notes {"aaaa"} << QStringLiteral("aa") << true
                                         << QStringList {u"0:0:0:2 aaaa"_s, u"0:0:2:2 aaaa"_s};
    // Offsets restart at 0 in each note; only the note index tells the two hits apart.
    QTest::newRow("same text in two notes") << Notes {"x y", "x y"} << QStringLiteral("y") << true
                                            << QStringList {u"0:0:2:1 x y"_s, u"1:0:2:1 x y"_s};
}

void TestNoteSearch::findAll()
{
    QFETCH(Notes, notes);
    QFETCH(QString, word);
    QFETCH(bool, matchCase);
    QFETCH(QStringList, hits);
    const SearchResult result
        = NoteSearch::findAll(notes, word, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    QCOMPARE(described(result), hits);
    // No row reaches the default limit, so more must stay false.
    QVERIFY(!result.more);
}

void TestNoteSearch::limit()
{
    // One letter over a large text: the list stops at the limit and says so.
    const Notes notes {QByteArray(1 << 20, 'a'), "a"};
    // Over 1,048,576 'a's with a limit of 100, the hits stop at offsets 0 to 99, and the second
    // note is never reached.
    SearchResult result = NoteSearch::findAll(notes, QStringLiteral("a"), Qt::CaseSensitive, 100);
    QCOMPARE(result.hits.size(), 100);
    QVERIFY(result.more);
    QCOMPARE(result.hits.last().offset, 99);

    // Exactly as many hits as the limit: nothing more.
    result = NoteSearch::findAll({"abab"}, QStringLiteral("b"), Qt::CaseSensitive, 2);
    QCOMPARE(result.hits.size(), 2);
    QVERIFY(!result.more);

    // Without a limit, DefaultLimit applies. This row expects it to be below the 1,048,577 hits
    // these notes hold.
    QCOMPARE(NoteSearch::findAll(notes, QStringLiteral("a"), Qt::CaseSensitive).hits.size(),
             NoteSearch::DefaultLimit);
}

void TestNoteSearch::longLineIsCutAroundTheHit()
{
    // The line is 2006 characters long, with the needle in the middle.
    const QByteArray line = QByteArray(1000, 'x') + "needle" + QByteArray(1000, 'y');
    const SearchResult result = NoteSearch::findAll({line}, QStringLiteral("needle"), Qt::CaseSensitive);
    QCOMPARE(result.hits.size(), 1);
    const QString shown = result.hits.first().lineText;
    QVERIFY2(shown.size() < 200, qPrintable(shown));
    QVERIFY(shown.startsWith(QChar(0x2026)));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // At least one neighbouring character on each side of the hit survives the cut.
    QVERIFY(shown.contains(QStringLiteral("xneedley")));
}

void TestNoteSearch::findInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("wrapped");

    // When case is ignored the hits are at 0, 3 and 6. When case is matched, only the "ab" at 3 is
    // a hit.
    const QString text = QStringLiteral("Ab ab AB"); // hits at 0, 3, 6
    // Forward, a hit that starts exactly at from is taken.
    QTest::newRow("next at from") << text << u"ab"_s << false << 3 << true << 3 << false;
    QTest::newRow("next after from") << text << u"ab"_s << false << 4 << true << 6 << false;
    QTest::newRow("next wraps") << text << u"ab"_s << false << 7 << true << 0 << true;
    QTest::newRow("next from the end wraps") << text << u"ab"_s << false << 8 << true << 0 << true;
    // With case matched there is nothing from 4 to the end, so the search goes round and finds 3.
    QTest::newRow("next, only hit before from") << text << u"ab"_s << true << 4 << true << 3 << true;
    QTest::newRow("next, only hit at from") << text << u"ab"_s << true << 3 << true << 3 << false;
    // Backward, the hit at from (6) is skipped, and the search takes the one before it.
    QTest::newRow("previous before from") << text << u"ab"_s << false << 6 << false << 3 << false;
    QTest::newRow("previous wraps") << text << u"ab"_s << false << 0 << false << 6 << true;
    QTest::newRow("previous, only hit after from") << text << u"ab"_s << true << 2 << false << 3 << true;
    // The only hit is at from, so a backward search goes round the text and returns to it,
    // reporting a wrap.
    QTest::newRow("previous, only hit at from") << text << u"ab"_s << true << 3 << false << 3 << true;
    QTest::newRow("previous from the end") << text << u"ab"_s << false << 8 << false << 6 << false;
    // With no hit at all, the result is -1, and wrapped stays false even though the whole text was
    // searched.
    QTest::newRow("no hit") << text << u"xy"_s << false << 4 << true << -1 << false;
    QTest::newRow("no hit backwards") << text << u"xy"_s << false << 4 << false << -1 << false;
    QTest::newRow("word longer than the text")
        << text << u"ab ab ab ab"_s << false << 0 << true << -1 << false;
    // Katakana and hiragana are different letters here. 6 is メモ (2) + 、(1) + めも (2) + 、(1).
    QTest::newRow("Japanese") << u"メモ、めも、メモ"_s << u"メモ"_s << true << 1 << true << 6 << false;
    // A from past the end finds nothing ahead, so the search wraps to the start and finds 6.
    QTest::newRow("from beyond the text") << text << u"AB"_s << true << 99 << true << 6 << true;
    QTest::newRow("hit across a line end") << u"end\nstart"_s << u"d\ns"_s << true << 0 << true << 2 << false;
}

void TestNoteSearch::findInText()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(bool, matchCase);
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(int, found);
    QFETCH(bool, wrapped);
    const QStringMatcher matcher(word, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // wentRound starts as the opposite of the expected value, so a findInText that never writes it
    // fails the check.
    bool wentRound = !wrapped;
    QCOMPARE(NoteSearch::findInText(
                 text, matcher, from,
                 forward ? NoteSearch::Direction::Forward : NoteSearch::Direction::Backward, &wentRound),
             found);
    QCOMPARE(wentRound, wrapped);
}

void TestNoteSearch::caseFoldedFindsWhatIgnoringCaseFinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::newRow("ASCII") << u"Needle in a NEEDLE stack"_s << u"neeDLE"_s;
    // These rows hold characters whose case-insensitive match is a letter other than their plain
    // lower case.
    QTest::newRow("Kelvin sign and long s") << u"\u212A and \u017F and K s"_s << u"k"_s;
    QTest::newRow("Greek final sigma") << u"ΟΔΟΣ οδος"_s << u"οδοσ"_s;
    QTest::newRow("full-width") << u"ＡＢＣ ａｂｃ"_s << u"ａＢｃ"_s;
    // Folding keeps the size, so ß cannot become "ss". The hits must still equal what QString's
    // insensitive search finds.
    QTest::newRow("sharp s") << u"Straße STRASSE"_s << u"strasse"_s;
    QTest::newRow("beyond U+FFFF") << u"\U00010400 \U00010428"_s << u"\U00010428"_s;
    // Unpaired surrogates must fold to one unit each, so the lengths still agree.
    QTest::newRow("lone surrogates") << QString(QChar(0xDC29)) + u"a"_s + QChar(0xD801) + u"A"_s << u"a"_s;
    QTest::newRow("Japanese") << u"カナかなカナ"_s << u"カナ"_s;
}

void TestNoteSearch::caseFoldedFindsWhatIgnoringCaseFinds()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    const QString folded = NoteSearch::caseFolded(text);
    // Equal sizes mean a position in the folded text is the same position in the original text.
    QCOMPARE(folded.size(), text.size());
    const QString foldedWord = NoteSearch::caseFolded(word);
    QList<qsizetype> expected;
    QList<qsizetype> actual;
    // Both loops step by at + 1, so overlapping hits are counted the same way on each side.
    for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(word, at + 1, Qt::CaseInsensitive))
        expected.append(at);
    for (qsizetype at = folded.indexOf(foldedWord); at >= 0; at = folded.indexOf(foldedWord, at + 1))
        actual.append(at);
    QCOMPARE(actual, expected);
    // Without this check, a row where neither search finds anything would pass while proving
    // nothing.
    QVERIFY(!expected.isEmpty());
}

QTEST_GUILESS_MAIN(TestNoteSearch)
#include "tst_notesearch.moc"
