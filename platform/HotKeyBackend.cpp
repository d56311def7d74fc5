// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/HotKeyBackend.h"

#include "platform/GlobalHotKey.h"

namespace {

// Hot keys of an X11 session: grabs on the root window.
class X11HotKeys : public HotKeyBackend
{
public:
    X11HotKeys() { connect(&m_grabs, &GlobalHotKey::activated, this, &HotKeyBackend::activated); }
    bool registerHotKey(int id, int modifiers, quint32 vk, bool) override
    {
        return m_grabs.registerHotKey(id, modifiers, vk);
    }
    bool unregisterHotKey(int id) override { return m_grabs.unregisterHotKey(id); }
    bool isAvailable() const override { return GlobalHotKey::isAvailable(); }

private:
    GlobalHotKey m_grabs;
};

// Hot keys of a Wayland session (also under XWayland, where X11 grabs see keys
// only while an X window has the focus): asked of the desktop portal.
class PortalHotKeys : public HotKeyBackend
{
public:
    PortalHotKeys()
    {
        connect(&m_portal, &PortalHotKey::activated, this, &HotKeyBackend::activated);
        connect(&m_portal, &PortalHotKey::unavailable, this, &HotKeyBackend::refused);
    }
    bool registerHotKey(int id, int modifiers, quint32 vk, bool rebind) override
    {
        return m_portal.registerHotKey(id, modifiers, vk, rebind);
    }
    bool unregisterHotKey(int id) override { return m_portal.unregisterHotKey(id); }
    bool isAvailable() const override { return true; }
    bool answersLater() const override { return true; }

private:
    PortalHotKey m_portal;
};

} // namespace

std::unique_ptr<HotKeyBackend> HotKeyBackend::forSession()
{
    if (PortalHotKey::isWaylandSession())
        return std::make_unique<PortalHotKeys>();
    return std::make_unique<X11HotKeys>();
}
