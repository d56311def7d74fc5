// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/InstanceRules.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace InstanceRules;

// Qt Test runs each private slot below as a test and calls init before and cleanup after every
// one, once per data row. Each test therefore starts with a fresh temporary directory that holds a
// private runtime folder and a temporary folder, with XDG_RUNTIME_DIR and TMPDIR pointing at them.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Saved so that cleanup can give the caller's environment back, since several tests unset
        // or change both variables.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedTemp = qgetenv("TMPDIR");
        // A short name: the user's fixed folder in it must take a socket path.
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qsi-XXXXXX"));
        QVERIFY(m_dir->isValid());
        m_runtime = m_dir->filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(m_runtime));
        // A folder made by mkdir takes its mode from the umask, so it is set to 0700 here.
        // runtimeFolder uses only a folder that no one else may enter; without this the guard
        // would fall back to the fixed folder, and socketFollowsTheFolder's check that the socket
        // lies in m_runtime would fail.
        QCOMPARE(::chmod(QFile::encodeName(m_runtime).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        // The fixed folder used without a runtime folder goes here, not to /tmp.
        m_temp = m_dir->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkdir(m_temp));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        // fixedFolder is asked for the folder a 39-byte socket name would go to. If the path under
        // m_temp is too deep for that, the result lies outside m_temp and the guard tests would
        // write elsewhere, so the whole test stops here instead.
        QVERIFY2(fixedFolder(m_temp, ::getuid(), QString(39, QLatin1Char('s'))).startsWith(m_temp),
                 "the temporary folder's path is too long for these tests");
    }
    void cleanup()
    {
        // Runs after every test, including ones that unset XDG_RUNTIME_DIR or failed part-way, so
        // the next test's init starts from the caller's values.
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        if (m_savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTemp);
    }

    // Each _data slot fills a table, and Qt Test runs the slot of the same name once per row,
    // reading the columns with QFETCH.
    void placement_data();
    void placement();
    void keysFollowTheFolder_data();
    void keysFollowTheFolder();
    void folderAndPeerOwners_data();
    void folderAndPeerOwners();
    void lockContentRoundTrip();
    void legacyLocks_data();
    void legacyLocks();

    // From here on, real SingleInstance objects are built on the folders made in init, so these
    // tests touch the file system, local sockets and the event loop.
    void runtimeFolderOnlyWhenPrivate_data();
    void runtimeFolderOnlyWhenPrivate();
    void socketFollowsTheFolder();
    void secondCopyRefusedWithOrWithoutRuntimeFolder_data();
    void secondCopyRefusedWithOrWithoutRuntimeFolder();
    void secondCopyAsksTheFirstToShow_data();
    void secondCopyAsksTheFirstToShow();
    void requestLines_data();
    void requestLines();
    void requestTextKeepsOlderCopiesWorking();
    void tokenLineAloneWaitsForTheWord();
    void lockOfAGoneProcessDoesNotCount();
    void unsafeFixedFolderIsRefused_data();
    void unsafeFixedFolderIsRefused();
    void legacyLockNeverBlocks_data();
    void legacyLockNeverBlocks();
    void idleConnectionsAreCappedAndDropped();
    void socketOfAnotherUserIsNotTalkedTo();

private:
    // Gives a folder under the test's temporary directory, making it and any missing parents. The
    // result of mkpath is not checked; tests that need the folder to exist rely on later steps.
    QString folder(const QString &name)
    {
        const QString path = m_dir->filePath(name);
        QDir().mkpath(path);
        return path;
    }

    QByteArray m_savedRuntime;
    QByteArray m_savedTemp;
    QString m_runtime;
    QString m_temp;
    // Replaced by each init. Assigning a new unique_ptr destroys the previous QTemporaryDir, which
    // removes the previous test's folders with it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// ------------------------------------------------------------ pure rules

