// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/PortalHotKey.h"

#include "platform/VirtualKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString RegistryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

// One entry of the portal's shortcut lists, a(sa{sv}): an identifier and its properties.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

using PortalShortcutList = QList<PortalShortcut>;

// The portal's calls go over a session bus connection of their own: the portal takes a
// caller's app id only as the first call on a connection, and Qt's platform theme may already
// have read the portal's settings over the shared one (Plasma's does at start).
QDBusConnection bus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("quillet-portal"));
}

// An object path given as either o or s (the portal documents the session handle of
// CreateSession's results as s, and some versions send o).
QString pathOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

PortalShortcutList shortcutsOf(const QVariantMap &results)
{
    const QVariant shortcuts = results.value(QStringLiteral("shortcuts"));
    if (shortcuts.metaType() != QMetaType::fromType<QDBusArgument>())
        return {};
    return qdbus_cast<PortalShortcutList>(shortcuts.value<QDBusArgument>());
}

// The one shortcut of a hot key's session.
PortalShortcutList shortcutList(const QString &id, const QString &trigger)
{
    return {{id,
             {{QStringLiteral("description"), PortalHotKey::tr("Quillet のウィンドウを表示する/隠す")},
              {QStringLiteral("preferred_trigger"), trigger}}}};
}

bool lists(const PortalShortcutList &shortcuts, const QString &id)
{
    return std::any_of(shortcuts.cbegin(), shortcuts.cend(),
                       [&](const PortalShortcut &shortcut) { return shortcut.id == id; });
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

PortalHotKey::PortalHotKey(QObject *parent) : QObject(parent)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
}

PortalHotKey::~PortalHotKey()
{
    for (auto &[id, binding] : m_bindings) {
        stopAwaiting(binding);
        closeSession(binding.sessionPath);
    }
    m_bindings.clear();
}

bool PortalHotKey::isWaylandSession()
{
    return QGuiApplication::platformName() == QLatin1String("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString PortalHotKey::shortcutId(int id)
{
    return QStringLiteral("hotkey-%1").arg(id);
}

bool PortalHotKey::registerHotKey(int id, int modifiers, quint32 vk, bool rebind)
{
    unregisterHotKey(id);

    const quint64 serial = ++m_serial;
    Binding &binding = m_bindings[id];
    binding.serial = serial;
    binding.trigger = VirtualKeys::portalTrigger(modifiers, vk);
    binding.rebind = rebind;

    std::optional<Problem> problem;
    if (binding.trigger.isEmpty()) {
        problem = VirtualKeys::fromVirtualKey(vk).kind == VirtualKeys::Target::MouseButton
            ? Problem::MouseButton
            : Problem::UnknownKey;
    } else if (!bus().isConnected()) {
        problem = Problem::NotOffered;
    }
    if (problem) {
        binding.stage = Stage::Failed;
        // Reported from the event loop, like every other outcome.
        QTimer::singleShot(0, this, [this, id, serial, problem] { fail(id, serial, *problem); });
        return false;
    }

    registerAppId();
    if (!m_activatedConnected) {
        m_activatedConnected
            = bus().connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                            SLOT(handleActivated(QDBusMessage)));
    }

    // The portal lists GlobalShortcuts among its interfaces only when a backend of the desktop
    // implements it; asking for its version tells both whether a portal runs and whether it has
    // global shortcuts.
    QDBusMessage probe = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    probe << ShortcutsInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(probe), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id, serial](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                if (!find(id, serial))
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (reply.isError() || reply.value().variant().toUInt() < 1) {
                    fail(id, serial, Problem::NotOffered);
                    return;
                }
                createSession(id, serial);
            });
    return true;
}

void PortalHotKey::registerAppId()
{
    // The portal takes the id of a caller outside a sandbox only from this call, made before any
    // other: without it a desktop cannot name the shortcut's owner (GNOME turns the request away).
    // A portal without the registry answers with an error, which changes nothing.
    const QString appId = QGuiApplication::desktopFileName();
    if (m_appIdRegistered || appId.isEmpty())
        return;
    m_appIdRegistered = true;
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, RegistryInterface,
                                                       QStringLiteral("Register"));
    call << appId << QVariantMap();
    bus().send(call);
}

