// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

// A clock a test sets and moves by hand, in place while it lives.

#include "core/Clock.h"

class FixedClock : public Clock
{
public:
    explicit FixedClock(qint64 ns) : m_ns(ns) { Clock::setClock(this); }
    ~FixedClock() override { Clock::resetClock(); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;

    void setNs(qint64 ns) { m_ns = ns; }
    void advanceSeconds(qint64 seconds) { m_ns += seconds * 1000000000; }

protected:
    qint64 nowNs() const override { return m_ns; }

private:
    qint64 m_ns;
};
