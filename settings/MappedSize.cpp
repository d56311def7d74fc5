// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "settings/MappedSize.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QWidget>

MappedSize::MappedSize(QWidget *window, int settleMs)
    : QObject(window), m_window(window), m_settleMs(settleMs)
{
    window->installEventFilter(this);
}

void MappedSize::noteDesktopSize()
{
    m_desktopSize = m_window->size();
    m_settleUntil = QDeadlineTimer::current().deadline() + m_settleMs;
}

bool MappedSize::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::Show) {
        // A window shown again keeps the size it had: only the first show's
        // size is taken as given, or a user's size would be lost at a re-show.
        if (!m_everShown) {
            m_everShown = true;
            noteDesktopSize();
        }
        m_sizeAtShow = m_window->size();
        m_awaitingFirstSize = true;
    } else if (event->type() == QEvent::Resize && m_everShown) {
        if (m_awaitingFirstSize && m_window->size() != m_sizeAtShow) {
            m_awaitingFirstSize = false;
            noteDesktopSize();
        } else if (QDeadlineTimer::current().deadline() < m_settleUntil) {
            m_desktopSize = m_window->size();
        }
    }
    return false;
}