bool PortalHotKey::unregisterHotKey(int id)
{
    const auto found = m_bindings.find(id);
    if (found == m_bindings.end())
        return false;
    Binding &binding = found->second;
    if (binding.stage == Stage::CreatingSession && !binding.requestPath.isEmpty()) {
        // The session does not exist yet: it is closed when the portal answers.
        m_abandonedRequests.append(binding.requestPath);
    } else {
        stopAwaiting(binding);
        closeSession(binding.sessionPath);
    }
    m_bindings.erase(found);
    return true;
}

bool PortalHotKey::isRegistered(int id) const
{
    const auto found = m_bindings.find(id);
    return found != m_bindings.end() && found->second.stage == Stage::Bound;
}

PortalHotKey::Binding *PortalHotKey::find(int id, quint64 serial)
{
    const auto found = m_bindings.find(id);
    if (found == m_bindings.end() || found->second.serial != serial)
        return nullptr;
    return &found->second;
}

QString PortalHotKey::requestPath(const QString &token) const
{
    // The portal names requests after the caller's unique bus name, ":1.42" as "1_42".
    QString sender = bus().baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool PortalHotKey::awaitResponse(Binding &binding, const QString &token)
{
    // Subscribed before the call: the answer may come before the call's reply does.
    binding.requestPath = requestPath(token);
    return bus().connect(PortalService, binding.requestPath, RequestInterface, QStringLiteral("Response"),
                         this, SLOT(handleResponse(QDBusMessage)));
}

void PortalHotKey::stopAwaiting(Binding &binding)
{
    if (binding.requestPath.isEmpty())
        return;
    bus().disconnect(PortalService, binding.requestPath, RequestInterface, QStringLiteral("Response"), this,
                     SLOT(handleResponse(QDBusMessage)));
    binding.requestPath.clear();
}

bool PortalHotKey::beginRequest(int id, quint64 serial, Stage stage, const QString &token)
{
    Binding *binding = find(id, serial);
    binding->stage = stage;
    if (awaitResponse(*binding, token))
        return true;
    fail(id, serial, Problem::NotOffered);
    return false;
}

QDBusMessage PortalHotKey::sessionCall(const Binding &binding, const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, method);
    call << QVariant::fromValue(QDBusObjectPath(binding.sessionPath));
    return call;
}

void PortalHotKey::sendRequest(int id, quint64 serial, const QDBusMessage &call, Problem onError)
{
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id, serial, onError](QDBusPendingCallWatcher *reply) {
                reply->deleteLater();
                if (!find(id, serial))
                    return;
                if (QDBusPendingReply<QDBusObjectPath>(*reply).isError())
                    fail(id, serial, onError);
            });
}

void PortalHotKey::createSession(int id, quint64 serial)
{
    const QString token = QStringLiteral("quillet_%1").arg(serial);
    if (!beginRequest(id, serial, Stage::CreatingSession, token))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                       QStringLiteral("CreateSession"));
    // The same session token in every run: desktops keep a session's shortcuts under it, and
    // ListShortcuts finds them again.
    call << QVariantMap {
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("session_handle_token"), QStringLiteral("quillet_hotkey_%1").arg(id)},
        {QStringLiteral("shortcuts"),
         QVariant::fromValue(shortcutList(shortcutId(id), find(id, serial)->trigger))}};
    sendRequest(id, serial, call, Problem::NotOffered);
}

void PortalHotKey::listShortcuts(int id, quint64 serial)
{
    const QString token = QStringLiteral("quillet_list_%1").arg(serial);
    if (!beginRequest(id, serial, Stage::Listing, token))
        return;
    QDBusMessage call = sessionCall(*find(id, serial), QStringLiteral("ListShortcuts"));
    call << QVariantMap {{QStringLiteral("handle_token"), token}};
    // A portal that cannot list goes on to bind.
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id, serial](QDBusPendingCallWatcher *reply) {
                reply->deleteLater();
                Binding *listing = find(id, serial);
                if (!listing || listing->stage != Stage::Listing
                    || !QDBusPendingReply<QDBusObjectPath>(*reply).isError())
                    return;
                stopAwaiting(*listing);
                bindShortcut(id, serial);
            });
}

