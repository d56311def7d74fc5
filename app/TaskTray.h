// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;
class StatusNotifierItem;

// What a click on the tray icon was, as the window acts on it.
enum class TrayClick {
    LeftPress, // toggles the window
    RightPress, // opens the tray menu (when the tray did not open it itself)
    DoubleClick, // nothing: the left press before it already toggled
    Other, // nothing
};

// The program's icon in the system tray, always exactly one of two kinds.
// Where a StatusNotifierItem watcher is on the session bus (a panel of that
// kind, now or later), our own item: the host gets the menu over dbusmenu
// and draws it, or asks for ours at a point (ContextMenu). Otherwise Qt's
// icon embedded in an XEmbed tray, whose menu opens at the cursor on the
// right press. A watcher that appears takes the icon over from the XEmbed
// tray; one that goes away hands it back. Clicks arrive as clicked().
class TaskTray : public QObject
{
    Q_OBJECT
public:
    explicit TaskTray(QObject *parent = nullptr);
    ~TaskTray() override;

    // The click a tray's activation stands for; withMenu tells whether the
    // icon has a menu the tray opens itself on the right press.
    static TrayClick clickFor(QSystemTrayIcon::ActivationReason reason, bool withMenu);

    // Shows the icon in the tray, with menu as its tray menu.
    void addIcon(const QIcon &picture, QMenu *menu);
    void removeIcon();
    // Whether the icon is shown in a tray that is really there: only then can
    // the window hide in it.
    bool iconPresent() const;
    // Whether the icon is the StatusNotifierItem (taken or being offered).
    bool itemInUse() const;

Q_SIGNALS:
    void clicked(TrayClick click);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createItem();
    void placeIcon();
    void createEmbeddedIcon();
    void openMenuAt(const QPoint &at);

    QSystemTrayIcon *m_icon = nullptr;
    StatusNotifierItem *m_item = nullptr;
    QIcon m_picture;
    QPointer<QMenu> m_menu;
    // The tray menu's items in a menu of no window, for ContextMenu on Wayland.
    QPointer<QMenu> m_detachedMenu;
    bool m_wanted = false;
};
