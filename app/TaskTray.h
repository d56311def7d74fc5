// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

// What a click on the tray icon was, as the window acts on it.
enum class TrayClick {
    LeftPress, // toggles the window
    RightPress, // opens the tray menu (when the tray did not open it itself)
    DoubleClick, // nothing: the left press before it already toggled
    Other, // nothing
};

// The program's icon in the system tray. A StatusNotifierItem host gets the
// menu over dbusmenu and shows it itself; on an XEmbed tray it opens at the
// cursor on the right press. Clicks arrive as clicked().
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

Q_SIGNALS:
    void clicked(TrayClick click);

private:
    void createIcon();

    QSystemTrayIcon *m_icon = nullptr;
    QIcon m_picture;
    QMenu *m_menu = nullptr;
    bool m_watchingHosts = false;
};
