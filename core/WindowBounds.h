// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// The outer bounds a window starts with, from the left, top, width and height
// stored in the settings file (any number a hand or a broken write put there),
// on a desktop whose screens together span desktop (the virtual screen):
// - a width or height larger than the desktop's is cut down to it, and the
//   window then starts where the desktop does on that side: a window larger
//   than every screen together cannot be used, and one of tens of thousands
//   of pixels runs the display out of memory;
// - a width or height that is not positive is the one of defaultSize (cut
//   down the same way), as when the value is missing;
// - a place so far off that the far edge would not be a number any more is
//   brought to just outside the desktop: still on no screen, so it is moved
//   onto one like any place on no screen.
// Bounds that already fit are given back unchanged. An empty desktop (no
// screen known) cuts nothing down.
QRect fitToDesktop(int left, int top, int width, int height, const QRect &desktop, const QSize &defaultSize);

// The bounds a window is shown with on the screens it can be seen on (their
// rectangles, as the desktop has them now): a window of which less than a
// third shows on them, or of whose title bar (titleHeight pixels at its top;
// 0: not known) less than a third does, is moved wholly onto the screen
// nearest to it, cut down to that screen when larger. This covers a window
// left mostly on a monitor that is gone. Anything else is given back
// unchanged, as are bounds when no screen is known.
QRect keptOnScreens(const QRect &bounds, const QList<QRect> &screens, int titleHeight);
