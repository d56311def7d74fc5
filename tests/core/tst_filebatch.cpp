// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "TestFiles.h"
#include "core/Failure.h"
#include "core/FileBatch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using TestFiles::failureOf;
using TestFiles::readRaw;
using TestFiles::writeRaw;

class TestFileBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void manyFilesInOneBatch();
    void failuresStayWithTheirFiles();
    void batchNotCommitted();
    void staleTemporariesAreRemovedAndNothingElse();
    void writesFollowLinks_data();
    void writesFollowLinks();
    void modeOfNewAndReplacedFiles_data();
    void modeOfNewAndReplacedFiles();
    void createNewNeverReplaces_data();
    void createNewNeverReplaces();
    void copiesTakeTheModeOfTheirFile();
    void linksOfOtherUsers_data();
    void linksOfOtherUsers();
    void diskFull_data();
    void diskFull();
    void diskFullReport_data();
    void diskFullReport();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Every entry below the folder, links with their targets, and every
    // file with its bytes.
    QStringList tree() const
    {
        QStringList out;
        QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString name = QDir(m_dir->path()).relativeFilePath(info.filePath());
            if (info.isSymLink())
                out.append(name + QStringLiteral(" -> ") + QFile::decodeName(readLinkOf(info.filePath())));
            else if (info.isDir())
                out.append(name + QLatin1Char('/'));
            else
                out.append(name + QLatin1Char('=') + QString::fromUtf8(readRaw(info.filePath())));
        }
        out.sort();
        return out;
    }
    static QByteArray readLinkOf(const QString &path)
    {
        char target[4096];
        const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
        return size < 0 ? QByteArray() : QByteArray(target, size);
    }
    QStringList entries() const
    {
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// More files than are flushed in one group: new files and files written over,
// one through a link and one with its own permissions, all land whole and
// nothing else is left in the folder.
void TestFileBatch::manyFilesInOneBatch()
{
    const int count = 150;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names.append(QStringLiteral("n%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        if (i % 2 == 0)
            writeRaw(path(names.last()), "old\r\n");
    }
    QVERIFY(QFile::setPermissions(path(names.at(0)), QFile::ReadOwner | QFile::WriteOwner));
    QTemporaryDir elsewhere;
    writeRaw(elsewhere.filePath(QStringLiteral("target.txt")), "old\r\n");
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target.txt")), path(QStringLiteral("link.txt"))));

    FileBatch batch;
    for (int i = 0; i < count; ++i)
        QCOMPARE(batch.add(path(names.at(i)), QByteArray::number(i) + "\r\n"), i);
    QCOMPARE(batch.add(path(QStringLiteral("link.txt")), "through the link\r\n"), count);
    QVERIFY(batch.commit().isEmpty());

    for (int i = 0; i < count; ++i)
        QCOMPARE(readRaw(path(names.at(i))), QByteArray::number(i) + "\r\n");
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(QFile::permissions(path(names.at(0))) & ~userBits, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(QFileInfo(path(QStringLiteral("link.txt"))).isSymLink());
    QCOMPARE(readRaw(elsewhere.filePath(QStringLiteral("target.txt"))), QByteArray("through the link\r\n"));
    QCOMPARE(entries(), QStringList {QStringLiteral("link.txt")} + names);
}

// A file that cannot be made fails when it is added, one that cannot be put
// in place fails at the commit; each failure names its own file by number and
// the other files land.
void TestFileBatch::failuresStayWithTheirFiles()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.txt")));
    writeRaw(path(QStringLiteral("late.txt")), "old\r\n");

    FileBatch batch;
    QCOMPARE(batch.add(path(QStringLiteral("a.txt")), "a\r\n"), 0);
    QCOMPARE(failureOf([&] { batch.add(path(QStringLiteral("folder.txt")), "x\r\n"); }),
             FileMessages::cannotCreate(path(QStringLiteral("folder.txt"))));
    QCOMPARE(batch.add(path(QStringLiteral("late.txt")), "late\r\n"), 2);
    QCOMPARE(batch.add(path(QStringLiteral("b.txt")), "b\r\n"), 3);
    // late.txt turns into a folder with a file in it before the commit.
    QVERIFY(QFile::remove(path(QStringLiteral("late.txt"))));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("late.txt/inside")));

    const QMap<int, QString> failures = batch.commit();
    QCOMPARE(failures,
             (QMap<int, QString> {{2, FileMessages::cannotCreate(path(QStringLiteral("late.txt")))}}));
    QCOMPARE(readRaw(path(QStringLiteral("a.txt"))), QByteArray("a\r\n"));
    QCOMPARE(readRaw(path(QStringLiteral("b.txt"))), QByteArray("b\r\n"));
    QCOMPARE(entries(), (QStringList {"a.txt", "b.txt", "folder.txt", "late.txt"}));
}

