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

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

// An object path given as either o or s (the portal documents the session handle of
// CreateSession's results as s, and some versions send o).
QString pathOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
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

bool PortalHotKey::registerHotKey(int id, int modifiers, quint32 vk)
{
    unregisterHotKey(id);

    const quint64 serial = ++m_serial;
    Binding &binding = m_bindings[id];
    binding.serial = serial;
    binding.trigger = VirtualKeys::portalTrigger(modifiers, vk);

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
    call << QVariantMap {
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("session_handle_token"), QStringLiteral("quillet_session_%1").arg(serial)}};
    sendRequest(id, serial, call, Problem::NotOffered);
}

void PortalHotKey::bindShortcut(int id, quint64 serial)
{
    const QString token = QStringLiteral("quillet_bind_%1").arg(serial);
    if (!beginRequest(id, serial, Stage::Binding, token))
        return;
    Binding *binding = find(id, serial);
    const PortalShortcutList shortcuts {
        {shortcutId(id),
         {{QStringLiteral("description"), QStringLiteral("Quillet のウィンドウを表示する/隠す")},
          {QStringLiteral("preferred_trigger"), binding->trigger}}}};
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                       QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(binding->sessionPath)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap {{QStringLiteral("handle_token"), token}};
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
        // 1: the user cancelled, 2: the desktop ended the request another way.
        if (code != 0) {
            fail(bindingId, serial, Problem::Refused);
            return;
        }
        if (binding.stage == Stage::CreatingSession) {
            binding.sessionPath = pathOf(results.value(QStringLiteral("session_handle")));
            if (binding.sessionPath.isEmpty()) {
                fail(bindingId, serial, Problem::Refused);
                return;
            }
            bindShortcut(bindingId, serial);
            return;
        }
        if (binding.stage == Stage::Binding) {
            const auto bound = qdbus_cast<PortalShortcutList>(
                results.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
            const bool ours = std::any_of(bound.cbegin(), bound.cend(), [&](const PortalShortcut &shortcut) {
                return shortcut.id == shortcutId(bindingId);
            });
            if (!ours) {
                fail(bindingId, serial, Problem::Refused);
                return;
            }
            binding.stage = Stage::Bound;
        }
        return;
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
        if (binding.stage == Stage::Bound && binding.sessionPath == session && shortcut == shortcutId(id)) {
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
