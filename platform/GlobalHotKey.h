// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QVector>

#include <map>

struct xcb_connection_t;

// System-wide hot keys on X11, each under an identifier of the caller's choosing. A registration
// takes a passive grab on the root window for the key (every keycode that carries its keysym) or
// pointer button, once with the plain modifiers and once more with each of Caps Lock, Num Lock
// and both, so the lock keys do not get in the way. Pressing the combination anywhere emits
// activated() with the identifier.
//
// On other platforms (Wayland, offscreen) there is no X connection: every registration fails and
// nothing else happens.
class GlobalHotKey : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // Grabs the combination of `modifiers` (the settings' Alt 1, Control 2, Shift 4, Win 8; other
    // bits are ignored) and the Win32 virtual-key code `vk` under `id`, releasing what `id` held
    // before. Fails when there is no X11 connection, the code stands for nothing, the key has no
    // keycode on this keyboard, another client (or another identifier here) holds the combination,
    // or the server refuses a grab; a failed registration holds no grab at all.
    bool registerHotKey(int id, int modifiers, quint32 vk);

    // Releases the grabs of `id`. Returns false, doing nothing, when `id` holds no hot key.
    bool unregisterHotKey(int id);

    bool isRegistered(int id) const;
    // Whether this desktop offers global hot keys at all (X11 here).
    static bool isAvailable();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void activated(int id);

private:
    struct Grab
    {
        quint32 window = 0;
        quint8 detail = 0; // keycode, or pointer button
        quint16 modifiers = 0;
    };
    struct HotKey
    {
        bool button = false;
        quint16 modifiers = 0; // without the lock variants
        QVector<quint8> details;
        QVector<Grab> grabs;
    };

    void release(xcb_connection_t *connection, const HotKey &hotKey);

    std::map<int, HotKey> m_hotKeys;
    quint16 m_numLockMask = 0;
    bool m_filterInstalled = false;
};