// The socket path always fits in a socket address: in the runtime folder when
// it can, else in the user's fixed folder.
void TestSingleInstance::placement_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("expected");

    // Its length of 39 bytes fixes the arithmetic of the rows below: the socket path is the chosen
    // folder, a slash and this name.
    const QString name = QStringLiteral("quillet-0123456789abcdef01234567.socket"); // 39 bytes
    // The sun_path of a Unix socket address holds 108 bytes including the terminating NUL, so at
    // most 107 are usable. Here a slash plus 66 'r' makes 67 bytes, and 67 + 1 + 39 = 107, which
    // just fits.
    const QString fits = QLatin1Char('/') + QString(107 - 1 - 1 - name.size(), QLatin1Char('r'));
    const QString tooLong = fits + QLatin1Char('r');
    const QString long80 = QLatin1Char('/') + QString(80, QLatin1Char('n'));
    QTest::newRow("short runtime folder") << "/run/user/1000"
                                          << "/tmp"
                                          << "/run/user/1000";
    QTest::newRow("runtime folder just fits") << fits << "/tmp" << fits;
    // 68 bytes of folder give 108 bytes of path, which leaves no room for the NUL, so the fixed
    // folder /tmp/quillet-1000 is chosen instead.
    QTest::newRow("one byte too long") << tooLong << "/tmp"
                                       << "/tmp/quillet-1000";
    // 81 + 1 + 39 = 121 bytes, too long, so the fixed folder is made in the given temporary
    // folder, which is short.
    QTest::newRow("runtime folder of 80 bytes") << long80 << "/var/tmp"
                                                << "/var/tmp/quillet-1000";
    QTest::newRow("no runtime folder") << ""
                                       << "/tmp"
                                       << "/tmp/quillet-1000";
    QTest::newRow("no runtime folder, TMPDIR") << ""
                                               << "/home/u/tmp/"
                                               << "/home/u/tmp/quillet-1000";
    // When the temporary folder is too long as well, /tmp is the last resort.
    QTest::newRow("both too long") << long80 << long80 << "/tmp/quillet-1000";
    // A relative temporary folder is not used at all, and /tmp is taken.
    QTest::newRow("relative temporary folder") << ""
                                               << "tmp"
                                               << "/tmp/quillet-1000";
    // The limit counts bytes, not characters: 5 + 30 × 3 = 95 bytes of folder, plus 1 + 39 = 135
    // bytes, exceeds 107 although the string has only 35 characters.
    QTest::newRow("multi-byte runtime path") << QStringLiteral("/run/") + QString(30, QChar(0x30E1)) << "/tmp"
                                             << "/tmp/quillet-1000"; // 95 bytes in UTF-8
}

void TestSingleInstance::placement()
{
    QFETCH(QString, runtime);
    QFETCH(QString, temp);
    QFETCH(QString, expected);
    const QString name = QStringLiteral("quillet-0123456789abcdef01234567.socket");
    // 1000 stands for the uid here; it shows up in the fixed folder's name, quillet-1000.
    const QString chosen = placeFolder(runtime, temp, 1000, name);
    QCOMPARE(chosen, expected);
    // Whichever folder is chosen, the full socket path must pass the same length rule the guard
    // applies.
    QVERIFY(socketPathFits(chosen + QLatin1Char('/') + name));
}

// A notebook is known by its folder's device and inode and by its canonical
// path: a link or bind mount shares the first, a folder made again at the
// same place the second.
void TestSingleInstance::keysFollowTheFolder_data()
{
    QTest::addColumn<QByteArray>("pathA");
    QTest::addColumn<quint64>("inodeA");
    QTest::addColumn<QByteArray>("pathB");
    QTest::addColumn<quint64>("inodeB"); // 0: the folder does not exist
    QTest::addColumn<bool>("sameIdentity");
    QTest::addColumn<bool>("samePath");

    QTest::newRow("same folder") << QByteArray("/n") << 7ull << QByteArray("/n") << 7ull << true << true;
    QTest::newRow("bind mount") << QByteArray("/n") << 7ull << QByteArray("/mnt/n") << 7ull << true << false;
    QTest::newRow("made again") << QByteArray("/n") << 7ull << QByteArray("/n") << 8ull << false << true;
    QTest::newRow("other folder") << QByteArray("/n") << 7ull << QByteArray("/m") << 8ull << false << false;
    QTest::newRow("not made yet") << QByteArray("/n") << 7ull << QByteArray("/n") << 0ull << false << true;
}

void TestSingleInstance::keysFollowTheFolder()
{
    QFETCH(QByteArray, pathA);
    QFETCH(quint64, inodeA);
    QFETCH(QByteArray, pathB);
    QFETCH(quint64, inodeB);
    QFETCH(bool, sameIdentity);
    QFETCH(bool, samePath);
    // The device is the same for every row, so only the inode and the path tell identities apart.
    // An inode of 0 marks a folder that does not exist.
    const auto identity = [](const QByteArray &path, quint64 inode) {
        FolderIdentity result;
        result.canonicalPath = path;
        result.exists = inode != 0;
        result.device = 42;
        result.inode = inode;
        return result;
    };
    const QStringList a = keys(identity(pathA, inodeA));
    const QStringList b = keys(identity(pathB, inodeB));
    QCOMPARE(a.size(), 2);
    // A missing folder has no device and inode to key on, so only its path key is made. An
    // existing one yields two keys, the identity key first and the path key last, and the two
    // contains checks below rely on that order.
    QCOMPARE(b.size(), inodeB ? 2 : 1);
    QCOMPARE(b.contains(a.first()), sameIdentity);
    QCOMPARE(b.contains(a.last()), samePath);
    for (const QString &key : a + b)
        QCOMPARE(key.size(), 32); // so one length check serves every name
}

