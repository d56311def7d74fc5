// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Time of LoadNotebook and SaveNotebook on a notebook made by bench/run.
//
// The notebook SRC_DIR/Tabs.ini and SRC_DIR/Memo/ is copied to DST_DIR (not
// timed); an empty notebook loads the copy, which is then removed (not timed),
// and saves every loaded note back there (a notebook writes to the folder it
// loaded); then it saves once more over the files it has just written, as at
// an exit with nothing changed since the last save. Prints
//   notebook TABS BYTES LOAD_US SAVE_US RESAVE_US LOAD_CPU_US SAVE_CPU_US RESAVE_CPU_US
// (BYTES: the notes' text held after loading; *_CPU_US: the processor time
// of each step, the system's part included, which a loaded machine changes
// far less than the wall time). FORM_DIR is not used any more;
// it is kept so that the command line stays the same.
//
// usage: bench_notebook FORM_DIR SRC_DIR DST_DIR
#include "core/Failure.h"
#include "core/Notebook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// The processor time of this thread so far, in nanoseconds.
qint64 cpuNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int errors = 0;
    auto guard = [&errors](const std::function<void()> &step) {
        try {
            step();
        } catch (const Failure &failure) {
            ++errors;
            std::fprintf(stderr, "bench_notebook: %s\n", qPrintable(failure.message()));
        }
    };
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: bench_notebook FORM_DIR SRC_DIR DST_DIR\n");
        return 2;
    }
    auto folder = [](const QString &path) {
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    };
    const QString src = folder(args.at(2));
    const QString dst = folder(args.at(3));

    // A copy of the notebook to load, removed before the save.
    QStringList copies {QStringLiteral("Tabs.ini")};
    for (const QString &name : QDir(src + QStringLiteral("Memo")).entryList(QDir::Files))
        copies.append(QStringLiteral("Memo/") + name);
    QDir().mkpath(dst + QStringLiteral("Memo"));
    for (const QString &name : copies) {
        if (!QFile::copy(src + name, dst + name)) {
            std::fprintf(stderr, "bench_notebook: cannot copy %s\n", qPrintable(src + name));
            return 1;
        }
    }

    Notebook notebook;
    QElapsedTimer timer;
    timer.start();
    qint64 cpu = cpuNs();
    guard([&] { notebook.load(dst + QStringLiteral("Tabs.ini"), dst + QStringLiteral("Memo/")); });
    const qint64 loadNs = timer.nsecsElapsed();
    const qint64 loadCpuNs = cpuNs() - cpu;
    for (const QString &name : copies)
        QFile::remove(dst + name);

    qint64 bytes = 0;
    for (const TabText &entry : notebook.texts())
        bytes += entry.text.size();

    timer.start();
    cpu = cpuNs();
    guard([&] { notebook.save(); });
    const qint64 saveNs = timer.nsecsElapsed();
    const qint64 saveCpuNs = cpuNs() - cpu;

    timer.start();
    cpu = cpuNs();
    guard([&] { notebook.save(); });
    const qint64 resaveNs = timer.nsecsElapsed();
    const qint64 resaveCpuNs = cpuNs() - cpu;

    std::printf("notebook %d %lld %.0f %.0f %.0f %.0f %.0f %.0f\n", notebook.count(), bytes,
                double(loadNs) / 1000.0, double(saveNs) / 1000.0, double(resaveNs) / 1000.0,
                double(loadCpuNs) / 1000.0, double(saveCpuNs) / 1000.0, double(resaveCpuNs) / 1000.0);
    return errors == 0 ? 0 : 1;
}
