// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/TaskTray.h"

#include "platform/DBusMenuExporter.h"
#include "platform/StatusNotifierItem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

TaskTray::TaskTray(QObject *parent) : QObject(parent) { }

TaskTray::~TaskTray()
{
    if (m_menu)
        m_menu->removeEventFilter(this);
    delete m_detachedMenu;
}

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
    if (m_menu != menu) {
        if (m_menu)
            m_menu->removeEventFilter(this);
        m_menu = menu;
        if (m_menu)
            m_menu->installEventFilter(this);
    }
    m_wanted = true;
    if (!m_item)
        createItem();
    else
        m_item->setIcon(QGuiApplication::desktopFileName(), m_picture);
    if (m_item && m_menu)
        m_item->menu()->setActions(m_menu->actions());
    placeIcon();
}

void TaskTray::createItem()
{
    // Only a desktop has a tray (not the offscreen platform of the tests).
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return;
    auto *item = new StatusNotifierItem(QStringLiteral("quillet"), QStringLiteral("Quillet"), this);
    item->setIcon(QGuiApplication::desktopFileName(), m_picture);
    if (m_menu)
        item->menu()->setActions(m_menu->actions());
    if (!item->start()) {
        // No session bus: the XEmbed tray is the only one there can be.
        delete item;
        return;
    }
    m_item = item;
    connect(item, &StatusNotifierItem::stateChanged, this, &TaskTray::placeIcon);
    connect(item, &StatusNotifierItem::activated, this, [this] { Q_EMIT clicked(TrayClick::LeftPress); });
    // A host without a menu of its own (swaybar) asks for ours.
    connect(item, &StatusNotifierItem::contextMenuRequested, this, &TaskTray::openMenuAt);
}

void TaskTray::placeIcon()
{
    // Qt's icon is made only while no watcher is there: made with one, it
    // would become a second item of Qt's own.
    if (m_wanted && !itemInUse()) {
        if (!m_icon)
            createEmbeddedIcon();
        m_icon->show();
    } else if (m_icon) {
        delete m_icon;
        m_icon = nullptr;
    }
}

void TaskTray::createEmbeddedIcon()
{
    m_icon = new QSystemTrayIcon(m_picture, this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        Q_EMIT clicked(clickFor(reason, m_icon->contextMenu() != nullptr));
    });
}

void TaskTray::removeIcon()
{
    m_wanted = false;
    // The item leaves the host when its name leaves the bus.
    delete m_item;
    m_item = nullptr;
    placeIcon();
}

bool TaskTray::itemInUse() const
{
    return m_item && m_item->state() != StatusNotifierItem::State::Unregistered;
}

bool TaskTray::iconPresent() const
{
    if (!m_wanted)
        return false;
    if (itemInUse())
        return true;
    return m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TaskTray::openMenuAt(const QPoint &at)
{
    if (!m_menu)
        return;
    QMenu *menu = m_menu;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // A Wayland popup is placed against a window of ours: against the
        // hidden main window it would never be mapped. The same items in a
        // menu of no window open against the focused window, or, with none,
        // as a small window of their own.
        if (!m_detachedMenu)
            m_detachedMenu = new QMenu;
        for (QAction *action : m_detachedMenu->actions())
            m_detachedMenu->removeAction(action);
        m_detachedMenu->addActions(m_menu->actions());
        // A window of fixed size is floated by a tiling compositor (sway)
        // instead of being stretched over the screen.
        m_detachedMenu->setFixedSize(m_detachedMenu->sizeHint());
        menu = m_detachedMenu;
    }
    // Opened after the host's call has been answered.
    QTimer::singleShot(0, menu, [menu = QPointer<QMenu>(menu), at] {
        if (menu && !menu->isVisible())
            menu->popup(at);
    });
}

bool TaskTray::eventFilter(QObject *watched, QEvent *event)
{
    // A menu being destroyed is no QMenu any more (its actions go with it):
    // compare only once the cast says it still is one.
    if (m_item && qobject_cast<QMenu *>(watched) && watched == m_menu) {
        switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
            // The list as it will be once this event is through.
            QTimer::singleShot(0, this, [this] {
                if (m_item && m_menu)
                    m_item->menu()->setActions(m_menu->actions());
            });
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