void TestSingleInstance::folderAndPeerOwners_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<int>("verdict");

    // The same uid is passed to folderVerdict as ours, so owner 1000 means "our folder".
    const uint us = 1000;
    QTest::newRow("private folder") << true << true << us << 0700u << int(FolderVerdict::Safe);
    // Only the permission bits are compared, so the sticky bit on top of 0700 still passes.
    QTest::newRow("sticky bits do not matter") << true << true << us << 01700u << int(FolderVerdict::Safe);
    QTest::newRow("missing") << false << false << 0u << 0u << int(FolderVerdict::Missing);
    QTest::newRow("a link or a file") << true << false << us << 0700u << int(FolderVerdict::NotAFolder);
    QTest::newRow("another user's") << true << true << 1001u << 0700u << int(FolderVerdict::ForeignOwner);
    QTest::newRow("root's") << true << true << 0u << 0700u << int(FolderVerdict::ForeignOwner);
    // Any permission other than exactly rwx for the owner counts as open mode, whether it is wider
    // (0755, 0710) or narrower (0600, which would keep us from entering).
    QTest::newRow("readable by all") << true << true << us << 0755u << int(FolderVerdict::OpenMode);
    QTest::newRow("enterable by the group") << true << true << us << 0710u << int(FolderVerdict::OpenMode);
    QTest::newRow("not enterable by us") << true << true << us << 0600u << int(FolderVerdict::OpenMode);
}

void TestSingleInstance::folderAndPeerOwners()
{
    QFETCH(bool, exists);
    QFETCH(bool, isFolder);
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(int, verdict);
    const FolderVerdict got = folderVerdict(exists, isFolder, owner, mode, 1000);
    QCOMPARE(int(got), verdict);
    // The message is empty only for an accepted folder, and otherwise it must name the folder so
    // the user can find it.
    const QString problem = folderProblem(QStringLiteral("/tmp/quillet-1000"), got, owner, mode);
    QCOMPARE(problem.isEmpty(), got == FolderVerdict::Safe);
    if (got != FolderVerdict::Safe)
        QVERIFY(problem.contains(QStringLiteral("/tmp/quillet-1000")));
    // The same owner rule for the process behind a socket; an unknown one is refused.
    if (exists && isFolder)
        QCOMPARE(peerTrusted(true, owner, 1000), owner == 1000);
    // When the peer's credentials could not be read, the peer is refused even if the uid given
    // alongside is ours.
    QVERIFY(!peerTrusted(false, 1000, 1000));
}

void TestSingleInstance::lockContentRoundTrip()
{
    LockContent content;
    content.pid = 4242;
    content.bootId = "0b1e5e7a-7c8d-4e0f-9a1b-2c3d4e5f6a7b";
    content.startTime = 123456;
    content.socketPath = QStringLiteral("/run/user/1000/quillet-メモ.socket");
    // formatLock and parseLock must round-trip every field, including a socket path that is not
    // ASCII.
    const QByteArray data = formatLock(content);
    const LockContent back = parseLock(data);
    QCOMPARE(back.pid, content.pid);
    QCOMPARE(back.bootId, content.bootId);
    QCOMPARE(back.startTime, content.startTime);
    QCOMPARE(back.socketPath, content.socketPath);
    // A lock still being written names no socket yet.
    QVERIFY(parseLock(data.left(data.size() - 1)).socketPath.isEmpty());
    // Empty input does not fail; it simply names no socket, the same as a lock still being
    // written.
    QVERIFY(parseLock(QByteArray()).socketPath.isEmpty());
}

// A .quillet.lock in the notebook folder never stops a start; it is cleared
// away only when this machine left it and its process is surely gone.
void TestSingleInstance::legacyLocks_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<bool>("removable");

    // These are the lines of an older lock file: a process id, the program name, a host name, a
    // machine id and a boot id. They are matched against the MachineState built in legacyLocks.
    const QByteArray here = "4242\nquillet\nhere\nmachine-a\nboot-1\n";
    QTest::newRow("this machine, process gone") << here << false << true;
    QTest::newRow("this machine, process alive") << here << true << false;
    // A lock from an earlier boot is removable even if a process with that id is alive now, since
    // the id cannot belong to the same process.
    QTest::newRow("this machine, an earlier boot")
        << QByteArray("4242\nquillet\nhere\nmachine-a\nboot-0\n") << true << true;
    QTest::newRow("another machine") << QByteArray("4242\nquillet\nthere\nmachine-b\nboot-9\n") << false
                                     << false;
    // A matching host name is not enough: the machine id must match too.
    QTest::newRow("same host name, another machine id")
        << QByteArray("4242\nquillet\nhere\nmachine-b\nboot-9\n") << false << false;
    // The three-line older format has only a host name to compare, and that is enough for it.
    QTest::newRow("old format, this host") << QByteArray("4242\nquillet\nhere\n") << false << true;
    QTest::newRow("old format, another host") << QByteArray("4242\nquillet\nthere\n") << false << false;
    QTest::newRow("not a lock") << QByteArray("hello\n") << false << false;
    // Data that is not a lock, and empty data, are never cleared away.
    QTest::newRow("empty") << QByteArray() << false << false;
}

