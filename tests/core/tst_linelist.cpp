// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "TestFiles.h"
#include "core/Failure.h"
#include "core/LineList.h"
#include "core/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using TestFiles::failureOf;
using TestFiles::failureUnderFileSizeLimit;
using TestFiles::readRaw;
using TestFiles::writeRaw;

class TestLineList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void readingRule_data();
    void readingRule();
    void writtenBytes_data();
    void writtenBytes();
    void normalizedFollowsTheReadingRule();
    void utf8CheckedWhileReading_data();
    void utf8CheckedWhileReading();
    void fileErrors_data();
    void fileErrors();
    void failedWriteKeepsPreviousFile();
    void limits_data();
    void limits();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Which limit reading the file with limits passes; none when it is read.
    static std::optional<TextTooLarge::Limit> passedLimit(const QString &file, const TextLimits &limits)
    {
        bool complete = false;
        try {
            LineList::readText(file, &complete, limits);
        } catch (const TextTooLarge &tooLarge) {
            return tooLarge.limit();
        }
        return std::nullopt;
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLineList::readingRule_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("whole");

    using L = QList<QByteArray>;
    QTest::newRow("empty file") << QByteArray() << L {} << true;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << L {"a", "b"} << true;
    QTest::newRow("LF") << QByteArray("a\nb\n") << L {"a", "b"} << true;
    QTest::newRow("CR") << QByteArray("a\rb\r") << L {"a", "b"} << true;
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << L {"a", "", "b"} << true;
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << L {"a", "", "b"} << true;
    QTest::newRow("last line without break") << QByteArray("a\r\nb") << L {"a", "b"} << true;
    QTest::newRow("break alone") << QByteArray("\r\n") << L {""} << true;
    QTest::newRow("empty lines kept") << QByteArray("\n\r\n\rx") << L {"", "", "", "x"} << true;
    QTest::newRow("blanks kept") << QByteArray(" a \t\r\n") << L {" a \t"} << true;
    QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd\r\n", 11) << L {"a", "b"} << false;
    QTest::newRow("NUL first") << QByteArray("\0a\r\n", 4) << L {} << false;
    QTest::newRow("NUL after a break") << QByteArray("a\r\n\0", 4) << L {"a"} << false;
    QTest::newRow("bytes as they are") << QByteArray("\x82\xa0\xff\r\n") << L {"\x82\xa0\xff"} << true;
}

// Loading splits the file by the reading rule and says whether it was read whole.
void TestLineList::readingRule()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, whole);

    writeRaw(path("f.txt"), file);
    LineList list;
    QCOMPARE(list.loadFromFile(path("f.txt")), whole);
    QCOMPARE(list.lines(), lines);
    QCOMPARE(LineList::fromText(file).lines(), lines);
    // The line limit counts by the same rule: as many lines as the limit are
    // read, one more is not.
    const qint64 count = lines.size();
    if (count >= 1)
        QCOMPARE(passedLimit(path("f.txt"), {0, count}), std::nullopt);
    if (count >= 2)
        QCOMPARE(passedLimit(path("f.txt"), {0, count - 1}), TextTooLarge::Limit::Lines);
}

void TestLineList::writtenBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("abc\r\n");
    QTest::newRow("abc CR LF") << QByteArray("abc\r\n") << QByteArray("abc\r\n");
    QTest::newRow("abc CR LF CR LF") << QByteArray("abc\r\n\r\n") << QByteArray("abc\r\n\r\n");
    QTest::newRow("CR LF alone") << QByteArray("\r\n") << QByteArray("\r\n");
    QTest::newRow("lone LF") << QByteArray("a\nb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb\r\n");
}

// A text split into lines and saved gives these bytes; loading them back gives
// the same bytes as text, and saving that again changes nothing.
void TestLineList::writtenBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);

    const QString file = path("t.txt");
    writeRaw(file, "previous content that is longer\r\n");
    LineList::fromText(text).saveToFile(file);
    QCOMPARE(readRaw(file), bytes);

    LineList loaded;
    QVERIFY(loaded.loadFromFile(file));
    QCOMPARE(loaded.text(), bytes);
    loaded.saveToFile(file);
    QCOMPARE(readRaw(file), bytes);
}

