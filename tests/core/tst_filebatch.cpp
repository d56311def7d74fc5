#include "TestFiles.h"
#include "core/Failure.h"
#include "core/FileBatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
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

QTEST_GUILESS_MAIN(TestFileBatch)
#include "tst_filebatch.moc"