// A batch given up before its commit changes no file and leaves nothing.
void TestFileBatch::batchNotCommitted()
{
    writeRaw(path(QStringLiteral("a.txt")), "old\r\n");
    {
        FileBatch batch;
        batch.add(path(QStringLiteral("a.txt")), "new\r\n");
        batch.add(path(QStringLiteral("b.txt")), "new\r\n");
    }
    QCOMPARE(readRaw(path(QStringLiteral("a.txt"))), QByteArray("old\r\n"));
    QCOMPARE(entries(), QStringList {"a.txt"});
}

// What a write cut short by a crash leaves behind is removed at the next
// start; anything that merely looks similar stays.
void TestFileBatch::staleTemporariesAreRemovedAndNothingElse()
{
    const QString dir = m_dir->path();
    const QStringList stale = {".quillet-a1B2c3.tmp", ".quillet-zzzzzz.tmp"};
    const QStringList kept
        = {".quillet-abc.tmp", ".quillet-abcdefg.tmp", "notes.txt.backup", "0.txt", "x.tmp", ".quillet.lock"};
    for (const QString &name : stale + kept)
        writeRaw(dir + QLatin1Char('/') + name, "x");
    QCOMPARE(FileBatch::removeStaleTemporaries(dir), int(stale.size()));
    for (const QString &name : stale)
        QVERIFY2(!QFile::exists(dir + QLatin1Char('/') + name), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFile::exists(dir + QLatin1Char('/') + name), qPrintable(name));
    // A successful write leaves no temporary of its own.
    FileBatch batch;
    batch.add(dir + QStringLiteral("/0.txt"), "new\r\n");
    QVERIFY(batch.commit().isEmpty());
    QCOMPARE(FileBatch::removeStaleTemporaries(dir), 0);
    QCOMPARE(readRaw(dir + QStringLiteral("/0.txt")), QByteArray("new\r\n"));
}

