// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QtGlobal>

// The wall clock, as the notebook reads it to tell whether a file's times are
// settled (see FileStamp::settled). The program uses the system clock; a test
// puts its own clock in place (setClock) to run the rules that depend on the
// time without waiting for it, and puts the system clock back (resetClock).
// Not thread-safe: set it before the code that reads it runs.
class Clock
{
public:
    virtual ~Clock() = default;

    // Nanoseconds since 1970-01-01 00:00 UTC, from the clock in place.
    static qint64 currentNs();

    // Puts clock in place; the caller keeps it alive until resetClock().
    static void setClock(Clock *clock);
    static void resetClock() { setClock(nullptr); }

protected:
    virtual qint64 nowNs() const;
};
