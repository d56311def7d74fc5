// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "TestFiles.h"
#include "core/Failure.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

using TestFiles::crlf;
using TestFiles::failureOf;
using TestFiles::readRaw;
using TestFiles::writeRaw;

// The main window as its form layout places it.
std::unique_ptr<QWidget> layoutWindow()
{
    auto window = std::make_unique<QWidget>();
    // The rectangle equals the defaults that the fresh file in settingsFile_data writes (Left=182,
    // Top=102, Width=431, Height=334), so rows whose file gives no usable size or place expect
    // this geometry unchanged.
    window->setGeometry(182, 102, 431, 334);
    return window;
}

// Marker for the before column: settingsFile writes no file when it sees this value, which keeps
// the no-file row apart from the empty-file row, where a zero-length file is written.
const QByteArray MissingFile = "<no file>";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Qt calls init before every test function and every data row, so each row starts in a
        // new, empty folder; replacing the pointer destroys the previous QTemporaryDir, and that
        // removes its contents.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void paths_data();
    void paths();
    void settingsFile_data();
    void settingsFile();
    void fieldsRead();
    void fileErrors_data();
    void fileErrors();

private:
    // Joins a name under the current temporary folder, so it is valid only after init has created
    // m_dir.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The ini file is the executable's name with its last extension replaced by .ini, or .ini appended
// when there is none, in the executable's own folder; a dot in a folder name is not taken as an
// extension.
void TestSettings::paths_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("iniFile");

    QTest::newRow("no extension") << "quillet"
                                  << ""
                                  << "quillet.ini";
    QTest::newRow("extension replaced") << "quillet.bin"
                                        << ""
                                        << "quillet.ini";
    QTest::newRow("last extension only") << "quillet.x.y"
                                         << ""
                                         << "quillet.x.ini";
    QTest::newRow("dot in a folder name") << "a.b/quillet"
                                          << "a.b/"
                                          << "a.b/quillet.ini";
    QTest::newRow("dot in a folder and the name") << "a.b/q.exe"
                                                  << "a.b/"
                                                  << "a.b/q.ini";
}

void TestSettings::paths()
{
    QFETCH(QString, executable);
    QFETCH(QString, folder);
    QFETCH(QString, iniFile);

    // The a.b folder is made for every row; rows whose executable lies directly in the temporary
    // folder simply do not use it.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a.b")));
    auto window = layoutWindow();
    const Settings settings(window.get(), path(executable));
    // folder is either empty or ends in a slash, so appDir always ends in one: for "a.b/q.exe" it
    // is <tmp>/a.b/, and Tabs.ini and Memo/ are appended to it directly.
    const QString appDir = m_dir->path() + QLatin1Char('/') + folder;
    QCOMPARE(settings.appDir, appDir);
    QCOMPARE(settings.iniFileName, path(iniFile));
    QCOMPARE(settings.tabsFileName, appDir + QStringLiteral("Tabs.ini"));
    QCOMPARE(settings.memoDir, appDir + QStringLiteral("Memo/"));
}