// The notes live in Memo/, beside a folder outside/. Each fixture entry is a
// folder ("name/"), a file holding "old" ("name") or a link ("name -> target";
// "@" in a target stands for the test's folder). A write to the path lands in
// the file given, or fails with the message given ("outside:FILE", "loop",
// "cannot"); a failed write changes nothing, and no link is ever replaced.
void TestFileBatch::writesFollowLinks_data()
{
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("plain file") << QStringList {"Memo/0.txt"} << "Memo/0.txt"
                                << "Memo/0.txt";
    QTest::newRow("new file") << QStringList {} << "Memo/0.txt"
                              << "Memo/0.txt";
    QTest::newRow("link to a file in the folder")
        << QStringList {"Memo/1.txt", "Memo/0.txt -> 1.txt"} << "Memo/0.txt"
        << "Memo/1.txt";
    QTest::newRow("chain of links out of the folder")
        << QStringList {"outside/t2.txt", "outside/hop -> t2.txt", "Memo/t.txt -> ../outside/hop"}
        << "Memo/t.txt"
        << "outside/t2.txt";
    QTest::newRow("absolute link") << QStringList {"outside/t2.txt", "Memo/t.txt -> @/outside/t2.txt"}
                                   << "Memo/t.txt"
                                   << "outside/t2.txt";
    QTest::newRow("link through a linked folder")
        << QStringList {"outside/x.txt", "far -> outside", "Memo/0.txt -> ../far/x.txt"} << "Memo/0.txt"
        << "outside/x.txt";
    QTest::newRow("dangling link in the folder") << QStringList {"Memo/0.txt -> 1.txt"} << "Memo/0.txt"
                                                 << "Memo/1.txt";
    QTest::newRow("dangling link into a subfolder")
        << QStringList {"Memo/sub/", "Memo/0.txt -> sub/1.txt"} << "Memo/0.txt"
        << "Memo/sub/1.txt";
    QTest::newRow("dangling chain that comes back in")
        << QStringList {"outside/hop -> ../Memo/back.txt", "Memo/0.txt -> ../outside/hop"} << "Memo/0.txt"
        << "Memo/back.txt";
    QTest::newRow("dangling link out of the folder")
        << QStringList {"Memo/0.txt -> ../outside/new.txt"} << "Memo/0.txt"
        << "outside:outside/new.txt";
    QTest::newRow("dangling absolute link out of the folder")
        << QStringList {"Memo/0.txt -> @/outside/new.txt"} << "Memo/0.txt"
        << "outside:outside/new.txt";
    QTest::newRow("dangling end of a chain out of the folder")
        << QStringList {"outside/hop -> t2.txt", "Memo/t.txt -> ../outside/hop"} << "Memo/t.txt"
        << "outside:outside/t2.txt";
    QTest::newRow("dangling link through a linked subfolder")
        << QStringList {"Memo/in -> ../outside", "Memo/0.txt -> in/new.txt"} << "Memo/0.txt"
        << "outside:outside/new.txt";
    QTest::newRow("link to itself") << QStringList {"Memo/0.txt -> 0.txt"} << "Memo/0.txt"
                                    << "loop";
    QTest::newRow("two links in a loop")
        << QStringList {"Memo/0.txt -> ../outside/a", "outside/a -> ../Memo/0.txt"} << "Memo/0.txt"
        << "loop";
    QTest::newRow("link into a missing folder") << QStringList {"Memo/0.txt -> nowhere/1.txt"} << "Memo/0.txt"
                                                << "cannot";
}

void TestFileBatch::writesFollowLinks()
{
    QFETCH(QStringList, fixture);
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    QDir root(m_dir->path());
    QVERIFY(root.mkpath(QStringLiteral("Memo")) && root.mkpath(QStringLiteral("outside")));
    for (const QString &entry : fixture) {
        const qsizetype arrow = entry.indexOf(QStringLiteral(" -> "));
        if (arrow >= 0) {
            QString target = entry.mid(arrow + 4);
            target.replace(QLatin1Char('@'), m_dir->path());
            QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                               QFile::encodeName(this->path(entry.left(arrow))).constData()),
                     0);
        } else if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(root.mkpath(entry));
        } else {
            writeRaw(this->path(entry), "old");
        }
    }
    const QStringList before = tree();

    QString expectedMessage;
    if (outcome.startsWith(QStringLiteral("outside:")))
        expectedMessage = FileMessages::linkLeadsOutside(this->path(path), this->path(outcome.mid(8)));
    else if (outcome == QStringLiteral("loop"))
        expectedMessage = FileMessages::linkLoops(this->path(path));
    else if (outcome == QStringLiteral("cannot"))
        expectedMessage = FileMessages::cannotCreate(this->path(path));

    FileBatch batch;
    QCOMPARE(failureOf([&] { batch.add(this->path(path), "new"); }), expectedMessage);
    QVERIFY(batch.commit().isEmpty());
    if (!expectedMessage.isEmpty()) {
        QCOMPARE(tree(), before);
        return;
    }
    QCOMPARE(FileBatch::finalTarget(this->path(path)), QFileInfo(this->path(outcome)).canonicalFilePath());
    QStringList expected = before;
    expected.removeOne(outcome + QStringLiteral("=old"));
    expected.append(outcome + QStringLiteral("=new"));
    expected.sort();
    QCOMPARE(tree(), expected);
}

