#include "app/TaskTray.h"

#include "platform/GlobalHotKey.h"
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

} // namespace

TaskTray::TaskTray(QObject *parent) : QObject(parent), m_hotKeys(std::make_unique<X11HotKeys>(this)) { }

TaskTray::~TaskTray() = default;

void TaskTray::AddTrayIcon(const TrayIconRecord &record)
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The tray reports presses: a left press as Trigger, a right one as Context.
            int message = MouseMove;
            if (reason == QSystemTrayIcon::Trigger)
                message = LeftButtonDown;
            else if (reason == QSystemTrayIcon::Context)
                message = RightButtonDown;
            else if (reason == QSystemTrayIcon::DoubleClick)
                message = LeftButtonDoubleClick;
            Q_EMIT trayMessage(message);
        });
    }
    m_icon->setIcon(record.icon);
    m_icon->setToolTip(record.tip);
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
