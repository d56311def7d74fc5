// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "TestFiles.h"
#include "core/Failure.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using TestFiles::failureOf;
using TestFiles::readRaw;
using TestFiles::writeRaw;

// Qt Test fixture for IniFile. Every test writes its INI file into the temporary folder that init
// creates, and reads it back from there.
class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each test function and before each of its data rows. Replacing
        // the pointer destroys the previous QTemporaryDir and its folder, so a file written for
        // one row cannot be seen by the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void integerValues_data();
    void integerValues();
    void booleanValues_data();
    void booleanValues();
    void lookupAndReplace_data();
    void lookupAndReplace();
    void missingFile();
    void fileErrors_data();
    void fileErrors();

private:
    // Joins a name onto the current temporary folder, so it is only valid once init has run.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::integerValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    // Must equal the default 77 that integerValues passes to readInteger. Rows that expect def are
    // values the parser must refuse as a whole, such as "12abc", rather than reading only their
    // leading digits.
    const int def = 77;
    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("blanks around") << QByteArray(" \t42 ") << 42;
    QTest::newRow("plus") << QByteArray("+5") << 5;
    QTest::newRow("leading zeros") << QByteArray("-007") << -7;
    QTest::newRow("-0") << QByteArray("-0") << 0;
    // The hex prefixes 0x, 0X, $, x and X are all accepted, and hex digits may be in either case.
    QTest::newRow("0x1F") << QByteArray("0x1F") << 31;
    QTest::newRow("0X1f") << QByteArray("0X1f") << 31;
    QTest::newRow("$1F") << QByteArray("$1F") << 31;
    QTest::newRow("x1f") << QByteArray("x1f") << 31;
    QTest::newRow("X1F") << QByteArray("X1F") << 31;
    // Hex values are read as 32-bit patterns and then taken as int. $FFFFFFFF gives -1 and
    // $80000000 gives the lowest int, while $100000000 needs 33 bits and falls back to the
    // default.
    QTest::newRow("$FFFFFFFF") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("$80000000") << QByteArray("$80000000") << int(0x80000000u);
    // Decimal values must fit in int exactly: 2147483647 and -2147483648 are read, and one step
    // beyond either end gives the default.
    QTest::newRow("2147483647") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("-2147483648") << QByteArray("-2147483648") << int(-2147483647 - 1);
    QTest::newRow("2147483648") << QByteArray("2147483648") << def;
    QTest::newRow("-2147483649") << QByteArray("-2147483649") << def;
    QTest::newRow("$100000000") << QByteArray("$100000000") << def;
    QTest::newRow("12abc") << QByteArray("12abc") << def;
    QTest::newRow("1 2") << QByteArray("1 2") << def;
    // A sign is accepted only before decimal digits, so "-$10" is refused.
    QTest::newRow("-$10") << QByteArray("-$10") << def;
    QTest::newRow("empty") << QByteArray("") << def;
    QTest::newRow("sign alone") << QByteArray("-") << def;
    QTest::newRow("$ alone") << QByteArray("$") << def;
    QTest::newRow("0x alone") << QByteArray("0x") << def;
    QTest::newRow("$G") << QByteArray("$1G") << def;
    QTest::newRow("decimal point") << QByteArray("1.0") << def;
}

void TestIniFile::integerValues()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    // The file uses CR LF line breaks, as a hand-edited file would.
    writeRaw(path("s.ini"), "[S]\r\nkey=" + value + "\r\n");
    const IniFile ini(path("s.ini"));
    QCOMPARE(ini.readInteger("S", "key", 77), expected);
}

void TestIniFile::booleanValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("withFalseDefault");
    QTest::addColumn<bool>("withTrueDefault");

    // A value that reads as an integer is true unless it is zero, so 2 and -1 are true and $0 is
    // false. Text that is not an integer, such as "yes", "true" or an empty value, gives back the
    // default, which the two expected columns show.
    QTest::newRow("1") << QByteArray("1") << true << true;
    QTest::newRow("0") << QByteArray("0") << false << false;
    QTest::newRow("2") << QByteArray("2") << true << true;
    QTest::newRow("-1") << QByteArray("-1") << true << true;
    QTest::newRow("$0") << QByteArray("$0") << false << false;
    QTest::newRow("yes") << QByteArray("yes") << false << true;
    QTest::newRow("true") << QByteArray("true") << false << true;
    QTest::newRow("empty") << QByteArray("") << false << true;
}

