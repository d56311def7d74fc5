// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QMargins>

// The frame a reparenting window manager will put around a top-level window,
// asked for before the program's window is mapped (_NET_REQUEST_FRAME_EXTENTS), so the
// window can be given the client size that makes its outer size come out right.
// The window manager answers in device pixels; the margins come back divided by
// devicePixelRatio, in the units the program places its windows in.
// Zero margins when there is no X11 display, no window manager, or one that
// does not answer within a short wait: the window is then placed as it is.
QMargins requestFrameExtents(qreal devicePixelRatio);
