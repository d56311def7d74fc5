// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "TestFiles.h"
#include "core/Failure.h"
#include "core/FileBatch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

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
    QTest::addColumn<int>("mode");

    QTest::newRow("new, umask 022") << 0022 << -1 << 0644;
    QTest::newRow("new, umask 077") << 0077 << -1 << 0600;
    QTest::newRow("new, umask 002") << 0002 << -1 << 0664;
    QTest::newRow("new, umask 000") << 0000 << -1 << 0666;
    QTest::newRow("new, umask 027") << 0027 << -1 << 0640;
    QTest::newRow("replaced 0666, umask 077") << 0077 << 0666 << 0666;
    QTest::newRow("replaced 0600, umask 022") << 0022 << 0600 << 0600;
    QTest::newRow("replaced 0640, umask 002") << 0002 << 0640 << 0640;
}

void TestFileBatch::modeOfNewAndReplacedFiles()
{
    QFETCH(int, umask);
    QFETCH(int, oldMode);
    QFETCH(int, mode);
    const QString file = path(QStringLiteral("0.txt"));
    if (oldMode >= 0) {
        writeRaw(file, "old");
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(oldMode)), 0);
    }
    const mode_t saved = ::umask(mode_t(umask));
    const unsigned newMode = FileBatch::newFileMode();
    FileBatch batch;
    batch.add(file, "new");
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

QTEST_GUILESS_MAIN(TestFileBatch)
#include "tst_filebatch.moc"