void TestIniFile::booleanValues()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, withFalseDefault);
    QFETCH(bool, withTrueDefault);

    writeRaw(path("s.ini"), "[HotKey]\r\nUsed=" + value + "\r\n");
    const IniFile ini(path("s.ini"));
    QCOMPARE(ini.readBool("HotKey", "Used", false), withFalseDefault);
    QCOMPARE(ini.readBool("HotKey", "Used", true), withTrueDefault);
}

void TestIniFile::lookupAndReplace_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("read");
    QTest::addColumn<QByteArray>("after");

    // Every row reads Window/Height (default -1), then writes Window/Height=9.
    QTest::newRow("no file content") << QByteArray() << -1 << QByteArray("[Window]\r\nHeight=9\r\n\r\n");
    // Section and key names match regardless of case. The saved header keeps the file's spelling
    // "wINDOW", while the replaced key takes the spelling "Height" given to writeInteger.
    QTest::newRow("names in other case")
        << QByteArray("[wINDOW]\r\nhEIGHT=5\r\n") << 5 << QByteArray("[wINDOW]\r\nHeight=9\r\n\r\n");
    // Blanks inside the brackets are ignored when matching, and the saved header drops them.
    QTest::newRow("[ Window ]") << QByteArray("[ Window ]\r\nHeight=5\r\n") << 5
                                << QByteArray("[Window]\r\nHeight=9\r\n\r\n");
    QTest::newRow("[WINDOW]") << QByteArray("[WINDOW]\r\nHeight=5\r\n") << 5
                              << QByteArray("[WINDOW]\r\nHeight=9\r\n\r\n");
    // Blanks around lines, names and values are stripped. For example, "Width = 3" is saved as
    // "Width=3", and every section is followed by one empty line.
    QTest::newRow("blanks around name and value")
        << QByteArray("  [Window]\t\r\n  height = 500  \r\nWidth = 3\r\n") << 500
        << QByteArray("[Window]\r\nHeight=9\r\nWidth=3\r\n\r\n");
    QTest::newRow("last key wins, only it is replaced")
        << QByteArray("[Window]\r\nHeight=1\r\nTop=2\r\nHeight=3\r\nLeft=4\r\n") << 3
        << QByteArray("[Window]\r\nHeight=1\r\nTop=2\r\nHeight=9\r\nLeft=4\r\n\r\n");
    // Sections with the same name are not joined. Only the last one, "[window]", is searched, so
    // the read gives -1 despite Height=1 in the first. The new key is then appended to that last
    // section.
    QTest::newRow("last section wins, only it is replaced")
        << QByteArray("[Window]\r\nHeight=1\r\n[Other]\r\na=b\r\n[window]\r\nTop=2\r\n") << -1
        << QByteArray(
               "[Window]\r\nHeight=1\r\n\r\n[Other]\r\na=b\r\n\r\n[window]\r\nTop=2\r\nHeight=9\r\n\r\n");
    // A missing section goes after all the others, and the existing sections and keys keep their
    // order unsorted.
    QTest::newRow("new section after all others, unknown kept in order")
        << QByteArray("[B]\r\nz=1\r\ny=2\r\n[A]\r\nx=3\r\n") << -1
        << QByteArray("[B]\r\nz=1\r\ny=2\r\n\r\n[A]\r\nx=3\r\n\r\n[Window]\r\nHeight=9\r\n\r\n");
    // Key lines before the first section, comment lines starting with ';' (also after blanks) and
    // empty lines are all left out of the saved file.
    QTest::newRow("comments, blank lines and lines before the first section dropped")
        << QByteArray("Height=1\r\n; c\r\n[Window]\r\n\r\n  ;Height=2\r\nHeight=3\r\n") << 3
        << QByteArray("[Window]\r\nHeight=9\r\n\r\n");
    // A line without '=' is kept, trimmed, but never matches a key, so Height is added as a new
    // line at the end of the section.
    QTest::newRow("line without = kept but never found")
        << QByteArray("[Window]\r\nHeight\r\n junk \r\n") << -1
        << QByteArray("[Window]\r\nHeight\r\njunk\r\nHeight=9\r\n\r\n");
    // The value starts after the first '='. "Height=1=2" has the value "1=2", which is no number,
    // so the read gives -1, yet that line is still the one replaced in place.
    QTest::newRow("value after the first =") << QByteArray("[Window]\r\nHeight=1=2\r\nX = a = b\r\n") << -1
                                             << QByteArray("[Window]\r\nHeight=9\r\nX=a = b\r\n\r\n");
    // Codes 0 to 32 are stripped; DEL is not, so "7<DEL>" is no number.
    QTest::newRow("CR, LF and control characters") << QByteArray("[Window]\rA=1\n\x01Height\x1f=\t7\x7f\r\n")
                                                   << -1 << QByteArray("[Window]\r\nA=1\r\nHeight=9\r\n\r\n");
    // The length 24 includes the NUL byte. Everything after the NUL, including "[X]", is lost on
    // saving.
    QTest::newRow("NUL ends the text") << QByteArray("[Window]\r\nHeight=4\r\n\0[X]\r\n", 24) << 4
                                       << QByteArray("[Window]\r\nHeight=9\r\n\r\n");
}

