// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QObject>
#include <QString>

#include <map>

class QDBusMessage;
class QDBusPendingCallWatcher;

// System-wide hot keys through the desktop portal (org.freedesktop.portal.GlobalShortcuts on the
// session bus), for Wayland sessions, where no client may grab keys. Each identifier gets a
// portal session of its own with one shortcut in it, whose preferred trigger is the combination
// ("CTRL+ALT+q"); the desktop may ask the user, change the trigger or refuse. Pressing the bound
// trigger emits activated() with the identifier.
//
// Everything after registerHotKey() happens asynchronously: nothing waits for the portal or the
// user. Whatever keeps a hot key from being bound is reported once, by unavailable(), also when
// registerHotKey() already knows it (a mouse button); the signal comes from the event loop, never
// from inside registerHotKey(). NotBoundYet keeps the session open: a key the user assigns later
// in the desktop's settings still arrives as activated().
//
// The portal session of an identifier has the same token in every run, and the shortcut is
// offered both when the session is created (Plasma 5.27 registers only that list) and by
// BindShortcuts. A shortcut the desktop already lists for the session (created or found by
// ListShortcuts) is not bound again, so a desktop that opens its settings at each binding
// (Plasma 6) does so only for a new or changed combination. The program's app id is registered
// with the portal first, where the portal has the host registry (GNOME needs it).
class PortalHotKey : public QObject
{
    Q_OBJECT
public:
    enum class Problem {
        NotOffered, // no portal on the session bus, or it offers no global shortcuts
        Refused, // the desktop or the user declined, or bound something else
        NotBoundYet, // accepted, but the desktop lists no key for it yet: the user assigns or
                     // confirms one in the desktop's keyboard shortcut settings
        MouseButton, // a pointer button: the portal binds keyboard triggers only
        UnknownKey, // a code that stands for no key
    };
    Q_ENUM(Problem)

    explicit PortalHotKey(QObject *parent = nullptr);
    ~PortalHotKey() override;

    // Asks the portal to bind the combination of `modifiers` (the settings' Alt 1, Control 2,
    // Shift 4, Win 8) and the Win32 virtual-key code `vk` under `id`, releasing what `id` held or
    // was asking for before. Returns false when the request could not even be sent (then
    // unavailable() follows); true means asked, not bound.
    // `rebind` asks for a binding even when the desktop already lists the shortcut (the user
    // chose a combination).
    bool registerHotKey(int id, int modifiers, quint32 vk, bool rebind = false);

    // Closes the portal session of `id`, bound or still being asked for. Returns false, doing
    // nothing, when `id` has neither.
    bool unregisterHotKey(int id);

    // Whether the portal has bound the shortcut of `id`.
    bool isRegistered(int id) const;

    // Whether this session is a Wayland one: the program runs on the wayland platform, or under
    // XWayland (WAYLAND_DISPLAY is set), where X11 grabs see keys only while an X window has the
    // focus.
    static bool isWaylandSession();

Q_SIGNALS:
    void activated(int id);
    void unavailable(int id, PortalHotKey::Problem problem);

private Q_SLOTS:
    void handleResponse(const QDBusMessage &message);
    void handleActivated(const QDBusMessage &message);

private:
    enum class Stage { Probing, CreatingSession, Listing, Binding, Unconfirmed, Bound, Failed };
    struct Binding
    {
        quint64 serial = 0;
        Stage stage = Stage::Probing;
        QString trigger;
        bool rebind = false;
        QString requestPath; // of the request whose Response is awaited
        QString sessionPath;
    };

    Binding *find(int id, quint64 serial);
    // Moves the binding to stage and listens for the answer to the request
    // named by token; on failure reports the portal as not there.
    bool beginRequest(int id, quint64 serial, Stage stage, const QString &token);
    // A call of the shortcuts interface on the binding's session (its first argument).
    static QDBusMessage sessionCall(const Binding &binding, const QString &method);
    // Sends a request's call; a call the portal answers with an error fails
    // the binding with onError (the answer itself comes as Response).
    void sendRequest(int id, quint64 serial, const QDBusMessage &call, Problem onError);
    void createSession(int id, quint64 serial);
    void listShortcuts(int id, quint64 serial);
    void bindShortcut(int id, quint64 serial);
    void registerAppId();
    bool awaitResponse(Binding &binding, const QString &token);
    void stopAwaiting(Binding &binding);
    void fail(int id, quint64 serial, Problem problem);
    void closeSession(const QString &sessionPath);
    QString requestPath(const QString &token) const;
    static QString shortcutId(int id);

    std::map<int, Binding> m_bindings;
    // Requests of released bindings still to answer: the session they create is closed at once.
    QStringList m_abandonedRequests;
    quint64 m_serial = 0;
    bool m_activatedConnected = false;
    bool m_appIdRegistered = false;
};
