// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

// Two writers on one notebook: edits here, and another program rewriting,
// replacing, deleting and truncating the notes' files, in an order drawn from
// a fixed seed, with the looks, autosaves and exits of a session between
// them. Whatever the order:
// - a version another program wrote is never lost to a write here: it is
//   taken into the note, or still in its file, or kept beside it in a
//   "(ほかで変更 …)" file;
// - a note is only taken over from its file when it was not edited here since
//   it was last written or read, so no edit is lost to a look;
// - at exit every note's file holds the note.
// Each version has a length of its own, so that a rewrite in place within one
// tick of the file times still changes the stamp (see FileStamp::settled,
// whose rule the runs with a clock that jumps ahead put to work).
#include "FixedClock.h"
#include "NotebookFolder.h"
#include "TestFiles.h"
#include "core/Notebook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <memory>
#include <optional>

#include <cstdio>

class TestTwoWriters : public QObject, protected NotebookFolder
{
    Q_OBJECT

private Q_SLOTS:
    void everyVersionKept_data();
    void everyVersionKept();

private:
    static constexpr int Tabs = 3;
    QByteArray version(char writer);
    QSet<QByteArray> keptBeside() const;

    int m_versions = 0;
};

QByteArray TestTwoWriters::version(char writer)
{
    ++m_versions;
    return writer + QByteArray::number(m_versions) + QByteArray(m_versions, '.') + "\r\n";
}

// The contents of the other versions kept beside the notes.
QSet<QByteArray> TestTwoWriters::keptBeside() const
{
    QSet<QByteArray> kept;
    const QDir memo(memoDir());
    for (const QString &name : memo.entryList(QDir::Files)) {
        if (name.contains(QStringLiteral("(ほかで変更 ")))
            kept.insert(TestFiles::readRaw(memo.filePath(name)));
    }
    return kept;
}

void TestTwoWriters::everyVersionKept_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("clockJumps"); // stamps settle between steps
    for (quint32 seed = 1; seed <= 4; ++seed)
        QTest::addRow("seed %u%s", seed, seed % 2 ? "" : ", settled stamps") << seed << (seed % 2 == 0);
}