// Reads from a file written by hand, replaces one key, and saves: the file then
// holds the rewritten copy byte for byte.
void TestIniFile::lookupAndReplace()
{
    QFETCH(QByteArray, before);
    QFETCH(int, read);
    QFETCH(QByteArray, after);

    const QString file = path("s.ini");
    writeRaw(file, before);
    IniFile ini(file);
    QCOMPARE(ini.readInteger("Window", "Height", -1), read);
    ini.writeInteger("Window", "Height", 9);
    ini.updateFile();
    QCOMPARE(readRaw(file), after);
}

// A missing file reads as empty and is created at the first save; written values
// read back as written.
void TestIniFile::missingFile()
{
    const QString file = path("new.ini");
    IniFile ini(file);
    // Reading a missing file gives the defaults and does not create the file.
    QCOMPARE(ini.readInteger("HotKey", "vk", 3), 3);
    QCOMPARE(ini.readBool("HotKey", "Used", true), true);
    QVERIFY(!QFile::exists(file));

    ini.writeInteger("HotKey", "vk", -1);
    ini.writeBool("HotKey", "Used", true);
    // "VK" matches the earlier "vk" and replaces it in place, taking the new spelling. That is why
    // the saved file has a single VK line before Used.
    ini.writeInteger("HotKey", "VK", int(0x80000000u));
    QCOMPARE(ini.readInteger("hotkey", "vk", 0), int(0x80000000u));
    QCOMPARE(ini.readBool("HotKey", "used", false), true);
    ini.updateFile();
    // writeBool stores true as 1, and the lowest int is saved in decimal, not hex.
    QCOMPARE(readRaw(file), QByteArray("[HotKey]\r\nVK=-2147483648\r\nUsed=1\r\n\r\n"));
}

void TestIniFile::fileErrors_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");

    // The setup column is "dir:NAME" to make a folder, "file:NAME" to write a one-byte file, or
    // empty to prepare nothing.
    QTest::newRow("folder in place of the file") << "dir:s.ini"
                                                 << "s.ini" << QStringLiteral("ファイル %1 は開けません");
    QTest::newRow("missing folder") << ""
                                    << "missing/s.ini" << QStringLiteral("ファイル %1 を作成できません");
    QTest::newRow("file in place of the folder")
        << "file:plain"
        << "plain/s.ini" << QStringLiteral("ファイル %1 を作成できません");
}

// An unreadable file fails on opening; a file that cannot be created fails on
// saving; both messages name the path.
void TestIniFile::fileErrors()
{
    QFETCH(QString, setup);
    QFETCH(QString, target);
    QFETCH(QString, message);

    if (setup.startsWith("dir:"))
        QVERIFY(QDir(m_dir->path()).mkpath(setup.mid(4)));
    else if (setup.startsWith("file:"))
        writeRaw(path(setup.mid(5)), "x");

    const QString file = path(target);
    // failureOf runs the lambda and returns the message of the failure it raises. The expected
    // message holds the full path through arg.
    QCOMPARE(failureOf([&] {
                 IniFile ini(file);
                 ini.writeInteger("Window", "Height", 1);
                 ini.updateFile();
             }),
             message.arg(file));
}

// Builds main() for the test without a GUI application.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
