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

namespace {

// The area of rect that the screens show, each pixel counted once even where
// screens overlap (a mirrored monitor).
qint64 shownArea(const QRect &rect, const QList<QRect> &screens)
{
    qint64 area = 0;
    QList<QRect> counted;
    for (const QRect &screen : screens) {
        const QRect part = rect & screen;
        if (part.isEmpty())
            continue;
        area += qint64(part.width()) * part.height();
        // What an earlier screen already counted (overlaps of three or more
        // screens are rare enough to be left approximate).
        for (const QRect &earlier : counted) {
            const QRect twice = part & earlier;
            area -= qint64(twice.width()) * twice.height();
        }
        counted.append(part);
    }
    return area;
}

bool mostlyHidden(const QRect &rect, const QList<QRect> &screens)
{
    const qint64 whole = qint64(rect.width()) * rect.height();
    return whole > 0 && shownArea(rect, screens) * 3 < whole;
}

// How far rect lies from screen: 0 when they meet, else the squared distance
// between their nearest points.
qint64 distance(const QRect &rect, const QRect &screen)
{
    auto gap = [](qint64 first, qint64 last, qint64 screenFirst, qint64 screenLast) {
        if (last < screenFirst)
            return screenFirst - last;
        if (first > screenLast)
            return first - screenLast;
        return qint64(0);
    };
    const qint64 dx = gap(rect.left(), qint64(rect.left()) + rect.width() - 1, screen.left(), screen.right());
    const qint64 dy = gap(rect.top(), qint64(rect.top()) + rect.height() - 1, screen.top(), screen.bottom());
    return dx * dx + dy * dy;
}

} // namespace

QRect keptOnScreens(const QRect &bounds, const QList<QRect> &screens, int titleHeight)
{
    QList<QRect> known;
    for (const QRect &screen : screens) {
        if (!screen.isEmpty())
            known.append(screen);
    }
    if (known.isEmpty() || bounds.isEmpty())
        return bounds;
    const QRect titleBar(bounds.left(), bounds.top(), bounds.width(), qMin(titleHeight, bounds.height()));
    if (!mostlyHidden(bounds, known) && (titleHeight <= 0 || !mostlyHidden(titleBar, known)))
        return bounds;

    // The nearest screen: the one showing most of the window, or, showing
    // none of it, the one closest to it.
    const QRect *nearest = nullptr;
    qint64 bestShown = -1;
    qint64 bestDistance = 0;
    for (const QRect &screen : known) {
        const QRect part = bounds & screen;
        const qint64 shown = part.isEmpty() ? 0 : qint64(part.width()) * part.height();
        const qint64 away = distance(bounds, screen);
        if (!nearest || shown > bestShown || (shown == bestShown && away < bestDistance)) {
            nearest = &screen;
            bestShown = shown;
            bestDistance = away;
        }
    }
    const int width = qMin(bounds.width(), nearest->width());
    const int height = qMin(bounds.height(), nearest->height());
    const int left = int(qBound(qint64(nearest->left()), qint64(bounds.left()),
                                qint64(nearest->left()) + nearest->width() - width));
    const int top = int(qBound(qint64(nearest->top()), qint64(bounds.top()),
                               qint64(nearest->top()) + nearest->height() - height));
    return QRect(left, top, width, height);
}