// The fast path that keeps a text already in the saved form looks at 64
// bytes per step: line breaks, lone CRs and LFs and NULs on both sides of
// each step's edge must give what splitting and joining gives.
void TestLineList::normalizedFollowsTheReadingRule()
{
    QList<QByteArray> texts;
    for (const qsizetype at : {0, 1, 15, 16, 62, 63, 64, 65, 127, 128}) {
        const QByteArray fill(200, 'a');
        for (const QByteArray &insert : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n"),
                                         QByteArray("\n\r"), QByteArray(1, '\0')}) {
            const QByteArray text = fill.left(at) + insert;
            texts << text + fill.left(130) + "\r\n" << text;
        }
    }
    // A file is read and checked in pieces: a CR LF, a lone CR and a lone
    // LF across the edge between two pieces.
    const qsizetype piece = LineList::ReadPiece;
    for (const QByteArray &across : {QByteArray("\r\n"), QByteArray("\rx"), QByteArray("x\n")})
        texts << QByteArray(piece - 1, 'a') + across + "\r\n";
    // Random texts, mostly saved-form lines with a stray break now and then.
    quint32 state = 12345;
    auto next = [&state] {
        return state = state * 1664525u + 1013904223u;
    };
    for (int n = 0; n < 2000; ++n) {
        QByteArray text;
        const int length = int(next() % 400);
        while (text.size() < length) {
            const quint32 r = next() % 100;
            text += r < 80 ? QByteArray("x")
                : r < 97   ? QByteArray("\r\n")
                : r < 98   ? QByteArray("\r")
                : r < 99   ? QByteArray("\n")
                           : QByteArray(1, '\0');
        }
        texts << text << text + "\r\n";
    }
    for (const QByteArray &text : std::as_const(texts)) {
        const QByteArray expected = LineList::fromText(text).text();
        QCOMPARE(LineList::normalized(text), expected);
        writeRaw(path("n.txt"), text);
        bool complete = false;
        QCOMPARE(LineList::readText(path("n.txt"), &complete), expected);
        QCOMPARE(complete, !text.contains('\0'));
        // The lines are counted in the same steps and pieces.
        const qint64 count = LineList::fromText(text).count();
        if (count >= 1)
            QCOMPARE(passedLimit(path("n.txt"), {0, count}), std::nullopt);
        if (count >= 2)
            QCOMPARE(passedLimit(path("n.txt"), {0, count - 1}), TextTooLarge::Limit::Lines);
        // Compared as saved without being copied: with its own saved form,
        // and with texts one line end or one byte away.
        QVERIFY(LineList::sameWhenSaved(text, expected));
        QVERIFY(LineList::sameWhenSaved(expected, text));
        for (const QByteArray &other : {text + "\r\n", text + "\r", text + "x",
                                        text.chopped(qMin(1, text.size())), QByteArray("x") + text}) {
            QCOMPARE(LineList::sameWhenSaved(text, other), expected == LineList::fromText(other).text());
            QCOMPARE(LineList::sameWhenSaved(other, text), expected == LineList::fromText(other).text());
        }
    }
}

void TestLineList::utf8CheckedWhileReading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("utf8");
    const QByteArray run(LineList::ReadPiece, 'a'); // up to the edge of the first piece
    const QByteArray japanese("\xE6\x97\xA5"); // 日
    const QByteArray emoji("\xF0\x9F\x98\x80"); // 😀
    QTest::newRow("short") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\r\n") << true;
    QTest::newRow("3 bytes, 1 before the edge") << run.left(run.size() - 1) + japanese + "\r\n" << true;
    QTest::newRow("3 bytes, 2 before the edge") << run.left(run.size() - 2) + japanese + "\r\n" << true;
    QTest::newRow("4 bytes, 2 before the edge") << run.left(run.size() - 2) + emoji + "\r\n" << true;
    QTest::newRow("4 bytes, 3 before the edge, lone LF") << run.left(run.size() - 3) + emoji + "\n" << true;
    QTest::newRow("Latin-1 right after the edge") << run + "\xE9\r\n" << false;
    QTest::newRow("Latin-1 after a long run") << run.left(1000) + "\xE9" + run.left(1000) << false;
    QTest::newRow("lead byte before the edge, then ASCII") << run.left(run.size() - 1)
            + "\xE6"
              "ab\r\n" << false;
    QTest::newRow("cut short at the end") << run.left(run.size() - 1) + japanese.left(2) << false;
    QTest::newRow("surrogate across the edge") << run.left(run.size() - 1) + "\xED\xA0\x80" << false;
    QTest::newRow("UTF-8 before a NUL") << japanese + QByteArray(1, '\0') + "x" << false;
}

// A file is checked for UTF-8 piece by piece as it is read: a character
// across the edge of two pieces is whole, a byte that is not UTF-8 is seen
// wherever it stands. Only a whole file, up to its end, counts as UTF-8.
void TestLineList::utf8CheckedWhileReading()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, utf8);
    QCOMPARE(utf8, !file.contains('\0') && TextEncoding::invalidUtf8Offset(file) < 0);
    writeRaw(path("n.txt"), file);
    bool complete = false;
    bool checked = !utf8;
    const QByteArray text
        = LineList::readNativeText(QFile::encodeName(path("n.txt")), &complete, {}, &checked);
    QCOMPARE(checked, utf8);
    QCOMPARE(text, LineList::normalized(file));
}