void TestSettings::settingsFile_data()
{
    // before is the file written ahead of the run, window is the main window's geometry right
    // after construction, and after is the exact file once load and save have run.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QByteArray>("after");

    const QRect layout(182, 102, 431, 334);
    // This is the whole file written when nothing usable is read: three sections in a fixed order,
    // each closed by a blank line, with ConfigWindow copying the main window's geometry.
    const QByteArray fresh
        = crlf({"[Window]", "Height=334", "Width=431", "Top=102", "Left=182", "RunTasktray=0", "",
                "[ConfigWindow]", "Height=334", "Width=431", "Top=102", "Left=182", "", "[HotKey]", "Used=0",
                "fsModifiers=0", "vk=0", ""});
    QTest::newRow("no file") << MissingFile << layout << fresh;
    QTest::newRow("empty file") << QByteArray() << layout << fresh;
    QTest::newRow("comments only") << QByteArray("; a\r\n\r\n;b") << layout << fresh;
    // Section and key names match regardless of case. The comment and blank line before the first
    // section are dropped, and a key that is present is rewritten in the writer's spelling with
    // its spacing removed. Missing Window keys follow it inside its section, the unknown section
    // and its junk line stay in place, and absent sections are appended.
    QTest::newRow("edited by hand")
        << crlf({"; my settings", "", "[window]", "height = 500", "runtasktray=1", "[Extra]", "Note=abc",
                 "junk"})
        << QRect(182, 102, 431, 500)
        << crlf({"[window]",   "Height=500",    "RunTasktray=1", "Width=431", "Top=102", "Left=182",
                 "",           "[Extra]",       "Note=abc",      "junk",      "",        "[ConfigWindow]",
                 "Height=500", "Width=431",     "Top=102",       "Left=182",  "",        "[HotKey]",
                 "Used=0",     "fsModifiers=0", "vk=0",          ""});
    // vk=$FFFFFFFF is read as hex and written back as the signed -1, Used=2 and RunTaskTray=-1
    // become 1, and a file holding every section keeps its own section order.
    QTest::newRow("every value set") << crlf(
        {"[HotKey]", "vk=$FFFFFFFF", "fsModifiers=6", "Used=2", "[ConfigWindow]", "Left=1", "Top=2",
         "Width=3", "Height=4", "[WINDOW]", "Left=-5", "Top=6", "Width=300", "Height=200", "RunTaskTray=-1"})
                                     << QRect(-5, 6, 300, 200)
                                     << crlf({"[HotKey]", "vk=-1", "fsModifiers=6", "Used=1", "",
                                              "[ConfigWindow]", "Left=1", "Top=2", "Width=3", "Height=4", "",
                                              "[WINDOW]", "Left=-5", "Top=6", "Width=300", "Height=200",
                                              "RunTasktray=1", ""});
    // The spaces inside the brackets are dropped on writing, both Height lines remain, and the
    // window and ConfigWindow both take 410, the later one.
    QTest::newRow("two Height lines, the last counts")
        << crlf({"[ Window ]", "Height=400", "Height=410"}) << QRect(182, 102, 431, 410)
        << crlf({"[Window]", "Height=400", "Height=410", "Width=431", "Top=102", "Left=182", "RunTasktray=0",
                 "", "[ConfigWindow]", "Height=410", "Width=431", "Top=102", "Left=182", "", "[HotKey]",
                 "Used=0", "fsModifiers=0", "vk=0", ""});
    // The offscreen platform's screen is 800x800.
    QTest::newRow("size larger than the screen cut down to it")
        << crlf({"[Window]", "Height=2147483647", "Width=2147483647", "Top=102", "Left=182"})
        << QRect(0, 0, 800, 800)
        << crlf({"[Window]", "Height=800", "Width=800", "Top=0", "Left=0", "RunTasktray=0", "",
                 "[ConfigWindow]", "Height=800", "Width=800", "Top=0", "Left=0", "", "[HotKey]", "Used=0",
                 "fsModifiers=0", "vk=0", ""});
    // A zero or negative width or height falls back to the 431x334 default, while the place from
    // the file (60, 50) is kept.
    QTest::newRow("size not positive gives the default")
        << crlf({"[Window]", "Height=0", "Width=-2147483648", "Top=50", "Left=60"}) << QRect(60, 50, 431, 334)
        << crlf({"[Window]", "Height=334", "Width=431", "Top=50", "Left=60", "RunTasktray=0", "",
                 "[ConfigWindow]", "Height=334", "Width=431", "Top=50", "Left=60", "", "[HotKey]", "Used=0",
                 "fsModifiers=0", "vk=0", ""});
    // The nearest place on the screen: its bottom left corner.
    QTest::newRow("place far off brought onto the screen")
        << crlf({"[Window]", "Height=300", "Width=400", "Top=2147483647", "Left=-2147483648"})
        << QRect(0, 500, 400, 300)
        << crlf({"[Window]", "Height=300", "Width=400", "Top=500", "Left=0", "RunTasktray=0", "",
                 "[ConfigWindow]", "Height=300", "Width=400", "Top=500", "Left=0", "", "[HotKey]", "Used=0",
                 "fsModifiers=0", "vk=0", ""});
    // Values that do not parse as whole numbers fall back to the defaults. The missing HotKey key
    // is appended after the keys already in that section, and the absent ConfigWindow section
    // comes last.
    QTest::newRow("unreadable values give the defaults")
        << crlf({"[Window]", "Height=12abc", "Width=", "[HotKey]", "Used=yes", "vk=1 2"}) << layout
        << crlf({"[Window]", "Height=334", "Width=431", "Top=102", "Left=182", "RunTasktray=0", "",
                 "[HotKey]", "Used=0", "vk=0", "fsModifiers=0", "", "[ConfigWindow]", "Height=334",
                 "Width=431", "Top=102", "Left=182", ""});
}

