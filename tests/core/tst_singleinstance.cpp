// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_runtime = m_dir->filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(m_runtime));
        QCOMPARE(::chmod(QFile::encodeName(m_runtime).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    }
    void cleanup() { qputenv("XDG_RUNTIME_DIR", m_saved); }

    void runtimeFolderOnlyWhenPrivate_data();
    void runtimeFolderOnlyWhenPrivate();
    void socketIsPrivateAndFollowsTheFolder();
    void lockInRuntimeFolderWhenTheFolderRefusesIt_data();
    void lockInRuntimeFolderWhenTheFolderRefusesIt();
    void secondCopyAsksTheFirstToShow();

private:
    QByteArray m_saved;
    QString m_runtime;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The runtime folder is used only when it is a folder of ours that no one
// else may enter.
void TestSingleInstance::runtimeFolderOnlyWhenPrivate_data()
{
    QTest::addColumn<QString>("kind"); // "folder", "file", "missing", "relative", "unset"
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreignOwner");
    QTest::addColumn<bool>("used");

    QTest::newRow("private folder") << "folder" << 0700 << false << true;
    QTest::newRow("readable by all") << "folder" << 0755 << false << false;
    QTest::newRow("enterable by all") << "folder" << 0711 << false << false;
    QTest::newRow("group may write") << "folder" << 0770 << false << false;
    QTest::newRow("another user's") << "folder" << 0700 << true << false;
    QTest::newRow("a file") << "file" << 0700 << false << false;
    QTest::newRow("missing") << "missing" << 0 << false << false;
    QTest::newRow("relative") << "relative" << 0 << false << false;
    QTest::newRow("unset") << "unset" << 0 << false << false;
}

void TestSingleInstance::runtimeFolderOnlyWhenPrivate()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(bool, foreignOwner);
    QFETCH(bool, used);
    const QString path = m_dir->filePath(QStringLiteral("candidate"));
    const QByteArray native = QFile::encodeName(path);
    if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkdir(path));
    if (kind == QStringLiteral("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (kind == QStringLiteral("folder") || kind == QStringLiteral("file"))
        QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);
    if (foreignOwner) {
        if (::getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    }
    if (kind == QStringLiteral("unset"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", kind == QStringLiteral("relative") ? QByteArray("runtime") : native);

    QCOMPARE(SingleInstance::runtimeFolder(), used ? path : QString());
    const SingleInstance instance(m_dir->path());
    if (used) {
        QVERIFY(instance.serverName().startsWith(path + QLatin1Char('/')));
        QVERIFY(instance.runtimeLockFileName().startsWith(path + QLatin1Char('/')));
    } else {
        // Today's name in the temporary folder, made from the user and the folder.
        QVERIFY(instance.serverName().startsWith(QStringLiteral("quillet-%1-").arg(::getuid())));
        QVERIFY(instance.runtimeLockFileName().isEmpty());
    }
}

// The same folder reached through a link has the same socket; another
// folder has another.
void TestSingleInstance::socketIsPrivateAndFollowsTheFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("other"))));
    QVERIFY(QFile::link(folder, m_dir->filePath(QStringLiteral("link"))));
    const SingleInstance direct(folder);
    const SingleInstance linked(m_dir->filePath(QStringLiteral("link")));
    const SingleInstance other(m_dir->filePath(QStringLiteral("other")));
    QCOMPARE(QFileInfo(direct.serverName()).absolutePath(), m_runtime);
    QCOMPARE(linked.serverName(), direct.serverName());
    QVERIFY(other.serverName() != direct.serverName());
}

// A folder that refuses the lock file (here one that does not exist) keeps a
// second copy out all the same through the runtime folder; without one, both
// run as before.
void TestSingleInstance::lockInRuntimeFolderWhenTheFolderRefusesIt_data()
{
    QTest::addColumn<bool>("withRuntimeFolder");
    QTest::addColumn<bool>("secondRuns");
    QTest::newRow("runtime folder") << true << false;
    QTest::newRow("no runtime folder") << false << true;
}

void TestSingleInstance::lockInRuntimeFolderWhenTheFolderRefusesIt()
{
    QFETCH(bool, withRuntimeFolder);
    QFETCH(bool, secondRuns);
    if (!withRuntimeFolder)
        qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = m_dir->filePath(QStringLiteral("missing/app"));
    SingleInstance first(folder);
    QVERIFY(first.acquire());
    QVERIFY(!QFile::exists(first.lockFileName()));
    QCOMPARE(QFile::exists(first.runtimeLockFileName()), withRuntimeFolder);
    SingleInstance second(folder);
    QCOMPARE(second.acquire(), secondRuns);
}

// The second copy's "show" reaches the first through the socket in the
// runtime folder.
void TestSingleInstance::secondCopyAsksTheFirstToShow()
{
    const QString folder = m_dir->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkdir(folder));
    SingleInstance first(folder);
    QVERIFY(first.acquire());
    QSignalSpy shown(&first, &SingleInstance::commandReceived);
    SingleInstance second(folder);
    QVERIFY(!second.acquire());
    QVERIFY(second.notifyRunningCopy());
    QVERIFY(shown.wait(10000));
    QVERIFY(QFileInfo(first.serverName()).exists());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
