// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/TaskTray.h"

#include "platform/TrayHostWatcher.h"

TaskTray::TaskTray(QObject *parent) : QObject(parent) { }

TaskTray::~TaskTray() = default;

TrayClick TaskTray::clickFor(QSystemTrayIcon::ActivationReason reason, bool withMenu)
{
    // The tray reports presses: a left press as Trigger, a right one as
    // Context. With a menu set, the tray has already opened it for Context.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayClick::LeftPress;
    case QSystemTrayIcon::Context:
        return withMenu ? TrayClick::Other : TrayClick::RightPress;
    case QSystemTrayIcon::DoubleClick:
        return TrayClick::DoubleClick;
    default:
        return TrayClick::Other;
    }
}

void TaskTray::addIcon(const QIcon &picture, QMenu *menu)
{
    m_picture = picture;
    m_menu = menu;
    createIcon();
    if (!m_watchingHosts) {
        m_watchingHosts = true;
        // A StatusNotifierItem host that comes after the icon (a panel started
        // late or restarted) gets a new icon.
        auto *hosts = new TrayHostWatcher(this);
        connect(hosts, &TrayHostWatcher::hostAppeared, this, [this] {
            if (m_icon && m_icon->isVisible())
                createIcon();
        });
    }
}

void TaskTray::createIcon()
{
    delete m_icon;
    m_icon = new QSystemTrayIcon(m_picture, this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        Q_EMIT clicked(clickFor(reason, m_icon->contextMenu() != nullptr));
    });
    m_icon->show();
}

void TaskTray::removeIcon()
{
    if (m_icon)
        m_icon->hide();
}

bool TaskTray::iconPresent() const
{
    return m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}
