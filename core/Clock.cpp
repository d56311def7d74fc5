#include "core/Clock.h"

#include <QDateTime>

namespace {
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
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}