// A new file gets 0666 less the umask; a file written over keeps its mode
// whatever the umask.
void TestFileBatch::modeOfNewAndReplacedFiles_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("oldMode"); // -1: no file yet
    QTest::addColumn<int>("given"); // the mode asked for a new file; -1: none
    QTest::addColumn<int>("mode");

    QTest::newRow("new, umask 022") << 0022 << -1 << -1 << 0644;
    QTest::newRow("new, umask 077") << 0077 << -1 << -1 << 0600;
    QTest::newRow("new, umask 002") << 0002 << -1 << -1 << 0664;
    QTest::newRow("new, umask 000") << 0000 << -1 << -1 << 0666;
    QTest::newRow("new, umask 027") << 0027 << -1 << -1 << 0640;
    QTest::newRow("replaced 0666, umask 077") << 0077 << 0666 << -1 << 0666;
    QTest::newRow("replaced 0600, umask 022") << 0022 << 0600 << -1 << 0600;
    QTest::newRow("replaced 0640, umask 002") << 0002 << 0640 << -1 << 0640;
    // A new file for a note that had one (renamed) takes that file's mode.
    QTest::newRow("new, given 0600, umask 022") << 0022 << -1 << 0600 << 0600;
    QTest::newRow("new, given 0664, umask 077") << 0077 << -1 << 0664 << 0664;
    QTest::newRow("replaced 0640, given 0600") << 0022 << 0640 << 0600 << 0640;
}

void TestFileBatch::modeOfNewAndReplacedFiles()
{
    QFETCH(int, umask);
    QFETCH(int, oldMode);
    QFETCH(int, given);
    QFETCH(int, mode);
    const QString file = path(QStringLiteral("0.txt"));
    if (oldMode >= 0) {
        writeRaw(file, "old");
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(oldMode)), 0);
    }
    const mode_t saved = ::umask(mode_t(umask));
    const unsigned newMode = FileBatch::newFileMode();
    FileBatch batch;
    batch.add(file, "new", given < 0 ? std::nullopt : std::optional<unsigned>(given));
    const QMap<int, QString> failures = batch.commit();
    ::umask(saved);

    QCOMPARE(newMode, unsigned(0666 & ~umask));
    QVERIFY(failures.isEmpty());
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), mode);
    QCOMPARE(readRaw(file), QByteArray("new"));
}

void TestFileBatch::createNewNeverReplaces_data()
{
    QTest::addColumn<QString>("before"); // what stands at the name: "", "file", "link", "dangling"
    QTest::addColumn<bool>("created");

    QTest::newRow("free name") << QString() << true;
    QTest::newRow("a file") << QStringLiteral("file") << false;
    QTest::newRow("a link to a file") << QStringLiteral("link") << false;
    QTest::newRow("a dangling link") << QStringLiteral("dangling") << false;
}

// A new file is made whole, with the mode the umask gives; a name that is
// taken, even by a link to nothing, keeps what stands there, and no temporary
// is left either way.
void TestFileBatch::createNewNeverReplaces()
{
    QFETCH(QString, before);
    QFETCH(bool, created);
    const QString file = path(QStringLiteral("copy.txt"));
    if (before == "file")
        writeRaw(file, "old");
    writeRaw(path(QStringLiteral("target.txt")), "target");
    if (before == "link")
        QVERIFY(QFile::link(QStringLiteral("target.txt"), file));
    if (before == "dangling")
        QVERIFY(QFile::link(QStringLiteral("nothing.txt"), file));
    const QStringList treeBefore = tree();

    const mode_t saved = ::umask(0027);
    const bool result = FileBatch::createNew(file, "new\r\n");
    ::umask(saved);

    QCOMPARE(result, created);
    if (created) {
        QCOMPARE(readRaw(file), QByteArray("new\r\n"));
        struct stat status = {};
        QCOMPARE(::lstat(QFile::encodeName(file).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 07777), 0640);
        QCOMPARE(entries(), (QStringList {"copy.txt", "target.txt"}));
    } else {
        QCOMPARE(tree(), treeBefore);
    }
}

