// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/WindowBounds.h"

#include <QtGlobal>

#include <limits>

namespace {

struct Side
{
    int start;
    int length;
};

// One side of the window: stored start and length, the default length, and
// the desktop's first pixel and span on that side (no span: not known).
Side fitSide(int start, int length, int defaultLength, int first, int span)
{
    const int wanted = length > 0 ? length : qMax(defaultLength, 1);
    if (span <= 0) {
        // Only what keeps start + length a number.
        return {int(qMin(qint64(start), qint64(std::numeric_limits<int>::max()) - wanted)), wanted};
    }
    // Cut down to the desktop, which it then covers on this side.
    if (wanted > span)
        return {first, span};
    // Otherwise kept, unless the window would lie wholly before or after the
    // desktop: it then touches that edge from outside.
    const qint64 lowest = qint64(first) - wanted;
    const qint64 highest = qint64(first) + span;
    return {int(qBound(lowest, qint64(start), highest)), wanted};
}

} // namespace

QRect fitToDesktop(int left, int top, int width, int height, const QRect &desktop, const QSize &defaultSize)
{
    const bool known = !desktop.isEmpty();
    const Side x = fitSide(left, width, defaultSize.width(), desktop.left(), known ? desktop.width() : 0);
    const Side y = fitSide(top, height, defaultSize.height(), desktop.top(), known ? desktop.height() : 0);
    return QRect(x.start, y.start, x.length, y.length);
}
