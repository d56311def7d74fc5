// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Cost of one typed character in the edit area, against the size of the note.
//
// For each note size a notebook of one tab holding ASCII lines of about 60
// characters is written beside a temporary executable path and opened the way
// the program starts; the window is shown (offscreen platform), the caret put
// at the end, and then, COUNT times: one 'x' is typed with QTest::keyClick and
// the events it leaves queued (layout, repaint, timers) are handled; this is
// timed. An untimed Backspace then removes the 'x' again, so the note keeps its
// size. The same is done on a bare QPlainTextEdit of the same size holding the
// same text, which is what the toolkit alone costs. Prints one line per widget,
// size and mode:
//   keystroke form|plain BYTES paint|nopaint MEDIAN_US P10_US P90_US COUNT
// where "nopaint" times the key event alone, without handling what it queued.
// Then, per size, the cost a reader pays once after typing, taking the edit
// area's text into the notebook:
//   catchup BYTES MEDIAN_US
//
// usage: bench_keystroke [COUNT] [BYTES...]
#include "BenchNotes.h"
#include "RunningProgram.h"
#include "gui/ErrorHandler.h"
#include "gui/MemoEdit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Figures
{
    double median = 0;
    double p10 = 0;
    double p90 = 0;
};

Figures figures(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[size_t(q * double(samples.size() - 1) + 0.5)];
    };
    return {at(0.5), at(0.1), at(0.9)};
}

__attribute__((noinline)) std::vector<double> typeKeys(QWidget *edit, int count, bool paint)
{
    std::vector<double> samples;
    samples.reserve(size_t(count));
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        QTest::keyClick(edit, 'x');
        if (paint)
            QCoreApplication::processEvents();
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
    return samples;
}

// The samples of one widget kind, note size and mode, gathered over the rounds.
struct Series
{
    std::vector<double> paint;
    std::vector<double> nopaint;
};

void measure(QWidget *edit, int count, Series &series)
{
    typeKeys(edit, std::max(10, count / 20), true); // warm-up
    for (const bool paint : {true, false}) {
        const std::vector<double> samples = typeKeys(edit, count, paint);
        std::vector<double> &into = paint ? series.paint : series.nopaint;
        into.insert(into.end(), samples.begin(), samples.end());
    }
}

void print(const char *widget, qint64 bytes, const Series &series)
{
    for (const bool paint : {true, false}) {
        const std::vector<double> &samples = paint ? series.paint : series.nopaint;
        const Figures f = figures(samples);
        std::printf("keystroke %s %lld %s %.2f %.2f %.2f %d\n", widget, bytes, paint ? "paint" : "nopaint",
                    f.median, f.p10, f.p90, int(samples.size()));
    }
    std::fflush(stdout);
}

// One round for one note size: the program's form opened on the note, then a
// bare QPlainTextEdit of the same size with the same text.
bool round(qint64 bytes, const QByteArray &text, int count, Series &form, Series &plain,
           std::vector<double> &catchUp)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkdir(root + QStringLiteral("Memo"));
    if (!BenchNotes::writeFile(root + QStringLiteral("Tabs.ini"), "0\r\n")
        || !BenchNotes::writeFile(root + QStringLiteral("Memo/0.txt"), text)) {
        std::fprintf(stderr, "bench_keystroke: cannot write the notebook in %s\n", qPrintable(root));
        return false;
    }

    QSize editSize;
    {
        RunningProgram window(root + QStringLiteral("quillet"));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            std::fprintf(stderr, "bench_keystroke: the window was not exposed\n");
            return false;
        }
        window.editor()->setFocus();
        window.editor()->moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();
        measure(window.editor(), count, form);

        // What the next reader (autosave, tab switch, exit) pays once after typing.
        QElapsedTimer timer;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window.editor(), 'x');
            timer.start();
            const QByteArray &kept = window.session.tabTexts().at(0).text;
            catchUp.push_back(double(timer.nsecsElapsed()) / 1000.0);
            if (kept.size() < bytes)
                std::fprintf(stderr, "bench_keystroke: the notebook did not take the text over\n");
            QTest::keyClick(window.editor(), Qt::Key_Backspace);
        }
        editSize = window.editor()->size();
        // The form's shut-down saves the note into the temporary folder, which
        // then goes away.
    }

    QPlainTextEdit edit;
    edit.setPlainText(QString::fromUtf8(text));
    edit.resize(editSize);
    edit.show();
    if (!QTest::qWaitForWindowExposed(&edit)) {
        std::fprintf(stderr, "bench_keystroke: the bare edit was not exposed\n");
        return false;
    }
    edit.setFocus();
    edit.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    measure(&edit, count, plain);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ErrorHandler::setSink([](const QString &, const QString &message) {
        std::fprintf(stderr, "bench_keystroke: %s\n", qPrintable(message));
    });

    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 1000;
    QList<qint64> sizes;
    for (int i = 2; i < args.size(); ++i)
        sizes.append(args.at(i).toLongLong());
    if (sizes.isEmpty())
        sizes = {1024, 1024 * 1024, 10 * 1024 * 1024};
    if (count < 1) {
        std::fprintf(stderr, "usage: bench_keystroke [COUNT] [BYTES...]\n");
        return 2;
    }

    // The sizes take turns over a few rounds, so a change of the machine's load
    // weighs on all of them alike.
    const int rounds = std::min(5, count);
    std::vector<QByteArray> texts;
    for (const qint64 bytes : sizes)
        texts.push_back(BenchNotes::text(bytes));
    std::vector<Series> form(size_t(sizes.size())), plain(size_t(sizes.size()));
    std::vector<std::vector<double>> catchUp(size_t(sizes.size()));
    for (int r = 0; r < rounds; ++r) {
        const int keys = count / rounds + (r < count % rounds ? 1 : 0);
        for (size_t i = 0; i < size_t(sizes.size()); ++i) {
            if (!round(sizes.at(qsizetype(i)), texts[i], keys, form[i], plain[i], catchUp[i]))
                return 1;
        }
    }
    for (size_t i = 0; i < size_t(sizes.size()); ++i) {
        print("form", sizes.at(qsizetype(i)), form[i]);
        print("plain", sizes.at(qsizetype(i)), plain[i]);
        std::printf("catchup %lld %.2f\n", sizes.at(qsizetype(i)), figures(catchUp[i]).median);
    }
    return 0;
}
