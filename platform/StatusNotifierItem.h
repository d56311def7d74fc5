// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>

class DBusMenuExporter;
class QDBusServiceWatcher;

// One picture of an item: (iiay), ARGB32 pixels in network byte order.
struct StatusNotifierPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
Q_DECLARE_METATYPE(StatusNotifierPixmap)
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap);

// A tool tip: (sa(iiay)ss), icon name, pictures, title, text.
struct StatusNotifierToolTip
{
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};
Q_DECLARE_METATYPE(StatusNotifierToolTip)
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

// The program's icon as an org.kde.StatusNotifierItem on the session bus,
// with its menu exported over com.canonical.dbusmenu. The item registers
// with org.kde.StatusNotifierWatcher whenever one is there: at the start,
// when one appears later, and again when a tray host is restarted. The host
// draws the icon and the menu; what the user does with it arrives as
// signals.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
public:
    static const QString WatcherService;
    static const QString ItemPath;
    static const QString MenuPath;

    StatusNotifierItem(const QString &id, const QString &title, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // The pictures the item offers: the icon's name in the icon theme and
    // one pixmap per size of the icon.
    void setIcon(const QString &iconName, const QIcon &icon);
    DBusMenuExporter *menu() const { return m_menu; }

    // Connects to the session bus and exports the item; it registers as
    // soon as a watcher is there. False without a session bus.
    bool start();
    // Whether a watcher is on the bus now (asked of the bus at once).
    bool watcherPresent() const;
    // Where the item stands with the tray: no watcher to take it (or it
    // refused the item), asked and waiting for the answer, or taken.
    enum class State { Unregistered, Pending, Registered };
    State state() const { return m_state; }
    QString serviceName() const { return m_serviceName; }

    static StatusNotifierPixmaps pixmapsOf(const QIcon &icon);
    static StatusNotifierPixmap pixmapOf(const QImage &image);

    // What the adaptor reads and forwards.
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    QString iconName() const { return m_iconName; }
    StatusNotifierPixmaps pixmaps() const { return m_pixmaps; }
    void activate(const QPoint &at);
    void secondaryActivate(const QPoint &at);
    void contextMenu(const QPoint &at);

Q_SIGNALS:
    // The host's primary action (a left click).
    void activated(const QPoint &at);
    // A middle click.
    void secondaryActivated(const QPoint &at);
    // A host that draws no menu of its own asks for ours at that point.
    void contextMenuRequested(const QPoint &at);
    // The item was offered to a watcher, taken or refused by it, or the
    // watcher went away.
    void stateChanged(StatusNotifierItem::State state);
    void iconChanged();

private:
    void registerWithWatcher();
    void setState(State state);

    QString m_id;
    QString m_title;
    QString m_iconName;
    StatusNotifierPixmaps m_pixmaps;
    QString m_serviceName;
    QString m_connectionName;
    DBusMenuExporter *m_menu = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_started = false;
    State m_state = State::Unregistered;
    int m_attempt = 0;
};
