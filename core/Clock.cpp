// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/Clock.h"

#include <QDateTime>

namespace {
// The clock in place starts as the system clock, and setClock(nullptr) points it back there, so
// currentNs() always has a clock to read.
Clock systemClock;
Clock *current = &systemClock;
} // namespace

qint64 Clock::currentNs()
{
    return current->nowNs();
}

void Clock::setClock(Clock *clock)
{
    current = clock ? clock : &systemClock;
}

qint64 Clock::nowNs() const
{
    // Milliseconds scaled to nanoseconds, so the last six digits are always zero.
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}