void PortalHotKey::bindShortcut(int id, quint64 serial)
{
    const QString token = QStringLiteral("quillet_bind_%1").arg(serial);
    if (!beginRequest(id, serial, Stage::Binding, token))
        return;
    const Binding *binding = find(id, serial);
    QDBusMessage call = sessionCall(*binding, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(shortcutList(shortcutId(id), binding->trigger)) << QString()
         << QVariantMap {{QStringLiteral("handle_token"), token}};
    sendRequest(id, serial, call, Problem::Refused);
}

void PortalHotKey::handleResponse(const QDBusMessage &message)
{
    const QString path = message.path();
    const QList<QVariant> arguments = message.arguments();
    const uint code = arguments.value(0, 2u).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.value(1));

    if (m_abandonedRequests.removeOne(path)) {
        bus().disconnect(PortalService, path, RequestInterface, QStringLiteral("Response"), this,
                         SLOT(handleResponse(QDBusMessage)));
        if (code == 0)
            closeSession(pathOf(results.value(QStringLiteral("session_handle"))));
        return;
    }

    for (auto &[id, binding] : m_bindings) {
        if (binding.requestPath != path)
            continue;
        const int bindingId = id;
        const quint64 serial = binding.serial;
        stopAwaiting(binding);
        // 1: the user cancelled, 2: the desktop ended the request another way. A list that
        // cannot be had only means binding.
        if (code != 0 && binding.stage == Stage::Listing) {
            bindShortcut(bindingId, serial);
            return;
        }
        if (code != 0) {
            fail(bindingId, serial, Problem::Refused);
            return;
        }
        const PortalShortcutList listed = shortcutsOf(results);
        const bool ours = lists(listed, shortcutId(bindingId));
        switch (binding.stage) {
        case Stage::CreatingSession:
            binding.sessionPath = pathOf(results.value(QStringLiteral("session_handle")));
            if (binding.sessionPath.isEmpty()) {
                fail(bindingId, serial, Problem::Refused);
                return;
            }
            if (ours && !binding.rebind)
                binding.stage = Stage::Bound;
            else if (binding.rebind)
                bindShortcut(bindingId, serial);
            else
                listShortcuts(bindingId, serial);
            return;
        case Stage::Listing:
            if (ours)
                binding.stage = Stage::Bound;
            else
                bindShortcut(bindingId, serial);
            return;
        case Stage::Binding:
            if (ours) {
                binding.stage = Stage::Bound;
            } else if (listed.isEmpty()) {
                // Accepted with nothing listed: the desktop wants the user to assign or confirm
                // the key in its settings. The session stays, so a key assigned there works.
                binding.stage = Stage::Unconfirmed;
                Q_EMIT unavailable(bindingId, Problem::NotBoundYet);
            } else {
                fail(bindingId, serial, Problem::Refused);
            }
            return;
        default:
            return;
        }
    }
}

void PortalHotKey::handleActivated(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    const QString session = pathOf(arguments.value(0));
    const QString shortcut = arguments.value(1).toString();
    int matched = 0;
    bool found = false;
    for (const auto &[id, binding] : m_bindings) {
        if ((binding.stage == Stage::Bound || binding.stage == Stage::Unconfirmed)
            && binding.sessionPath == session && shortcut == shortcutId(id)) {
            matched = id;
            found = true;
            break;
        }
    }
    // Emitted after the look-up: a receiver may register or release hot keys.
    if (found)
        Q_EMIT activated(matched);
}

void PortalHotKey::fail(int id, quint64 serial, Problem problem)
{
    Binding *binding = find(id, serial);
    if (!binding)
        return;
    stopAwaiting(*binding);
    closeSession(binding->sessionPath);
    m_bindings.erase(id);
    Q_EMIT unavailable(id, problem);
}

void PortalHotKey::closeSession(const QString &sessionPath)
{
    if (sessionPath.isEmpty() || !bus().isConnected())
        return;
    bus().send(QDBusMessage::createMethodCall(PortalService, sessionPath, SessionInterface,
                                              QStringLiteral("Close")));
}