void TestSingleInstance::legacyLocks()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, alive);
    QFETCH(bool, removable);
    const MachineState machine {"here", "machine-a", "boot-1"};
    // alive is passed in rather than looked up, so the rule can be tested without real processes.
    QCOMPARE(legacyLockRemovable(data, machine, alive), removable);
}

// ------------------------------------------------------------ the guard

// The runtime folder is used only when it is a folder of ours that no one
// else may enter; otherwise the user's fixed folder in the temporary folder.
void TestSingleInstance::runtimeFolderOnlyWhenPrivate_data()
{
    QTest::addColumn<QString>("kind"); // "folder", "file", "missing", "relative", "unset"
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreignOwner");
    QTest::addColumn<bool>("used");

    // Only a private folder of ours is taken; even 0711, where others may only enter, is refused.
    QTest::newRow("private folder") << "folder" << 0700 << false << true;
    QTest::newRow("readable by all") << "folder" << 0755 << false << false;
    QTest::newRow("enterable by all") << "folder" << 0711 << false << false;
    QTest::newRow("group may write") << "folder" << 0770 << false << false;
    QTest::newRow("another user's") << "folder" << 0700 << true << false;
    QTest::newRow("a file") << "file" << 0700 << false << false;
    QTest::newRow("missing") << "missing" << 0 << false << false;
    // A relative XDG_RUNTIME_DIR is refused even though a folder of that name might exist in the
    // current directory.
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
        // chown to another uid fails for an ordinary user, so the row is skipped rather than
        // failed.
        if (::getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    }
    // "unset" removes the variable, and "relative" gives it a relative path. The other kinds point
    // it at the candidate path, whatever is or is not there.
    if (kind == QStringLiteral("unset"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", kind == QStringLiteral("relative") ? QByteArray("runtime") : native);

    QCOMPARE(SingleInstance::runtimeFolder(), used ? path : QString());
    const SingleInstance instance(folder(QStringLiteral("app")));
    // The fallback is the fixed folder quillet-<uid> in TMPDIR, which init pointed at m_temp.
    const QString place = used ? path : m_temp + QStringLiteral("/quillet-%1").arg(::getuid());
    QCOMPARE(instance.placeFolder(), place);
    QVERIFY(instance.serverName().startsWith(place + QLatin1Char('/')));
    // The socket and every lock file sit in the chosen folder, so nothing goes to the notebook
    // folder.
    for (const QString &lock : instance.lockFileNames())
        QVERIFY(lock.startsWith(place + QLatin1Char('/')));
}

// The same folder reached through a link has the same socket and locks;
// another folder has others; a folder made again at the same place keeps
// the lock of its path.
void TestSingleInstance::socketFollowsTheFolder()
{
    const QString notebook = folder(QStringLiteral("app"));
    QVERIFY(QFile::link(notebook, m_dir->filePath(QStringLiteral("link"))));
    const SingleInstance direct(notebook);
    const SingleInstance linked(m_dir->filePath(QStringLiteral("link")));
    const SingleInstance other(folder(QStringLiteral("other")));
    // With the short runtime folder from init, the socket goes straight into it.
    QCOMPARE(QFileInfo(direct.serverName()).absolutePath(), m_runtime);
    QCOMPARE(linked.serverName(), direct.serverName());
    // Keys come from the resolved folder, so the path through a link gives the same socket and the
    // same locks.
    QCOMPARE(linked.lockFileNames(), direct.lockFileNames());
    QVERIFY(other.serverName() != direct.serverName());

    SingleInstance first(m_dir->filePath(QStringLiteral("link")));
    QVERIFY(first.acquire());
    // Moving the folder away and making a new one at the same path gives a new inode. The identity
    // keys of the two therefore differ, but the path key is shared.
    QVERIFY(QDir().rename(notebook, m_dir->filePath(QStringLiteral("moved"))));
    QVERIFY(QDir().mkdir(notebook));
    SingleInstance second(notebook);
    // first still holds the lock of that path key, so the new folder at the old path is refused
    // while first runs.
    QVERIFY(!second.acquire());
    QVERIFY(second.heldByAnotherCopy());
}

// Nothing of the guard goes into the notebook folder, and a second copy is
// kept out with or without a runtime folder, also on a folder not made yet.
void TestSingleInstance::secondCopyRefusedWithOrWithoutRuntimeFolder_data()
{
    QTest::addColumn<bool>("withRuntimeFolder");
    QTest::newRow("runtime folder") << true;
    QTest::newRow("no runtime folder") << false;
}

void TestSingleInstance::secondCopyRefusedWithOrWithoutRuntimeFolder()
{
    QFETCH(bool, withRuntimeFolder);
    // Without XDG_RUNTIME_DIR, every file goes to the fixed folder in m_temp.
    if (!withRuntimeFolder)
        qunsetenv("XDG_RUNTIME_DIR");
    // The second name has a missing parent too, so the guard must work for a notebook that does
    // not exist yet.
    for (const QString &name : {QStringLiteral("app"), QStringLiteral("missing/app")}) {
        const QString notebook = m_dir->filePath(name);
        if (name == QStringLiteral("app"))
            QVERIFY(QDir().mkdir(notebook));
        SingleInstance first(notebook);
        QVERIFY(first.acquire());
        // Taking the lock in a usable place raises no warning.
        QVERIFY(first.warning().isEmpty());
        // Hidden entries are listed as well, so even a dot-file left by the guard in the notebook
        // folder would fail this check.
        QCOMPARE(QDir(notebook).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        for (const QString &lock : first.lockFileNames())
            QVERIFY2(QFileInfo::exists(lock), qPrintable(lock));
        SingleInstance second(notebook);
        QVERIFY(!second.acquire());
        QVERIFY(second.heldByAnotherCopy());
        const QStringList locks = first.lockFileNames();
        const QString socket = first.serverName();
        // Release must remove the lock files and the socket file, which the checks below confirm.
        first.release();
        // Released: nothing left behind, and the next start takes it.
        for (const QString &lock : locks)
            QVERIFY(!QFileInfo::exists(lock));
        QVERIFY(!QFileInfo::exists(socket));
        QVERIFY(!second.heldByAnotherCopy());
        // The same object that was refused before can take the guard once the first has let it go.
        QVERIFY(second.acquire());
    }
}

// The second copy's "show" reaches the first, also when the runtime folder's
// path is too long for a socket in it.
void TestSingleInstance::secondCopyAsksTheFirstToShow_data()
{
    QTest::addColumn<int>("runtimeLength");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("tokenReceived");
    QTest::newRow("short runtime folder") << 0 << QByteArray() << QByteArray();
    // 120 bytes of runtime folder leave no room for the socket name, so the socket goes to the
    // fixed folder, yet the request must still arrive.
    QTest::newRow("runtime folder of 120 bytes") << 120 << QByteArray() << QByteArray();
    QTest::newRow("with a token") << 0 << QByteArray("sway/0123abcd_4-5.6:7")
                                  << QByteArray("sway/0123abcd_4-5.6:7");
    QTest::newRow("token of the longest kind")
        << 0 << QByteArray(MaxActivationToken, 't') << QByteArray(MaxActivationToken, 't');
    // The token is dropped rather than sent, yet the command itself still arrives, with an empty
    // token.
    QTest::newRow("a token with a space is not sent") << 0 << QByteArray("a b") << QByteArray();
}

void TestSingleInstance::secondCopyAsksTheFirstToShow()
{
    QFETCH(int, runtimeLength);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, tokenReceived);
    if (runtimeLength) {
        QString runtime = m_dir->filePath(QStringLiteral("r"));
        // The path is grown one 'r' at a time until its encoded form reaches the wanted number of
        // bytes.
        while (QFile::encodeName(runtime).size() < runtimeLength)
            runtime += QLatin1Char('r');
        QVERIFY(QDir().mkdir(runtime));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // The long folder is still private and so still returned; only the socket moves out of it.
        QCOMPARE(SingleInstance::runtimeFolder(), runtime);
    }
    const QString notebook = folder(QStringLiteral("app"));
    SingleInstance first(notebook);
    QVERIFY(first.acquire());
    QVERIFY2(first.warning().isEmpty(), qPrintable(first.warning()));
    // Wherever the socket ended up, its path must fit in a socket address.
    QVERIFY(socketPathFits(first.serverName()));
    QSignalSpy shown(&first, &SingleInstance::commandReceived);
    SingleInstance second(notebook);
    QVERIFY(!second.acquire());
    // The timeout is in milliseconds. The message from errorString shows up only when the request
    // could not be sent.
    QVERIFY2(second.notifyRunningCopy(SingleInstance::Command::Show, 2000, token),
             qPrintable(second.errorString()));
    // The spy's wait runs the event loop, which lets first accept the connection and read the
    // request.
    QVERIFY(shown.wait(10000));
    QCOMPARE(shown.first().first().value<SingleInstance::Command>(), SingleInstance::Command::Show);
    // The signal's second argument carries the token, or an empty array when none came.
    QCOMPARE(shown.first().at(1).toByteArray(), tokenReceived);
}

void TestSingleInstance::requestLines_data()
{
    using Kind = RequestLine::Kind;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("word") << QByteArray("show\n") << Kind::Word << QByteArray("show");
    QTest::newRow("word, CR LF") << QByteArray("toggle\r\n") << Kind::Word << QByteArray("toggle");
    // Blanks around the word are trimmed, and so is the carriage return of a CR LF ending.
    QTest::newRow("word among blanks") << QByteArray("  hide \n") << Kind::Word << QByteArray("hide");
    // Only an exact command word counts; a longer word is unknown rather than a prefix match.
    QTest::newRow("unknown word") << QByteArray("shows\n") << Kind::Unknown << QByteArray();
    QTest::newRow("empty line") << QByteArray("\n") << Kind::Unknown << QByteArray();
    QTest::newRow("token") << QByteArray("activation-token abc-1\n") << Kind::ActivationToken
                           << QByteArray("abc-1");
    // A token must be a single run of printable ASCII. Spaces, control bytes, bytes that are not
    // ASCII, an empty token and one over MaxActivationToken are all refused.
    QTest::newRow("token with a space")
        << QByteArray("activation-token a b\n") << Kind::Unknown << QByteArray();
    QTest::newRow("token with a control")
        << QByteArray("activation-token a\x01\n") << Kind::Unknown << QByteArray();
    QTest::newRow("token not ASCII") << QByteArray("activation-token \xe3\x81\x82\n") << Kind::Unknown
                                     << QByteArray();
    QTest::newRow("empty token") << QByteArray("activation-token \n") << Kind::Unknown << QByteArray();
    QTest::newRow("token too long") << "activation-token " + QByteArray(MaxActivationToken + 1, 'x') + '\n'
                                    << Kind::Unknown << QByteArray();
    // The length limit applies to the raw line, before trimming, so a valid word behind too many
    // blanks is still refused.
    QTest::newRow("line too long") << QByteArray(MaxRequestLine + 1, ' ') + "show\n"
                                   << Kind::Unknown << QByteArray();
}

void TestSingleInstance::requestLines()
{
    QFETCH(QByteArray, line);
    QFETCH(RequestLine::Kind, kind);
    QFETCH(QByteArray, value);
    const RequestLine parsed = parseRequestLine(line);
    QCOMPARE(parsed.kind, kind);
    QCOMPARE(parsed.value, value);
}

// A copy of an older version reads lines of at most 63 bytes, trims them and
// acts on the ones that are a command word: the token line before the word
// must leave the word to it, whatever the token's length.
void TestSingleInstance::requestTextKeepsOlderCopiesWorking()
{
    // Mimics an older copy's reader. Each read takes up to and including the next newline, but at
    // most 63 bytes; the piece is trimmed and kept only if it is a command word. A line of 65
    // bytes is therefore read as 63 bytes and then 2, so the tail of a long token line becomes a
    // separate piece.
    auto olderCopyReads = [](const QByteArray &text) {
        QList<QByteArray> words;
        qsizetype at = 0;
        while (at < text.size()) {
            const qsizetype end = text.indexOf('\n', at);
            const qsizetype size = std::min<qsizetype>(end < 0 ? text.size() - at : end - at + 1, 63);
            const QByteArray word = text.mid(at, size).trimmed();
            at += size;
            if (word == "show" || word == "hide" || word == "toggle")
                words.append(word);
        }
        return words;
    };
    // The 46- and 47-byte tokens sit where the token line first runs past the 63-byte reads,
    // together with no token, a one-byte token and the longest token.
    for (const QByteArray &token : {QByteArray(), QByteArray("t"), QByteArray(46, 'x'), QByteArray(47, 'x'),
                                    QByteArray(MaxActivationToken, 'x')}) {
        const QByteArray text = requestText("toggle", token);
        // Whatever pieces the token line breaks into, exactly one word must come out, and that
        // word must be toggle.
        QCOMPARE(olderCopyReads(text), QList<QByteArray> {"toggle"});
        // The word comes last on its own line, so every reader meets it after the token line has
        // ended.
        QVERIFY(text.endsWith("\ntoggle\n") || text == "toggle\n");
    }
    // And the other way round: an older copy sends the word alone.
    QCOMPARE(requestText("show", {}), QByteArray("show\n"));
}

// A client whose token line arrives before its word is not dropped after
// the first line: the word that follows still counts, with the token.
void TestSingleInstance::tokenLineAloneWaitsForTheWord()
{
    const QString notebook = folder(QStringLiteral("app"));
    SingleInstance first(notebook);
    QVERIFY(first.acquire());
    QSignalSpy received(&first, &SingleInstance::commandReceived);
    QLocalSocket client;
    client.connectToServer(first.serverName());
    QVERIFY(client.waitForConnected(5000));
    // Only the token line is sent first; the server must hold the connection open and wait for a
    // word.
    client.write("activation-token tok-42\n");
    QVERIFY(client.waitForBytesWritten(5000));
    // For 300 ms no command is emitted and the connection stays up, so the token line alone
    // neither counts nor gets the client dropped.
    QVERIFY(!received.wait(300));
    QCOMPARE(client.state(), QLocalSocket::ConnectedState);
    client.write("hide\n");
    QVERIFY(client.waitForBytesWritten(5000));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.first().first().value<SingleInstance::Command>(), SingleInstance::Command::Hide);
    // The token from the earlier line is attached to the word that follows it.
    QCOMPARE(received.first().at(1).toByteArray(), QByteArray("tok-42"));
}

// The lock of a copy that crashed is a file whose lock went with its
// process: the next start takes it, whatever process id it names.
void TestSingleInstance::lockOfAGoneProcessDoesNotCount()
{
    const QString notebook = folder(QStringLiteral("app"));
    SingleInstance probe(notebook);
    // Lock files are made by hand and written but never locked, so they stand for files whose lock
    // went away with a crashed process.
    for (const QString &lock : probe.lockFileNames()) {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Our own pid: a live process, and a Quillet-like one at that.
        file.write(QByteArray::number(::getpid()) + "\nboot\n1\n" + QFile::encodeName(probe.serverName())
                   + '\n');
    }
    // Only a lock actually held counts; the content naming a live process is not enough.
    QVERIFY(!probe.heldByAnotherCopy());
    SingleInstance next(notebook);
    QVERIFY(next.acquire());
    QSignalSpy shown(&next, &SingleInstance::commandReceived);
    SingleInstance third(notebook);
    // With no arguments, the request goes out with the defaults, which still reach next.
    QVERIFY2(third.notifyRunningCopy(), qPrintable(third.errorString()));
    QVERIFY(shown.wait(10000));
}

// A fixed folder that is not ours or that others may enter is not used: the
// start is refused with a message naming it.
void TestSingleInstance::unsafeFixedFolderIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreignOwner");
    QTest::addColumn<bool>("link");
    QTest::newRow("open to all") << 0755 << false << false;
    QTest::newRow("another user's") << 0700 << true << false;
    QTest::newRow("a link to a folder of ours") << 0700 << false << true;
}

