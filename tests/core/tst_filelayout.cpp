// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/CommandLine.h"
#include "core/DesktopEntry.h"
#include "core/FileLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Where a run keeps its files, the command line that chooses it, and the Exec
// line of the autostart entry.
class TestFileLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void xdgFolders_data();
    void xdgFolders();
    void layouts_data();
    void layouts();
    void portableFallback_data();
    void portableFallback();
    void makeFoldersCreatesPrivateParents();
    void commandLine_data();
    void commandLine();
    void execQuoting_data();
    void execQuoting();
    void autostartWriteAndRemove();
};

// Empty or relative values fall back to folders under the home, which is given with a trailing
// slash yet joined without a doubled one; absolute values are kept, cleaned of doubled slashes,
// "." and "..", and lose any trailing slash.
void TestFileLayout::xdgFolders_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("data");

    QTest::newRow("unset") << ""
                           << ""
                           << "/home/u/.config"
                           << "/home/u/.local/share";
    QTest::newRow("set") << "/c"
                         << "/d/"
                         << "/c"
                         << "/d";
    // Both "c" and "./d" are relative, so both fall back to the defaults.
    QTest::newRow("relative ignored") << "c"
                                      << "./d"
                                      << "/home/u/.config"
                                      << "/home/u/.local/share";
    // Traced: "/x//y/../c" collapses the doubled slash, then "y/.." cancels out, leaving "/x/c".
    QTest::newRow("cleaned") << "/x//y/../c"
                             << "/d/./e"
                             << "/x/c"
                             << "/d/e";
}

void TestFileLayout::xdgFolders()
{
    QFETCH(QString, configHome);
    QFETCH(QString, dataHome);
    // The arguments are the home folder first, then the values given for the config home and the
    // data home.
    const XdgFolders xdg = XdgFolders::from(QStringLiteral("/home/u/"), configHome, dataHome);
    QTEST(xdg.configHome, "config");
    QTEST(xdg.dataHome, "data");
}

// "which" indexes the layouts array built in layouts(), so the rows must stay in the order of that
// array. Folder paths end with a slash, and the per-user layout keeps settings under the config
// home and the notebook under the data home, so it has two folders to create.
void TestFileLayout::layouts_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("notebook");
    QTest::addColumn<QStringList>("create");

    const QStringList none;
    QTest::newRow("portable") << 0 << "/opt/q/quillet.ini"
                              << "/opt/q/" << QStringList {"/opt/q/"};
    QTest::newRow("per user") << 1 << "/c/quillet/quillet.ini"
                              << "/d/quillet/" << QStringList {"/c/quillet/", "/d/quillet/"};
    QTest::newRow("notebook folder") << 2 << "/n/b/quillet.ini"
                                     << "/n/b/" << QStringList {"/n/b/"};
    // "/n/b//" must come out the same as "/n/./b" in the row above.
    QTest::newRow("notebook folder, trailing slashes") << 3 << "/n/b/quillet.ini"
                                                       << "/n/b/" << QStringList {"/n/b/"};
}

void TestFileLayout::layouts()
{
    QFETCH(int, which);
    const XdgFolders xdg {QStringLiteral("/c"), QStringLiteral("/d")};
    const QString exe = QStringLiteral("/opt/q/quillet");
    // The order here is the order of the "which" column: portable, per user, then the same
    // notebook folder spelled two ways.
    const FileLayout layouts[] = {FileLayout::portable(exe), FileLayout::perUserFolders(xdg),
                                  FileLayout::notebookFolder(QStringLiteral("/n/./b"), exe),
                                  FileLayout::notebookFolder(QStringLiteral("/n/b//"), exe)};
    const FileLayout &layout = layouts[which];
    QTEST(layout.settingsFile, "settings");
    QTEST(layout.notebookDir, "notebook");
    // notebookDir ends with '/', so the tabs file and the Memo folder are plain appends to it.
    QCOMPARE(layout.tabsFile(), layout.notebookDir + QStringLiteral("Tabs.ini"));
    QCOMPARE(layout.memoDir(), layout.notebookDir + QStringLiteral("Memo/"));
    QTEST(layout.foldersToCreate(), "create");
    QVERIFY(layout.describe().contains(layout.settingsFile));
}

// The rows expect a fall back to per-user folders only when the folder beside the program cannot
// be written and holds neither Tabs.ini nor Memo; a settings file there alone does not keep the
// portable layout.
void TestFileLayout::portableFallback_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("notebook"); // what the folder already holds
    QTest::addColumn<bool>("perUser");

    QTest::newRow("writable, empty") << true << "" << false;
    QTest::newRow("writable, with a notebook") << true << "Tabs.ini" << false;
    QTest::newRow("read-only, empty") << false << "" << true;
    QTest::newRow("read-only, with a list") << false << "Tabs.ini" << false;
    QTest::newRow("read-only, with Memo") << false << "Memo" << false;
    QTest::newRow("read-only, settings only") << false << "quillet.ini" << true;
}

