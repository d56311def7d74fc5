// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The longest event-loop absence of the program in the scenarios users feel,
// measured in-process (StallProbe.h) on the session and window the program
// runs (offscreen platform). bench_floor runs the same scenarios on a bare Qt
// notepad. Prints one line per figure:
//   stall SCENARIO MICROSECONDS
//   rss SCENARIO KIB
// Scenarios: first_visit_10m (choose a 10 MiB tab for the first time),
// switch_back_10m (choose it again after another tab), autosave_10m (the save
// after one key in it), start_10000 (constructing and showing the window on
// 10,000 notes of 10 KiB, to the first frame), after_start_10000 (the longest
// stall in the half second after that first frame), choose_10000 (choose
// another of those tabs), load_50m and save_50m (the notebook of one 50 MiB
// note read, and written after one change), autosave_50m (the save after one
// key in that note, shown). rss kept_10m: the resident set
// added by having visited the 10 MiB tab and gone back to a small one (first
// round only).
//
// usage: bench_stall [ROUNDS [GROUP]]   (medians over ROUNDS, 3 by default;
// GROUP runs only one group of scenarios, for a profiler: big (the 10 MiB
// tab), many (the 10,000 notes) or huge (the 50 MiB note))
// Each autosave figure comes with its first after the start (_first_).
#include "BenchNotes.h"
#include "RunningProgram.h"
#include "StallProbe.h"
#include "core/Failure.h"
#include "core/Notebook.h"
#include "gui/ErrorHandler.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <vector>

namespace {

std::map<std::string, std::vector<double>> g_figures;

void record(const char *kind, const std::string &name, double value)
{
    std::vector<double> &values = g_figures[std::string(kind) + " " + name];
    // Memory only from the first round: later rounds reuse what the first
    // freed and would read as nothing added.
    if (std::string(kind) == "rss" && !values.empty())
        return;
    values.push_back(value);
}

bool exposed(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// One key typed at the end of the shown note, then the autosave as its timer
// runs it; the write is in place well within the second watched (what is left
// of it is not counted).
void autosave(RunningProgram &window, const char *name)
{
    window.editor()->setFocus();
    window.editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(window.editor(), 'x');
    QCoreApplication::processEvents();
    record("stall", name, StallProbe::stall([&] { window.session.startAutosave(); }, 1000));
    window.session.finishAutosave();
    // The processor time of the window's thread alone, to the write in
    // place: a shared machine stretches the stall, not this.
    QTest::keyClick(window.editor(), 'y');
    QCoreApplication::processEvents();
    const double before = StallProbe::threadCpuUs();
    window.session.startAutosave();
    while (window.session.autosaveWriting())
        QTest::qWait(2);
    record("cpu", name, StallProbe::threadCpuUs() - before);
}

void bigTab(const QString &root)
{
    RunningProgram window(root + QStringLiteral("/quillet"));
    if (!exposed(window))
        return;
    QCoreApplication::processEvents();
    const qint64 before = StallProbe::rssKiB();
    TabStrip *strip = window.tabStrip();
    record("stall", "first_visit_10m", StallProbe::stall([&] { strip->chooseTab(1); }));
    StallProbe::stall([&] { strip->chooseTab(0); });
    record("stall", "switch_back_10m", StallProbe::stall([&] { strip->chooseTab(1); }));
    StallProbe::stall([&] { strip->chooseTab(0); });
    record("rss", "kept_10m", double(StallProbe::rssKiB() - before));
    StallProbe::stall([&] { strip->chooseTab(1); });
    // The first after the start (the file as read), then one after our own
    // write a moment ago: the usual one while typing.
    autosave(window, "autosave_first_10m");
    autosave(window, "autosave_10m");
}

// The 50 MiB note shown from the start: the autosave after one key.
void hugeTab(const QString &root)
{
    RunningProgram window(root + QStringLiteral("/quillet"));
    if (!exposed(window))
        return;
    QCoreApplication::processEvents();
    autosave(window, "autosave_first_50m");
    autosave(window, "autosave_50m");
}

void manyTabs(const QString &root)
{
    const double cpuAtStart = StallProbe::processCpuUs();
    QElapsedTimer clock;
    clock.start();
    RunningProgram window(root + QStringLiteral("/quillet"));
    if (!exposed(window))
        return;
    record("stall", "start_10000", double(clock.nsecsElapsed()) / 1000.0);
    record("cpu", "start_10000", StallProbe::processCpuUs() - cpuAtStart);
    record("stall", "after_start_10000", StallProbe::stall([] {}, 500));
    double chooseCpu = 0;
    record("stall", "choose_10000", StallProbe::stall([&] {
               const double before = StallProbe::threadCpuUs();
               window.tabStrip()->chooseTab(5000);
               chooseCpu = StallProbe::threadCpuUs() - before;
           }));
    record("cpu", "choose_10000", chooseCpu);
}

void bigNote(const QString &root)
{
    Notebook notebook;
    auto guarded = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const Failure &failure) {
            std::fprintf(stderr, "bench_stall: %s\n", qPrintable(failure.message()));
        }
    };
    record("stall", "load_50m", StallProbe::stall([&] {
               guarded([&] {
                   notebook.load(root + QStringLiteral("/Tabs.ini"), root + QStringLiteral("/Memo/"));
               });
           }));
    QByteArray text = notebook.texts().value(0).text;
    text.append('x');
    notebook.storeText(0, text);
    record("stall", "save_50m", StallProbe::stall([&] { guarded([&] { notebook.save(); }); }));
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program sets it at its start (app/main.cpp).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ErrorHandler::setSink([](const QString &, const QString &message) {
        std::fprintf(stderr, "bench_stall: %s\n", qPrintable(message));
    });
    const int rounds = std::max(1, app.arguments().value(1, QStringLiteral("3")).toInt());
    const QString group = app.arguments().value(2);
    auto runs = [&](const char *name) {
        return group.isEmpty() || group == QLatin1String(name);
    };

    QTemporaryDir big, many, huge;
    if (!BenchNotes::make(big.path(), {{"small", 1024}, {"big", 10 * 1024 * 1024}})
        || !BenchNotes::make(many.path(), BenchNotes::many(10000, 10 * 1024))
        || !BenchNotes::make(huge.path(), {{"huge", 50 * 1024 * 1024}})) {
        std::fprintf(stderr, "bench_stall: cannot write the notebooks\n");
        return 1;
    }
    // A folder written a moment ago is looked at in full until its times
    // settle (3 s): a notebook in use has settled long before.
    QThread::sleep(4);
    for (int r = 0; r < rounds; ++r) {
        if (runs("big"))
            bigTab(big.path());
        if (runs("many"))
            manyTabs(many.path());
        if (runs("huge")) {
            hugeTab(huge.path());
            bigNote(huge.path());
        }
        // Each round starts from the same files.
        BenchNotes::make(big.path(), {{"small", 1024}, {"big", 10 * 1024 * 1024}});
        BenchNotes::make(huge.path(), {{"huge", 50 * 1024 * 1024}});
    }
    for (auto &[name, values] : g_figures) {
        std::sort(values.begin(), values.end());
        std::printf("%s %.0f\n", name.c_str(), values[(values.size() - 1) / 2]);
    }
    return 0;
}
