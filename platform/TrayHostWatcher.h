// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QObject>

class QDBusServiceWatcher;

// Tells when a StatusNotifierItem host (org.kde.StatusNotifierWatcher on the
// session bus) appears after the program started, e.g. a panel started late or
// restarted: the tray icon is then made again so the new host gets it. Silent
// when there is no session bus.
class TrayHostWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TrayHostWatcher(QObject *parent = nullptr);

    static const QString WatcherService;

Q_SIGNALS:
    void hostAppeared();

private:
    QDBusServiceWatcher *m_watcher = nullptr;
};