void TestTwoWriters::everyVersionKept()
{
    QFETCH(quint32, seed);
    QFETCH(bool, clockJumps);
    QVERIFY(makeFolder());
    m_versions = 0;
    const Names names {"A", "B", "C"};
    QList<std::pair<QByteArray, QByteArray>> start;
    for (const QByteArray &name : names)
        start.append({name, version('s')});
    writeNotebook(start);
    FixedClock clock(QDateTime::currentMSecsSinceEpoch() * 1000000);

    QRandomGenerator random(seed);
    auto notebook = std::make_unique<Notebook>();
    notebook->load(tabsFile(), memoDir());
    // What the notebook last wrote to or took from each file, and what the
    // other program wrote there since and the notebook has not had yet.
    QList<QByteArray> synced;
    QList<std::optional<QByteArray>> pending(Tabs);
    for (const TabText &entry : notebook->texts())
        synced.append(entry.text);
    QStringList steps; // for the message

    QList<QByteArray> before; // the texts before a step of the notebook
    auto texts = [&] {
        QList<QByteArray> out;
        for (const TabText &entry : notebook->texts())
            out.append(entry.text);
        return out;
    };
    // After every step of the notebook.
    auto check = [&](const char *step) {
        const QString where = steps.join(QLatin1Char(' ')) + QStringLiteral(" [%1]").arg(QLatin1String(step));
        QCOMPARE(notebook->names(), names);
        const QSet<QByteArray> kept = keptBeside();
        for (int t = 0; t < Tabs; ++t) {
            const TabText &entry = notebook->texts().at(t);
            if (entry.text != before.at(t)) {
                // Only the other program's version is taken in, and only over
                // a text not edited here.
                QVERIFY2(pending.at(t) && entry.text == *pending.at(t), qPrintable(where));
                QVERIFY2(before.at(t) == synced.at(t), qPrintable(where));
            }
            if (!pending.at(t))
                continue;
            const QByteArray other = *pending.at(t);
            if (entry.text == other && !entry.dirty) {
                synced[t] = other; // taken in
                pending[t].reset();
            } else if (kept.contains(other)) {
                pending[t].reset();
            } else {
                QVERIFY2(
                    TestFiles::readRaw(memoFile(names.at(t))) == other,
                    qPrintable(QStringLiteral("%1: the version %2 of %3 is lost")
                                   .arg(where, QString::fromUtf8(other), QString::fromUtf8(names.at(t)))));
            }
        }
        // A file that holds its note now has it synced.
        for (int t = 0; t < Tabs; ++t) {
            if (!pending.at(t) && TestFiles::readRaw(memoFile(names.at(t))) == notebook->texts().at(t).text)
                synced[t] = notebook->texts().at(t).text;
        }
    };
    // Saves at exit and loads the notebook again, as the next session does.
    auto exitAndLoad = [&](const char *step) {
        before = texts();
        notebook->save();
        check(step);
        for (int t = 0; t < Tabs; ++t)
            QCOMPARE(TestFiles::readRaw(memoFile(names.at(t))), notebook->texts().at(t).text);
        auto next = std::make_unique<Notebook>();
        next->load(tabsFile(), memoDir());
        QCOMPARE(next->names(), names);
        for (int t = 0; t < Tabs; ++t)
            QCOMPARE(next->texts().at(t).text, notebook->texts().at(t).text);
        notebook = std::move(next);
    };

    for (int step = 0; step < 50; ++step) {
        if (clockJumps)
            clock.advanceSeconds(5);
        const int t = int(random.bounded(Tabs));
        const QString file = memoFile(names.at(t));
        const int what = int(random.bounded(100));
        if (what < 25) {
            steps.append(QStringLiteral("edit%1").arg(t));
            notebook->storeText(t, version('h'));
        } else if (what < 37) {
            steps.append(QStringLiteral("rewrite%1").arg(t));
            pending[t] = version('o');
            TestFiles::writeRaw(file, *pending[t]);
        } else if (what < 49) {
            steps.append(QStringLiteral("replace%1").arg(t));
            pending[t] = version('r');
            TestFiles::writeRaw(file + QStringLiteral(".new"), *pending[t]);
            QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                             QFile::encodeName(file).constData())
                    == 0);
        } else if (what < 55) {
            steps.append(QStringLiteral("delete%1").arg(t));
            pending[t].reset(); // the other program dropped its own version
            QFile::remove(file);
        } else if (what < 60) {
            steps.append(QStringLiteral("truncate%1").arg(t));
            pending[t] = QByteArray("");
            TestFiles::writeRaw(file, ""); // in place, made again when it was deleted
        } else if (what < 75) {
            steps.append(QStringLiteral("look"));
            before = texts();
            const Notebook::OutsideChanges changes = notebook->takeInOutsideChanges();
            check("look");
            for (int i = 0; i < Tabs; ++i)
                QCOMPARE(changes.reloaded.contains(i), notebook->texts().at(i).text != before.at(i));
        } else if (what < 95) {
            steps.append(QStringLiteral("autosave"));
            before = texts();
            notebook->takeInOutsideChanges();
            check("autosave look");
            before = texts();
            const Notebook::SaveResult saved = notebook->saveChanges();
            QVERIFY2(saved.errors.isEmpty(), qPrintable(saved.errors.join(QLatin1Char('\n'))));
            check("autosave");
            for (int i = 0; i < Tabs; ++i)
                QCOMPARE(saved.takenIn.reloaded.contains(i), notebook->texts().at(i).text != before.at(i));
        } else {
            steps.append(QStringLiteral("exit"));
            exitAndLoad("exit");
        }
        if (QTest::currentTestFailed())
            return;
        notebook->takeNotices();
    }
    exitAndLoad("last exit");
    for (int t = 0; t < Tabs; ++t)
        QVERIFY2(!pending.at(t), qPrintable(steps.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestTwoWriters)
#include "tst_twowriters.moc"
