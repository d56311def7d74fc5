// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The longest time the main thread stays away from its event loop.
//
// A zero-interval timer fires once per turn of the event loop; the largest
// gap between two of its firings is the longest stall a user would feel
// (input, repaint and the window manager's pings all wait for it). stall()
// queues an action, runs the loop until it has run and a short settling time
// has passed (so the repaint it causes is counted too), and returns that gap.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <functional>

#include <time.h>

class StallProbe
{
public:
    // Runs action from the event loop; returns the longest gap in microseconds.
    static double stall(const std::function<void()> &action, int settleMs = 150)
    {
        QEventLoop loop;
        QTimer probe;
        probe.setInterval(0);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        QTimer::singleShot(0, &loop, [&] {
            action();
            QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
        });
        clock.start();
        probe.start();
        loop.exec();
        probe.stop();
        return double(longest) / 1000.0;
    }

    // Processor time in microseconds: of the whole process (every thread),
    // or of the calling thread; a shared machine stretches wall time, not this.
    static double processCpuUs() { return cpuUs(CLOCK_PROCESS_CPUTIME_ID); }
    static double threadCpuUs() { return cpuUs(CLOCK_THREAD_CPUTIME_ID); }
    static double cpuUs(clockid_t clock)
    {
        timespec now {};
        clock_gettime(clock, &now);
        return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
    }

    // The process's resident set, in KiB.
    static qint64 rssKiB()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return 0;
    }
};