void TestSingleInstance::unsafeFixedFolderIsRefused()
{
    QFETCH(int, mode);
    QFETCH(bool, foreignOwner);
    QFETCH(bool, link);
    // Here another user's folder is made by chown, which needs root.
    if (foreignOwner && ::getuid() != 0)
        QSKIP("giving a folder to another user needs root");
    // With no runtime folder, the fixed folder in m_temp is the only place left, so its problems
    // cannot be avoided.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fixed = m_temp + QStringLiteral("/quillet-%1").arg(::getuid());
    const QString target = link ? m_dir->filePath(QStringLiteral("elsewhere")) : fixed;
    QVERIFY(QDir().mkdir(target));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    // The link itself stands at the fixed folder's path, while the folder it points to is ours and
    // private.
    if (link)
        QVERIFY(QFile::link(target, fixed));
    if (foreignOwner)
        QCOMPARE(::chown(QFile::encodeName(fixed).constData(), 65534, 65534), 0);
    SingleInstance instance(folder(QStringLiteral("app")));
    // The start is refused instead of falling back somewhere else, and the message names the fixed
    // folder path.
    QVERIFY(!instance.acquire());
    QVERIFY2(instance.errorString().contains(fixed), qPrintable(instance.errorString()));
    // Asking a running copy goes through the same folder, so it is refused with the same message.
    QVERIFY(!instance.notifyRunningCopy(SingleInstance::Command::Show, 100));
    QVERIFY(instance.errorString().contains(fixed));
    // Nothing is written into the refused folder, or through the link into its target.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A lock file of the older versions in the notebook folder never stops a
// start; one this machine left behind is cleared away, another machine's is
// left to it.
void TestSingleInstance::legacyLockNeverBlocks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("thisMachine");
    QTest::newRow("this machine's") << ".quillet.lock" << true;
    QTest::newRow("this machine's conflict copy")
        << ".quillet.sync-conflict-20260101-101010-ABCDEFG.lock" << true;
    QTest::newRow("another machine's") << ".quillet.lock" << false;
}