void TestFileLayout::portableFallback()
{
    QFETCH(bool, writable);
    QFETCH(QString, notebook);
    QFETCH(bool, perUser);
    // The read-only rows rest on permission bits, which do not stop root.
    if (!writable && ::geteuid() == 0)
        QSKIP("root writes into any folder; the e2e tier runs this as an ordinary user");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/app");
    QVERIFY(QDir().mkpath(folder));
    // "Memo" is made as a folder, any other name as an empty file.
    if (notebook == QLatin1String("Memo"))
        QVERIFY(QDir(folder).mkdir(notebook));
    else if (!notebook.isEmpty())
        QVERIFY(QFile(folder + QLatin1Char('/') + notebook).open(QIODevice::WriteOnly));
    // Owner read and execute are kept, so the folder can still be listed while writes fail.
    if (!writable)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    const XdgFolders xdg {dir.path() + QStringLiteral("/c"), dir.path() + QStringLiteral("/d")};
    const FileLayout layout = FileLayout::forPortableBuild(folder + QStringLiteral("/quillet"), xdg);
    // Write access is restored before any check, so a failed check that returns early still leaves
    // QTemporaryDir able to delete the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(layout.perUser(), perUser);
    QCOMPARE(layout.kind, perUser ? FileLayout::Kind::PerUserFallback : FileLayout::Kind::Portable);
    QCOMPARE(layout.notebookDir,
             perUser ? dir.path() + QStringLiteral("/d/quillet/") : folder + QLatin1Char('/'));
}

// makeFolders is expected to create every missing parent, to succeed again on a path that exists,
// to leave no group-read, other-read or other-write bit on what it made, and to fail where a file
// blocks the path.
void TestFileLayout::makeFoldersCreatesPrivateParents()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString deep = dir.path() + QStringLiteral("/a/b/c");
    QVERIFY(makeFolders(deep));
    QVERIFY(makeFolders(deep)); // already there
    // Both the topmost parent it created and the deepest folder are checked.
    for (const QString &made : {dir.path() + QStringLiteral("/a"), deep}) {
        QCOMPARE(QFile::permissions(made) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
    QFile blocker(dir.path() + QStringLiteral("/file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    QVERIFY(!makeFolders(blocker.fileName() + QStringLiteral("/sub")));
}

void TestFileLayout::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("remote");
    QTest::addColumn<QString>("notebook");
    QTest::addColumn<bool>("autostartOn");

    using A = CommandLine::Action;
    using R = CommandLine::Remote;
    // Each row gets "quillet" put first as the program name; the defaults mean no remote, no
    // notebook and autostart off. The enums are stored as int columns and compared as ints in
    // commandLine().
    auto row = [](const char *name, QStringList args, A action, R remote = R::None, QString notebook = {},
                  bool on = false) {
        args.prepend(QStringLiteral("quillet"));
        QTest::newRow(name) << args << int(action) << int(remote) << notebook << on;
    };
    row("nothing", {}, A::Run);
    row("help", {"--help"}, A::Help);
    row("-h", {"-h"}, A::Help);
    row("version", {"--version"}, A::Version);
    // --help wins even when combined, and autostartOn is still expected to read the "on" given
    // before it.
    row("help wins over autostart", {"--autostart", "on", "--help"}, A::Help, R::None, {}, true);
    row("notebook", {"--notebook", "/n"}, A::Run, R::None, "/n");
    row("notebook with =", {"--notebook=rel/dir"}, A::Run, R::None, "rel/dir");
    row("show", {"--show"}, A::Run, R::Show);
    row("hide on a notebook", {"--notebook", "/n", "--hide"}, A::Run, R::Hide, "/n");
    row("toggle", {"--toggle"}, A::Run, R::Toggle);
    row("autostart on", {"--autostart", "on"}, A::Autostart, R::None, {}, true);
    // The "--option=value" form is accepted for --autostart as for --notebook.
    row("autostart off with a notebook", {"--autostart=off", "--notebook", "/n"}, A::Autostart, R::None,
        "/n");
    row("write-stignore", {"--write-stignore"}, A::WriteSyncIgnore);
    row("write-stignore of a notebook", {"--notebook", "/n", "--write-stignore"}, A::WriteSyncIgnore, R::None,
        "/n");
    // --write-stignore may be combined with --notebook only; with --autostart or a remote the line
    // is a usage error.
    row("write-stignore and autostart", {"--write-stignore", "--autostart", "on"}, A::Usage);
    row("write-stignore and a remote", {"--write-stignore", "--show"}, A::Usage);
    row("unknown option", {"--bogus"}, A::Usage);
    row("positional argument", {"file.txt"}, A::Usage);
    row("autostart without a value", {"--autostart"}, A::Usage);
    row("autostart with another value", {"--autostart", "yes"}, A::Usage);
    row("two remotes", {"--show", "--hide"}, A::Usage);
    row("autostart and a remote", {"--autostart", "on", "--toggle"}, A::Usage);
    row("notebook twice", {"--notebook", "/a", "--notebook", "/b"}, A::Usage);
    row("empty notebook", {"--notebook", ""}, A::Usage);
}

void TestFileLayout::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    const CommandLine parsed = CommandLine::parse(arguments);
    QCOMPARE(int(parsed.action), action);
    // For a usage error only the message and the help text are checked; the other columns are not
    // compared.
    if (parsed.action == CommandLine::Action::Usage) {
        QVERIFY(!parsed.error.isEmpty());
        QVERIFY(parsed.helpText.contains(QStringLiteral("--notebook")));
        return;
    }
    QTEST(int(parsed.remote), "remote");
    QTEST(parsed.notebook, "notebook");
    QTEST(parsed.autostartOn, "autostartOn");
}

void TestFileLayout::execQuoting_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << QStringList {"/usr/bin/quillet"} << "/usr/bin/quillet";
    QTest::newRow("notebook") << QStringList {"/usr/bin/quillet", "--notebook", "/home/u/notes"}
                              << "/usr/bin/quillet --notebook /home/u/notes";
    QTest::newRow("space") << QStringList {"/opt/my apps/quillet"} << "\"/opt/my apps/quillet\"";
    // Traced: '"' becomes \" inside the quotes, then the string escape doubles its backslash, so
    // the line holds \\" (and likewise \\$ and \\`).
    QTest::newRow("quote, dollar, backquote") << QStringList {"/a\"b$c`d"} << "\"/a\\\\\"b\\\\$c\\\\`d\"";
    // One backslash becomes two by the Exec quoting, then four by the string escape.
    QTest::newRow("backslash") << QStringList {"/a\\b"} << "\"/a\\\\\\\\b\"";
    QTest::newRow("percent, no quotes needed") << QStringList {"/100%/q"} << "/100%%/q";
    QTest::newRow("percent and space") << QStringList {"/a b%c"} << "\"/a b%%c\"";
    QTest::newRow("reserved characters")
        << QStringList {"/x;y", "/p|q", "~", "a#b", "(c)"} << "\"/x;y\" \"/p|q\" \"~\" \"a#b\" \"(c)\"";
    QTest::newRow("single quote") << QStringList {"/it's"} << "\"/it's\"";
    QTest::newRow("new line and tab") << QStringList {"/a\nb\tc"} << "\"/a\\nb\\tc\"";
    // An empty argument is kept as a quoted "".
    QTest::newRow("empty argument") << QStringList {"/q", ""} << "/q \"\"";
    QTest::newRow("Japanese") << QStringList {"/ホーム/メモ"} << "/ホーム/メモ";
    QTest::newRow("equals sign is plain") << QStringList {"/a=b"} << "/a=b";
}

