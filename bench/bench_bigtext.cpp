// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// How long the edit area takes to take a large note, and what it costs in
// memory: the figures the note size limit of the notebook comes from.
//
// One note per run (peak memory is per process): LINES lines of LINE_BYTES
// characters each ('y' repeated), each followed by CR LF. The edit area is
// shown at 500x400 on the running platform (xcb under Xvfb is the real case),
// the text assigned the way a tab is shown, the window painted, one
// character typed at the end and the text read back as a save does. Prints
//   bigtext LINES LINE_BYTES BYTES SET_MS SHOW_MS KEY_MS READ_MS PEAK_RSS_MB
//
// usage: bench_bigtext LINES LINE_BYTES
#include "gui/MemoEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

namespace {

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

long peakRssMb()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_bigtext LINES LINE_BYTES\n");
        return 2;
    }
    const qint64 lines = QByteArray(argv[1]).toLongLong();
    const qint64 lineBytes = QByteArray(argv[2]).toLongLong();
    QByteArray text;
    {
        const QByteArray line = QByteArray(lineBytes, 'y') + "\r\n";
        text.reserve(lines * line.size());
        for (qint64 i = 0; i < lines; ++i)
            text.append(line);
    }

    MemoEdit edit;
    edit.resize(500, 400);
    edit.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    edit.setText(text);
    const double setMs = msSince(timer);

    timer.start();
    edit.repaint();
    QCoreApplication::processEvents();
    const double showMs = msSince(timer);

    edit.moveCursor(QTextCursor::End);
    timer.start();
    QTest::keyClick(&edit, Qt::Key_X);
    QCoreApplication::processEvents();
    const double keyMs = msSince(timer);

    timer.start();
    const QByteArray back = edit.text();
    const double readMs = msSince(timer);

    std::printf("bigtext %lld %lld %lld %.0f %.0f %.0f %.0f %ld\n", lines, lineBytes, qint64(text.size()),
                setMs, showMs, keyMs, readMs, peakRssMb());
    return back.size() == text.size() + 1 ? 0 : 1;
}
