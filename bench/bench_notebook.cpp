// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Time of LoadNotebook and SaveNotebook on a notebook made by bench/run.
//
// An empty notebook loads SRC_DIR/Tabs.ini and SRC_DIR/Memo/ and saves every
// loaded note to DST_DIR/Tabs.ini and DST_DIR/Memo/; then it saves once more
// over the files it has just written, as at an exit with nothing changed since
// the last save. Prints
//   notebook TABS BYTES LOAD_US SAVE_US RESAVE_US
// (BYTES: the notes' text held after loading). FORM_DIR is not used any more;
// it is kept so that the command line stays the same.
//
// usage: bench_notebook FORM_DIR SRC_DIR DST_DIR
#include "core/Failure.h"
#include "core/Notebook.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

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

    Notebook notebook;
    QElapsedTimer timer;
    timer.start();
    guard([&] { notebook.load(src + QStringLiteral("Tabs.ini"), src + QStringLiteral("Memo/")); });
    const qint64 loadNs = timer.nsecsElapsed();

    qint64 bytes = 0;
    for (const TabText &entry : notebook.texts())
        bytes += entry.text.size();

    timer.start();
    guard([&] { notebook.save(dst + QStringLiteral("Tabs.ini"), dst + QStringLiteral("Memo/")); });
    const qint64 saveNs = timer.nsecsElapsed();

    timer.start();
    guard([&] { notebook.save(dst + QStringLiteral("Tabs.ini"), dst + QStringLiteral("Memo/")); });
    const qint64 resaveNs = timer.nsecsElapsed();

    std::printf("notebook %d %lld %.0f %.0f %.0f\n", notebook.count(), bytes, double(loadNs) / 1000.0,
                double(saveNs) / 1000.0, double(resaveNs) / 1000.0);
    return errors == 0 ? 0 : 1;
}