void TestFileLayout::execQuoting()
{
    QFETCH(QStringList, command);
    QTEST(DesktopEntry::execValue(command), "exec");
}

// autostartPath joins the config home, "autostart" and the id with ".desktop". removeAutostart
// returns an empty string when all went well, and its out-parameter tells whether a file was
// removed; a file that is not there is not an error.
void TestFileLayout::autostartWriteAndRemove()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path
        = DesktopEntry::autostartPath(dir.path() + QStringLiteral("/config"), QStringLiteral("x.y.Z"));
    QCOMPARE(path, dir.path() + QStringLiteral("/config/autostart/x.y.Z.desktop"));
    // It starts true, so the check below proves the call set it to false.
    bool removed = true;
    QCOMPARE(DesktopEntry::removeAutostart(path, &removed), QString()); // nothing there: nothing to do
    QVERIFY(!removed);
    const QString entry = DesktopEntry::autostartEntry(QStringLiteral("x.y.Z"), {QStringLiteral("/q")});
    QCOMPARE(DesktopEntry::writeAutostart(path, entry), QString());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file holds exactly the entry text, in UTF-8.
    QCOMPARE(QString::fromUtf8(written.readAll()), entry);
    QVERIFY(entry.contains(QStringLiteral("\nExec=/q\n")));
    QVERIFY(entry.contains(QStringLiteral("\nTryExec=/q\n")));
    QVERIFY(entry.contains(QStringLiteral("\nIcon=x.y.Z\n")));
    QCOMPARE(DesktopEntry::removeAutostart(path, &removed), QString());
    QVERIFY(removed);
    QVERIFY(!QFile::exists(path));

    // TryExec names the program alone, as a plain string: no Exec quoting, no
    // doubled %, only the string escapes; the arguments stay in Exec.
    const QString odd = DesktopEntry::autostartEntry(
        QStringLiteral("x.y.Z"),
        {QStringLiteral("/my apps/50% \"q\"\\\n"), QStringLiteral("--notebook"), QStringLiteral("/n")});
    QVERIFY2(odd.contains(QStringLiteral("\nTryExec=/my apps/50% \"q\"\\\\\\n\n")), qPrintable(odd));
    QVERIFY(
        odd.contains(QStringLiteral("\nExec=\"/my apps/50%% \\\\\"q\\\\\"\\\\\\\\\\n\" --notebook /n\n")));

    // A folder where the file should be: a message, not a crash.
    QVERIFY(QDir().mkpath(path));
    QVERIFY(!DesktopEntry::writeAutostart(path, entry).isEmpty());
    // The out-parameter can be left out, and a folder in place of the file still gives a message.
    QVERIFY(!DesktopEntry::removeAutostart(path).isEmpty());
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestFileLayout)
#include "tst_filelayout.moc"