void TestLineList::fileErrors_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("message");

    QTest::newRow("folder in place of the file, load")
        << "dir:f.txt"
        << "f.txt" << true << QStringLiteral("ファイル %1 は開けません");
    QTest::newRow("missing file, load") << ""
                                        << "none.txt" << true << QStringLiteral("ファイル %1 は開けません");
    QTest::newRow("missing folder, save")
        << ""
        << "missing/f.txt" << false << QStringLiteral("ファイル %1 を作成できません");
    QTest::newRow("file in place of the folder, save")
        << "file:plain"
        << "plain/f.txt" << false << QStringLiteral("ファイル %1 を作成できません");
    QTest::newRow("folder in place of the file, save")
        << "dir:f.txt"
        << "f.txt" << false << QStringLiteral("ファイル %1 を作成できません");
}

void TestLineList::fileErrors()
{
    QFETCH(QString, setup);
    QFETCH(QString, target);
    QFETCH(bool, load);
    QFETCH(QString, message);

    if (setup.startsWith("dir:"))
        QVERIFY(QDir(m_dir->path()).mkpath(setup.mid(4)));
    else if (setup.startsWith("file:"))
        writeRaw(path(setup.mid(5)), "x");

    const QString file = path(target);
    LineList list({"kept"});
    if (load)
        QCOMPARE(failureOf([&] { list.loadFromFile(file); }), message.arg(file));
    else
        QCOMPARE(failureOf([&] { list.saveToFile(file); }), message.arg(file));
    QCOMPARE(list.lines(), QList<QByteArray> {"kept"});
}

// A write that fails part way (here: the file size limit, as on a full disk)
// reports the write error and leaves the previous file as it was, with no
// temporary file behind.
void TestLineList::failedWriteKeepsPreviousFile()
{
    const QString file = path("f.txt");
    writeRaw(file, "previous\r\n");

    QString message;
    failureUnderFileSizeLimit(
        1024,
        [&] {
            LineList({QByteArray(64 * 1024, 'x'), QByteArray(64 * 1024, 'y')}).saveToFile(file);
        },
        &message);

    QCOMPARE(message, QStringLiteral("ストリームへの書き込みエラー"));
    QCOMPARE(readRaw(file), QByteArray("previous\r\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList {"f.txt"});
}

void TestLineList::limits_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<QString>("passed"); // "bytes", "lines" or empty

    const QByteArray ten("1\r\n2\r\n3\r\n4\r\n");
    QTest::newRow("no limits") << ten << qint64(0) << qint64(0) << "";
    QTest::newRow("bytes at the limit") << ten << qint64(12) << qint64(0) << "";
    QTest::newRow("one byte over") << ten << qint64(11) << qint64(0) << "bytes";
    QTest::newRow("lines at the limit") << ten << qint64(0) << qint64(4) << "";
    QTest::newRow("one line over") << ten << qint64(0) << qint64(3) << "lines";
    QTest::newRow("bytes looked at first") << ten << qint64(11) << qint64(3) << "bytes";
    QTest::newRow("both within") << ten << qint64(12) << qint64(4) << "";
    QTest::newRow("a NUL ends the count")
        << QByteArray("a\r\n\0b\r\nc\r\n", 10) << qint64(0) << qint64(1) << "";
    QTest::newRow("lone CRs count") << QByteArray("y\ry\ry\r") << qint64(0) << qint64(2) << "lines";
    QTest::newRow("lone LFs count") << QByteArray("y\ny\ny\n") << qint64(0) << qint64(2) << "lines";
}

// A file past a limit is refused with the limit it passed and the file's
// path; one within them is read as usual.
void TestLineList::limits()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, bytes);
    QFETCH(qint64, lines);
    QFETCH(QString, passed);

    writeRaw(path("f.txt"), file);
    bool complete = false;
    try {
        const QByteArray text = LineList::readText(path("f.txt"), &complete, {bytes, lines});
        QVERIFY2(passed.isEmpty(), "read past a limit");
        QCOMPARE(text, LineList::fromText(file).text());
    } catch (const TextTooLarge &tooLarge) {
        QCOMPARE(tooLarge.limit() == TextTooLarge::Limit::Bytes ? "bytes" : "lines", passed);
        QCOMPARE(tooLarge.value(), passed == "bytes" ? bytes : lines);
        QCOMPARE(tooLarge.path(), path("f.txt"));
        QVERIFY2(tooLarge.message().contains(path("f.txt")), qPrintable(tooLarge.message()));
    }
}

QTEST_GUILESS_MAIN(TestLineList)
#include "tst_linelist.moc"
