// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QDBusArgument>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class QAction;
class QDBusConnection;

// One node of a menu as com.canonical.dbusmenu hands it out: (ia{sv}av),
// the children being nodes again, each in a variant.
struct DBusMenuNode
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuNode> children;
};
Q_DECLARE_METATYPE(DBusMenuNode)
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuNode &node);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuNode &node);

// The properties of one item, as GetGroupProperties answers them: (ia{sv}).
struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(DBusMenuItemProperties)
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item);

namespace DBusMenuLayout {

// A caption as dbusmenu shows it: its mnemonic marked with '_' instead of
// '&' ("&&" is a plain '&'), a '_' of the text doubled.
QString label(const QString &text);

// What a host is told of an action: "type" for a separator, else its label,
// and "enabled"/"visible" only where they differ from dbusmenu's defaults
// (true). Only the names in wanted are kept when wanted is not empty.
QVariantMap properties(const QAction *action, const QStringList &wanted = {});

// The whole menu under the root (id 0): one child per action, ids[i] being
// the id of actions[i]; depth 0 gives the root alone.
DBusMenuNode layout(const QList<QAction *> &actions, const QList<int> &ids, int depth,
                    const QStringList &wanted = {});

} // namespace DBusMenuLayout

// Exports a flat list of actions (a tray menu) over D-Bus as
// com.canonical.dbusmenu, for a StatusNotifierItem host that draws the menu
// itself. An item's "clicked" event triggers its action, after the call has
// been answered. A change of an action or of the list is announced with
// LayoutUpdated.
class DBusMenuExporter : public QObject
{
    Q_OBJECT
public:
    explicit DBusMenuExporter(QObject *parent = nullptr);
    ~DBusMenuExporter() override;

    // Registers the menu at path on connection (the object and its interface).
    bool exportOn(QDBusConnection &connection, const QString &path);

    void setActions(const QList<QAction *> &actions);
    QList<QAction *> actions() const;
    uint revision() const { return m_revision; }

    // The com.canonical.dbusmenu calls, as the adaptor forwards them.
    DBusMenuNode layoutFrom(int parentId, int depth, const QStringList &wanted) const;
    DBusMenuItemPropertiesList groupProperties(const QList<int> &ids, const QStringList &wanted) const;
    QVariant property(int id, const QString &name) const;
    // False when no item has that id.
    bool event(int id, const QString &eventId);

    static void registerTypes();

Q_SIGNALS:
    void layoutUpdated(uint revision, int parent);
    void itemActivationRequested(int id, uint timestamp);

private:
    QAction *actionOf(int id) const;
    void announce();

    QList<QPointer<QAction>> m_actions;
    QList<int> m_ids;
    QHash<const QAction *, int> m_idOf;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_announcePending = false;
};