void TestSingleInstance::legacyLockNeverBlocks()
{
    QFETCH(QString, name);
    QFETCH(bool, thisMachine);
    const QString notebook = folder(QStringLiteral("app"));
    // The conflict-copy name stands for a copy of the older lock left by file syncing; it is
    // handled like the plain name.
    const QString path = notebook + QLatin1Char('/') + name;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A process id above any pid_max: surely gone.
        file.write("2147483600\nquillet\n"
                   + (thisMachine ? QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId()
                                  : QByteArray("elsewhere\nffffffff"))
                   + '\n' + QSysInfo::bootUniqueId() + '\n');
    }
    // The older lock never makes acquire fail, whichever machine left it.
    SingleInstance instance(notebook);
    QVERIFY(instance.acquire());
    // Only this machine's lock, whose process is surely gone, is removed; another machine's lock
    // is left in place.
    QCOMPARE(QFileInfo::exists(path), !thisMachine);
}

// A client holding many silent connections gets at most MaxConnections of
// them at once, each for IdleTimeoutMs; a second start is answered after.
void TestSingleInstance::idleConnectionsAreCappedAndDropped()
{
    const QString notebook = folder(QStringLiteral("app"));
    SingleInstance first(notebook);
    QVERIFY(first.acquire());
    QSignalSpy commands(&first, &SingleInstance::commandReceived);
    // Connected without waiting and never written to; a connection the
    // listen queue has no room for fails at once and is not tried again.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(first.serverName());
    // The address was zero-filled, so the path copied in keeps a terminating NUL as long as it is
    // shorter than sun_path.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        // A non-blocking socket makes connect return at once instead of waiting for the server to
        // accept.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        idle.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            QVERIFY(errno == EAGAIN || errno == EINPROGRESS);
        // Running the event loop every 20 sockets lets the server accept some connections while
        // more are still being made.
        if (i % 20 == 19)
            QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(first.connectionCount(), SingleInstance::MaxConnections, 5000);
    // The count stays at the cap even while further connections are waiting, so the cap holds
    // rather than only being reached.
    QTest::qWait(200);
    QCOMPARE(first.connectionCount(), SingleInstance::MaxConnections);
    // No connection sends anything, so every one is dropped for being idle; 5 × IdleTimeoutMs
    // leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(first.connectionCount(), 0, SingleInstance::IdleTimeoutMs * 5);
    for (const int fd : idle)
        ::close(fd);
    QLocalSocket late;
    late.connectToServer(first.serverName());
    // After the flood, a real client is still accepted and its word is acted on.
    QVERIFY(late.waitForConnected(2000));
    late.write("toggle\n");
    QVERIFY(late.waitForBytesWritten(2000));
    QTRY_COMPARE_WITH_TIMEOUT(commands.size(), 1, 5000);
    QCOMPARE(commands.first().first().value<SingleInstance::Command>(), SingleInstance::Command::Toggle);
}

