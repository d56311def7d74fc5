// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/DBusMenuExporter.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QTimer>

// A node is marshalled as (ia{sv}av). Each child is wrapped in a variant that holds a node, which
// the registered metatype marshals through this same operator, so nesting may go to any depth.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuNode &node)
{
    argument.beginStructure();
    argument << node.id << node.properties;
    // beginArray needs the element type, so an empty children list still carries the "av"
    // signature.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuNode &child : node.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuNode &node)
{
    // The node is reset first because the children below are appended, and a reused node would
    // otherwise keep its earlier children.
    node = DBusMenuNode();
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        const QVariant value = child.variant();
        // A variant read off the wire holds a still-encoded QDBusArgument that must be
        // demarshalled; a variant made locally holds the node itself.
        if (value.canConvert<QDBusArgument>())
            node.children.append(qdbus_cast<DBusMenuNode>(value.value<QDBusArgument>()));
        else
            node.children.append(value.value<DBusMenuNode>());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

namespace DBusMenuLayout {

// Traced: "Save && &Quit" becomes "Save & _Quit", "my_file" becomes "my__file", and a lone '&' at
// the end is dropped.
QString label(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                result += QLatin1Char('&');
                ++i;
            } else if (i + 1 < text.size()) {
                result += QLatin1Char('_');
            }
        } else if (c == QLatin1Char('_')) {
            result += QStringLiteral("__");
        } else {
            result += c;
        }
    }
    return result;
}

QVariantMap properties(const QAction *action, const QStringList &wanted)
{
    QVariantMap all;
    // A separator gets only its type and, when hidden, "visible".
    if (action->isSeparator()) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        all.insert(QStringLiteral("label"), label(action->text()));
        if (!action->isEnabled())
            all.insert(QStringLiteral("enabled"), false);
        // A checkable action is a radio only inside an exclusive group; the state is sent as 1 or
        // 0.
        if (action->isCheckable()) {
            all.insert(QStringLiteral("toggle-type"),
                       action->actionGroup() && action->actionGroup()->isExclusive()
                           ? QStringLiteral("radio")
                           : QStringLiteral("checkmark"));
            all.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
        }
    }
    if (!action->isVisible())
        all.insert(QStringLiteral("visible"), false);
    if (wanted.isEmpty())
        return all;
    QVariantMap kept;
    // The full map is built first and then filtered, so a wanted name that this action does not
    // set (such as "enabled" on an enabled action) is simply absent.
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (wanted.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

DBusMenuNode layout(const QList<QAction *> &actions, const QList<int> &ids, int depth,
                    const QStringList &wanted)
{
    DBusMenuNode root;
    root.id = 0;
    // The root always shows its children as a submenu, unless the caller asked for other names
    // only.
    if (wanted.isEmpty() || wanted.contains(QStringLiteral("children-display")))
        root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    // Any nonzero depth, negative ones too, gives the children; the menu is flat, so one level is
    // all there is.
    if (depth == 0)
        return root;
    // The loop stops at the shorter list; a null action is skipped, so its id drops out of the
    // layout.
    for (qsizetype i = 0; i < actions.size() && i < ids.size(); ++i) {
        if (!actions.at(i))
            continue;
        DBusMenuNode child;
        child.id = ids.at(i);
        child.properties = properties(actions.at(i), wanted);
        root.children.append(child);
    }
    return root;
}

} // namespace DBusMenuLayout

// The D-Bus face of the exporter: com.canonical.dbusmenu.
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // The adaptor is a child of the exporter, so it goes with it. Its connections forward the
    // exporter's signals as the bus signals.
    explicit DBusMenuAdaptor(DBusMenuExporter *menu) : QDBusAbstractAdaptor(menu), m_menu(menu)
    {
        connect(menu, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
        connect(menu, &DBusMenuExporter::itemActivationRequested, this,
                &DBusMenuAdaptor::ItemActivationRequested);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // The revision is returned with the layout so the host can match it against LayoutUpdated.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuNode &layout)
    {
        layout = m_menu->layoutFrom(parentId, recursionDepth, propertyNames);
        return m_menu->revision();
    }
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        return m_menu->groupProperties(ids, propertyNames);
    }
    QDBusVariant GetProperty(int id, const QString &name)
    {
        const QVariant value = m_menu->property(id, name);
        // An empty variant cannot be sent: an unknown property reads as "".
        return QDBusVariant(value.isValid() ? value : QVariant(QString()));
    }
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        // The event's data and timestamp are ignored; only the id and event name reach the
        // exporter.
        m_menu->event(id, eventId);
    }
    bool AboutToShow(int id)
    {
        Q_UNUSED(id);
        // This answers that nothing needs refreshing before the menu shows, since changes are
        // already announced by LayoutUpdated.
        return false;
    }

Q_SIGNALS:
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter *m_menu;
};

DBusMenuExporter::DBusMenuExporter(QObject *parent) : QObject(parent)
{
    // The types are registered before the adaptor exists, since its slots use them in their
    // signatures.
    registerTypes();
    new DBusMenuAdaptor(this);
}