// A run that changes nothing: construction applies the window geometry, the
// start-up read and the shut-down write follow; the file is then exactly this.
void TestSettings::settingsFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QRect, window);
    QFETCH(QByteArray, after);

    const QString iniFile = path("quillet.ini");
    // Only the marker leaves the folder without a settings file.
    if (before != MissingFile)
        writeRaw(iniFile, before);
    auto mainWindow = layoutWindow();
    Settings settings(mainWindow.get(), path("quillet"));
    // Checked before load, because the geometry is expected to be in place as soon as the
    // constructor returns.
    QCOMPARE(mainWindow->geometry(), window);
    settings.load();
    settings.save();
    QCOMPARE(readRaw(iniFile), after);
    // The fresh file has 134 characters on 18 lines, and two bytes of CR LF per line make 170.
    if (before == MissingFile)
        QCOMPARE(after.size(), 170);
}

void TestSettings::fieldsRead()
{
    // No settings file exists yet, so this first object reads only defaults.
    auto mainWindow = layoutWindow();
    {
        Settings settings(mainWindow.get(), path("quillet"));
        settings.load();
        // Without a file, the dialog rectangle takes the main window's geometry.
        QCOMPARE(QRect(settings.dialogLeft, settings.dialogTop, settings.dialogWidth, settings.dialogHeight),
                 mainWindow->geometry());
        QCOMPARE(settings.hotKeyUsed, false);
        QCOMPARE(settings.hotKeyModifiers, 0);
        QCOMPARE(settings.hotKeyVk, 0u);
        QCOMPARE(settings.startInTray, false);
    }
    // Names are all lower case. used=-1 and runtasktray=2 count as true, fsmodifiers=x0F is hex
    // (15), and vk=-1 is read as the unsigned 0xFFFFFFFF.
    writeRaw(path("quillet.ini"),
             crlf({"[window]", "runtasktray=2", "[configwindow]", "left=10", "top=20", "width=30",
                   "height=40", "[hotkey]", "used=-1", "fsmodifiers=x0F", "vk=-1"}));
    // A second object on the same window reads the file just written.
    Settings settings(mainWindow.get(), path("quillet"));
    settings.load();
    QCOMPARE(QRect(settings.dialogLeft, settings.dialogTop, settings.dialogWidth, settings.dialogHeight),
             QRect(10, 20, 30, 40));
    QCOMPARE(settings.hotKeyUsed, true);
    QCOMPARE(settings.hotKeyModifiers, 15);
    QCOMPARE(settings.hotKeyVk, 0xFFFFFFFFu);
    QCOMPARE(settings.startInTray, true);

    // The settings dialog's values are what the next save writes.
    settings.hotKeyUsed = false;
    // The top bit set, so the save must write it as the signed -2147483648.
    settings.hotKeyVk = 0x80000000u;
    settings.startInTray = false;
    settings.save();
    const QByteArray saved = readRaw(path("quillet.ini"));
    // The lower-case section name from the file is kept while its keys take the writer's spelling.
    QVERIFY2(saved.contains("\r\n[hotkey]\r\nUsed=0\r\nfsModifiers=15\r\nvk=-2147483648\r\n"),
             saved.constData());
    QVERIFY2(saved.contains("RunTasktray=0\r\n"), saved.constData());
}

void TestSettings::fileErrors_data()
{
    // setup names what to place in the folder first: "dir:" plus a name makes a folder, "file:"
    // plus a name a one-byte file, and empty adds nothing.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("message");

    QTest::newRow("folder in place of the settings file")
        << "dir:quillet.ini"
        << "quillet" << QStringLiteral("ファイル %1 は開けません");
    QTest::newRow("missing folder") << ""
                                    << "missing/quillet" << QStringLiteral("ファイル %1 を作成できません");
    QTest::newRow("file in place of the folder")
        << "file:plain"
        << "plain/quillet" << QStringLiteral("ファイル %1 を作成できません");
}

// An unreadable settings file stops the construction; one that cannot be
// created fails the shut-down write; both name the settings file.
void TestSettings::fileErrors()
{
    QFETCH(QString, setup);
    QFETCH(QString, executable);
    QFETCH(QString, message);

    // mid(4) and mid(5) strip the prefixes "dir:" and "file:".
    if (setup.startsWith("dir:"))
        QVERIFY(QDir(m_dir->path()).mkpath(setup.mid(4)));
    else if (setup.startsWith("file:"))
        writeRaw(path(setup.mid(5)), "x");

    auto mainWindow = layoutWindow();
    // For "missing/quillet" this is <tmp>/missing/quillet.ini, the path the message has to name.
    const QString iniFile = path(executable + QStringLiteral(".ini"));
    // Construction, load and save all run inside the lambda, so one check covers the row that
    // fails on construction and the rows that fail only on save.
    QCOMPARE(failureOf([&] {
                 Settings settings(mainWindow.get(), path(executable));
                 settings.load();
                 settings.save();
             }),
             message.arg(iniFile));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
