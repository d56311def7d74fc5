// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Where the desktop sizes windows itself (a tiling Wayland compositor), tells
// the size it gave a window apart from a size the user gave it.
//
// Guarantees:
// - The size the window has when it is first shown, and the first size it is
//   given after each show, are the desktop's, however late that size comes:
//   a compositor sends its tile only once the first frame is up, and on a
//   busy machine that can be seconds later. No timer decides it.
// - Further sizes given within settleMs of such a size (the tile redone as a
//   panel appears) are the desktop's as well; later ones are the user's.
// - A user's drag gives many sizes in a row: only the first of them can be
//   taken for the desktop's, so the size the drag ends at is the user's.
class MappedSize : public QObject
{
public:
    static constexpr int DefaultSettleMs = 2000;

    explicit MappedSize(QWidget *window, int settleMs = DefaultSettleMs);

    // The last size the desktop chose; empty before the window was shown.
    QSize desktopSize() const { return m_desktopSize; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void noteDesktopSize();

    QWidget *m_window;
    int m_settleMs;
    QSize m_desktopSize;
    QSize m_sizeAtShow;
    bool m_everShown = false;
    bool m_awaitingFirstSize = false;
    qint64 m_settleUntil = 0;
};