// A socket found through the lock whose listening process runs as another
// user is not sent anything, and the second start says so.
void TestSingleInstance::socketOfAnotherUserIsNotTalkedTo()
{
    // Changing to another uid in the child needs root.
    if (::getuid() != 0)
        QSKIP("playing another user needs root");
    const QString notebook = folder(QStringLiteral("app"));
    SingleInstance probe(notebook);
    const QString socketPath = probe.serverName();
    // Bound by us (the file is ours), listened on by another user, who then
    // stands behind every connection.
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(server >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // The socket file is bound by us, so its owner looks like ours; only the process listening on
    // it differs.
    QCOMPARE(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // The pipe makes the parent wait until the child is listening, so later connections do not
    // race the child's setup.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The gid is set before the uid, because after giving up root's uid the process could no
    // longer change its gid. listen runs after both, so the connecting side's peer credentials
    // report the child's uid.
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0
            || ::listen(server, 4) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        // The child only has to keep the listening socket alive until the parent kills it.
        for (;;)
            ::pause();
    }
    ::close(server);
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::close(ready[0]);
    ::close(ready[1]);
    // The lock held as a running copy holds it, naming that socket.
    std::vector<int> held;
    for (const QString &lock : probe.lockFileNames()) {
        // Lock files are opened and locked with flock, as a running copy would hold them.
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        // The content names the child's socket, so the second start finds it through the lock.
        const QByteArray content = "1\nboot\n1\n" + native + '\n';
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        held.push_back(fd);
    }
    SingleInstance second(notebook);
    QVERIFY(!second.acquire());
    const bool sent = second.notifyRunningCopy(SingleInstance::Command::Show, 2000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (const int fd : held)
        ::close(fd);
    QVERIFY(!sent);
    // The error must say that the socket belongs to another user and give that user's uid.
    QVERIFY2(second.errorString().contains(QStringLiteral("is not yours")), qPrintable(second.errorString()));
    QVERIFY(second.errorString().contains(QStringLiteral("uid 65534")));
}

// Runs the tests with a QCoreApplication, whose event loop is what the spy waits and processEvents
// calls drive.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
