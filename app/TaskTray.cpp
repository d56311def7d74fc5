// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/TaskTray.h"

#include "app/TrayHostWatcher.h"
#include "platform/GlobalHotKey.h"
#include "platform/PortalHotKey.h"
#include "settings/UInfo.h"

#include <QSystemTrayIcon>

namespace {

// Hot keys of an X11 session: grabs on the root window.
class X11HotKeys : public HotKeyBackend
{
public:
    explicit X11HotKeys(TaskTray *tray)
    {
        QObject::connect(&m_grabs, &GlobalHotKey::activated, tray, &TaskTray::hotKey);
    }
    bool registerHotKey(int id, int modifiers, quint32 vk) override
    {
        return m_grabs.registerHotKey(id, modifiers, vk);
    }
    bool unregisterHotKey(int id) override { return m_grabs.unregisterHotKey(id); }
    bool isAvailable() const override { return GlobalHotKey::isAvailable(); }

private:
    GlobalHotKey m_grabs;
};

// Why the desktop portal did not bind the hot key, in the words of the other hot key messages.
QString portalHotKeyMessage(PortalHotKey::Problem problem)
{
    switch (problem) {
    case PortalHotKey::Problem::NotOffered:
        return QStringLiteral("ホットキーを登録できませんでした。このデスクトップはグローバルホットキーを"
                              "提供していません。デスクトップポータルに GlobalShortcuts がありません");
    case PortalHotKey::Problem::Refused:
        return QStringLiteral("ホットキーを登録できませんでした。デスクトップがこの組み合わせの登録を"
                              "断りました");
    case PortalHotKey::Problem::MouseButton:
        return QStringLiteral("ホットキーを登録できませんでした。このデスクトップではマウスのボタンを"
                              "ホットキーにできません");
    case PortalHotKey::Problem::UnknownKey:
        break;
    }
    return QStringLiteral("ホットキーを登録できませんでした。このキーボードにないキーです");
}

// Hot keys of a Wayland session (also under XWayland, where X11 grabs see keys
// only while an X window has the focus): asked of the desktop portal.
class PortalHotKeys : public HotKeyBackend
{
public:
    explicit PortalHotKeys(TaskTray *tray)
    {
        QObject::connect(&m_portal, &PortalHotKey::activated, tray, &TaskTray::hotKey);
        QObject::connect(&m_portal, &PortalHotKey::unavailable, tray,
                         [tray](int id, PortalHotKey::Problem problem) {
                             Q_EMIT tray->hotKeyRefused(id, portalHotKeyMessage(problem));
                         });
    }
    bool registerHotKey(int id, int modifiers, quint32 vk) override
    {
        return m_portal.registerHotKey(id, modifiers, vk);
    }
    bool unregisterHotKey(int id) override { return m_portal.unregisterHotKey(id); }
    bool isAvailable() const override { return true; }
    bool answersLater() const override { return true; }

private:
    PortalHotKey m_portal;
};

std::unique_ptr<HotKeyBackend> hotKeysFor(TaskTray *tray)
{
    if (PortalHotKey::isWaylandSession())
        return std::make_unique<PortalHotKeys>(tray);
    return std::make_unique<X11HotKeys>(tray);
}

} // namespace

TaskTray::TaskTray(QObject *parent) : QObject(parent), m_hotKeys(hotKeysFor(this)) { }

TaskTray::~TaskTray() = default;

void TaskTray::AddTrayIcon(const TrayIconRecord &record, QMenu *menu)
{
    m_picture = record.icon;
    m_tip = record.tip;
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
    m_icon->setToolTip(m_tip);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The tray reports presses: a left press as Trigger, a right one as
        // Context. With a menu set, the tray has already opened it for Context.
        int message = MouseMove;
        if (reason == QSystemTrayIcon::Trigger)
            message = LeftButtonDown;
        else if (reason == QSystemTrayIcon::Context && !m_icon->contextMenu())
            message = RightButtonDown;
        else if (reason == QSystemTrayIcon::DoubleClick)
            message = LeftButtonDoubleClick;
        Q_EMIT trayMessage(message);
    });
    m_icon->show();
}

void TaskTray::RemoveTrayIcon()
{
    if (m_icon)
        m_icon->hide();
}

bool TaskTray::iconPresent() const
{
    return m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool TaskTray::RegisterHotKey(int id, int modifiers, quint32 vk)
{
    return m_hotKeys->registerHotKey(id, modifiers, vk);
}

void TaskTray::ReleaseHotKey(int id)
{
    m_hotKeys->unregisterHotKey(id);
}

bool TaskTray::hotKeysAvailable() const
{
    return m_hotKeys->isAvailable();
}

bool TaskTray::hotKeyAnswersLater() const
{
    return m_hotKeys->answersLater();
}