DBusMenuExporter::~DBusMenuExporter() = default;

void DBusMenuExporter::registerTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<DBusMenuNode>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        return true;
    }();
    Q_UNUSED(once);
}

bool DBusMenuExporter::exportOn(QDBusConnection &connection, const QString &path)
{
    // ExportAdaptors puts only the adaptor's interface on the bus, not the exporter's own slots.
    return connection.registerObject(path, this, QDBusConnection::ExportAdaptors);
}

void DBusMenuExporter::setActions(const QList<QAction *> &actions)
{
    // This cuts every link from the old actions to this exporter, both the changed and the
    // destroyed handlers, before the new list connects again.
    for (const QPointer<QAction> &action : std::as_const(m_actions)) {
        if (action)
            action->disconnect(this);
    }
    m_actions.clear();
    m_ids.clear();
    for (QAction *action : actions) {
        // An action keeps its id while it stays in the menu.
        int id = m_idOf.value(action);
        // Ids start at 1, so 0, which value() gives for an unknown action, means "no id yet" and
        // stays the root's. Entries are removed only on destruction, so an action dropped and
        // added again gets back its old id.
        if (id == 0) {
            id = m_nextId++;
            m_idOf.insert(action, id);
        }
        m_actions.append(action);
        m_ids.append(id);
        connect(action, &QAction::changed, this, &DBusMenuExporter::announce);
        // The mapping is removed so that a new action at the same address gets a fresh id. The
        // QPointer in m_actions turns null, and the layout skips it.
        connect(action, &QObject::destroyed, this, [this, action] {
            m_idOf.remove(action);
            announce();
        });
    }
    // The whole new list makes one announcement.
    announce();
}

QList<QAction *> DBusMenuExporter::actions() const
{
    QList<QAction *> result;
    for (const QPointer<QAction> &action : m_actions) {
        if (action)
            result.append(action);
    }
    return result;
}

void DBusMenuExporter::announce()
{
    // Several changes at once (a caption and a state) make one update.
    if (m_announcePending)
        return;
    m_announcePending = true;
    // The zero timer runs once control is back in the event loop, and the revision rises only
    // then. For example, a text and an enabled change in one pass give two changed signals but one
    // LayoutUpdated with the revision up by one.
    QTimer::singleShot(0, this, [this] {
        m_announcePending = false;
        ++m_revision;
        Q_EMIT layoutUpdated(m_revision, 0);
    });
}

QAction *DBusMenuExporter::actionOf(int id) const
{
    const qsizetype index = m_ids.indexOf(id);
    // The search is linear over the ids; a deleted action's id finds a null QPointer and gives
    // nullptr.
    return index < 0 ? nullptr : m_actions.at(index).data();
}

DBusMenuNode DBusMenuExporter::layoutFrom(int parentId, int depth, const QStringList &wanted) const
{
    // Raw pointers are copied out, nulls included; layout() skips the nulls.
    QList<QAction *> actions;
    for (const QPointer<QAction> &action : m_actions)
        actions.append(action.data());
    if (parentId == 0)
        return DBusMenuLayout::layout(actions, m_ids, depth, wanted);
    // Under a non-root item there are no children, so only its own properties come back. An
    // unknown id gives an empty node with id 0.
    DBusMenuNode node;
    if (QAction *action = actionOf(parentId)) {
        node.id = parentId;
        node.properties = DBusMenuLayout::properties(action, wanted);
    }
    return node;
}

DBusMenuItemPropertiesList DBusMenuExporter::groupProperties(const QList<int> &ids,
                                                             const QStringList &wanted) const
{
    DBusMenuItemPropertiesList result;
    for (const int id : ids) {
        // The root's properties come from a depth-0 layout with no actions. Ids that match no
        // action are left out of the answer.
        if (id == 0) {
            result.append({0, DBusMenuLayout::layout({}, {}, 0, wanted).properties});
        } else if (QAction *action = actionOf(id)) {
            result.append({id, DBusMenuLayout::properties(action, wanted)});
        }
    }
    return result;
}

QVariant DBusMenuExporter::property(int id, const QString &name) const
{
    if (id == 0)
        return DBusMenuLayout::layout({}, {}, 0, {name}).properties.value(name);
    if (QAction *action = actionOf(id))
        return DBusMenuLayout::properties(action, {name}).value(name);
    return {};
}

bool DBusMenuExporter::event(int id, const QString &eventId)
{
    QAction *action = actionOf(id);
    if (!action)
        return false;
    // Only "clicked" on an enabled, non-separator action triggers it. Any other event on a known
    // id is still accepted with true.
    if (eventId == QLatin1String("clicked") && action->isEnabled() && !action->isSeparator()) {
        // The host gets its answer first: the action may end the program.
        QTimer::singleShot(0, action, [action] { action->trigger(); });
    }
    return true;
}

#include "DBusMenuExporter.moc"