// The copy of a note's other version is as private as the note's file:
// copied, it takes the file's mode; made from bytes, the mode given.
void TestFileBatch::copiesTakeTheModeOfTheirFile()
{
    const QString note = path(QStringLiteral("0.txt"));
    writeRaw(note, "private\r\n");
    QCOMPARE(::chmod(QFile::encodeName(note).constData(), 0600), 0);
    QCOMPARE(FileBatch::modeOfNative(QFile::encodeName(note)), std::optional<unsigned>(0600));
    QCOMPARE(FileBatch::modeOfNative(QFile::encodeName(path(QStringLiteral("none.txt")))), std::nullopt);

    const mode_t saved = ::umask(0022);
    const bool copied = FileBatch::createNewCopy(path(QStringLiteral("copy.txt")), QFile::encodeName(note));
    const bool made = FileBatch::createNew(path(QStringLiteral("made.txt")), "x", 0600);
    const bool plain = FileBatch::createNew(path(QStringLiteral("plain.txt")), "x");
    ::umask(saved);
    QVERIFY(copied && made && plain);
    for (const auto &[name, mode] : {std::pair {"copy.txt", 0600}, {"made.txt", 0600}, {"plain.txt", 0644}}) {
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(path(QString::fromLatin1(name))).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 07777), mode);
    }
    QCOMPARE(readRaw(path(QStringLiteral("copy.txt"))), QByteArray("private\r\n"));
}

// A link is followed when this user, root or the owner of its folder made
// it; in a folder another user may write, that user's link in place of a
// note would lead our writes (and the copy of the note's other version) to a
// private file of ours. Nothing is written or copied through such a link,
// and the message names it. (Links of this user are in writesFollowLinks.)
void TestFileBatch::linksOfOtherUsers_data()
{
    QTest::addColumn<QString>("owned"); // what the other user owns: "link", "hop", "folder and link"
    QTest::addColumn<QString>("refused"); // the link named in the message; empty: followed

    QTest::newRow("another user's link in the folder") << "link"
                                                       << "Memo/0.txt";
    QTest::newRow("another user's link further along the chain") << "hop"
                                                                 << "outside/hop";
    QTest::newRow("the link of the folder's owner") << "folder and link" << QString();
}

void TestFileBatch::linksOfOtherUsers()
{
    QFETCH(QString, owned);
    QFETCH(QString, refused);
    if (::geteuid() != 0)
        QSKIP("a link owned by another user takes root to make");
    constexpr uid_t other = 54321; // no user of the machine
    QDir root(m_dir->path());
    QVERIFY(root.mkpath(QStringLiteral("Memo")) && root.mkpath(QStringLiteral("outside")));
    const QByteArray secret = QFile::encodeName(path(QStringLiteral("outside/secret.txt")));
    writeRaw(QFile::decodeName(secret), "secret");
    QCOMPARE(::chmod(secret.constData(), 0600), 0);
    const QByteArray link = QFile::encodeName(path(QStringLiteral("Memo/0.txt")));
    const QByteArray hop = QFile::encodeName(path(QStringLiteral("outside/hop")));
    if (owned == "hop") {
        QCOMPARE(::symlink("../outside/hop", link.constData()), 0);
        QCOMPARE(::symlink("secret.txt", hop.constData()), 0);
        QCOMPARE(::lchown(hop.constData(), other, other), 0);
    } else {
        QCOMPARE(::symlink("../outside/secret.txt", link.constData()), 0);
        QCOMPARE(::lchown(link.constData(), other, other), 0);
    }
    if (owned == "folder and link")
        QCOMPARE(::chown(QFile::encodeName(path(QStringLiteral("Memo"))).constData(), other, other), 0);
    const QStringList before = tree();

    FileBatch batch;
    const QString message = failureOf([&] { batch.add(QFile::decodeName(link), "new"); });
    QVERIFY(batch.commit().isEmpty());
    const QString copyMessage
        = failureOf([&] { FileBatch::createNewCopy(path(QStringLiteral("Memo/0 (copy).txt")), link); });
    if (refused.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(copyMessage, QString());
        QCOMPARE(readRaw(QFile::decodeName(secret)), QByteArray("new"));
        return;
    }
    QCOMPARE(message, FileMessages::untrustedLink(path(refused), QStringLiteral("uid 54321")));
    QCOMPARE(copyMessage, message);
    QCOMPARE(tree(), before);
}

