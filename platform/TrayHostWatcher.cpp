// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

const QString TrayHostWatcher::WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

TrayHostWatcher::TrayHostWatcher(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, m_watcher stays null and hostAppeared is never raised.
    if (!bus.isConnected())
        return;
    // Only registrations are watched: a host already present at start, or one leaving, raises
    // nothing.
    m_watcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::hostAppeared);
}
