// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "platform/PortalHotKey.h"

#include <QObject>
#include <memory>

// A desktop's system-wide hot keys, each under an identifier of the caller's
// choosing. One backend per kind of desktop session: X11 grabs on the root
// window, or the desktop portal of a Wayland session.
class HotKeyBackend : public QObject
{
    Q_OBJECT
public:
    // The backend for this desktop session.
    static std::unique_ptr<HotKeyBackend> forSession();

    // Takes the combination (the settings' modifier bits and virtual-key code)
    // under id, releasing what id held before. False when it cannot be had.
    // rebind: a desktop that already holds a binding for id is asked again
    // (the user chose the combination).
    virtual bool registerHotKey(int id, int modifiers, quint32 vk, bool rebind = false) = 0;
    // Releases id; false when it held nothing.
    virtual bool unregisterHotKey(int id) = 0;
    // Whether this desktop offers global hot keys at all.
    virtual bool isAvailable() const = 0;
    // True when registerHotKey only asks, and a refusal comes later (refused).
    virtual bool answersLater() const { return false; }

Q_SIGNALS:
    void activated(int id);
    // The desktop did not bind id, after registerHotKey had asked.
    void refused(int id, PortalHotKey::Problem problem);
};