// A disk with no room left: the failure says so (not a mere write error) and
// is of the kind that freeing room cures; the file keeps what it held and no
// temporary is left, whichever way the file was to be written.
void TestFileBatch::diskFull_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"replace", "new", "createNew", "createNewCopy"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestFileBatch::diskFull()
{
    QFETCH(QString, how);
    if (::geteuid() != 0)
        QSKIP("mounting a small disk takes root");
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", disk})
        != 0)
        QSKIP("cannot mount here");
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {disk}); });
    const QString file = disk + QStringLiteral("/0.txt");
    if (how == "replace")
        writeRaw(file, "old");
    {
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray chunk(4096, 'x');
        while (filler.write(chunk) == chunk.size()) { }
        while (filler.write("x", 1) == 1) { }
    }
    const QStringList before = QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray bytes(100000, 'n');
    const QString source = path(QStringLiteral("source.txt"));
    writeRaw(source, bytes);

    Failure::Kind kind = Failure::Kind::Other;
    QString message;
    try {
        if (how == "createNew") {
            FileBatch::createNew(file, bytes);
        } else if (how == "createNewCopy") {
            FileBatch::createNewCopy(file, QFile::encodeName(source));
        } else {
            FileBatch batch;
            batch.add(file, bytes);
            QVERIFY(batch.commit().isEmpty());
        }
    } catch (const Failure &failure) {
        kind = failure.kind();
        message = failure.message();
    }
    QCOMPARE(message, FileMessages::diskFull(file));
    QCOMPARE(kind, Failure::Kind::DiskFull);
    QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    if (how == "replace")
        QCOMPARE(readRaw(file), QByteArray("old"));
}

// The failures of an automatic save are told once per cause: every file a
// full disk refuses is the same cause, and the message then adds that the
// text is kept until there is room.
void TestFileBatch::diskFullReport_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("causes");
    QTest::addColumn<bool>("kept"); // whether the report says the text is kept

    const QString full = FileMessages::diskFull(QString());
    const QString a = FileMessages::diskFull("/n/Memo/a.txt");
    const QString b = FileMessages::quotaFull("/n/Memo/b.txt");
    const QString other = FileMessages::cannotCreate("/n/Memo/c.txt");
    QTest::newRow("one file, disk full") << QStringList {a} << QStringList {full} << true;
    QTest::newRow("two files, disk and quota full") << QStringList {a, b} << QStringList {full} << true;
    QTest::newRow("another failure beside") << QStringList {other, a} << QStringList {other, full} << true;
    QTest::newRow("no disk full") << QStringList {other} << QStringList {other} << false;
    QTest::newRow("write error") << QStringList {FileMessages::writeError() + " (/n/Memo/a.txt)"}
                                 << QStringList {FileMessages::writeError() + " (/n/Memo/a.txt)"} << false;
}

void TestFileBatch::diskFullReport()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, causes);
    QFETCH(bool, kept);
    QCOMPARE(FileMessages::causes(messages), causes);
    const QString report = FileMessages::autosaveReport(messages);
    QCOMPARE(report, kept ? messages.join('\n') + '\n' + FileMessages::keptUntilRoom() : messages.join('\n'));
    QVERIFY(FileMessages::diskFull("/x").contains(QStringLiteral("ディスクがいっぱい")));
}

QTEST_GUILESS_MAIN(TestFileBatch)
#include "tst_filebatch.moc"
