// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/GlobalHotKey.h"

#include "platform/VirtualKeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/keysym.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// The modifiers a hot key is made of; the state of a press is compared on these alone.
constexpr quint16 HotKeyModifierMask
    = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The xcb connection of the running application, or null where there is none (no
// QGuiApplication, or a platform other than xcb, offscreen included).
xcb_connection_t *x11Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    return connection;
}

// Every keycode that carries the keysym, each once.
QVector<quint8> keycodesOf(xcb_key_symbols_t *symbols, quint32 keysym)
{
    QVector<quint8> result;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!codes)
        return result;
    for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
        if (!result.contains(*code))
            result.append(*code);
    }
    std::free(codes);
    return result;
}

// The modifier bit that Num Lock sets on this server, 0 when no modifier carries it.
quint16 numLockMask(xcb_connection_t *connection, xcb_key_symbols_t *symbols)
{
    const QVector<quint8> numLockCodes = keycodesOf(symbols, XK_Num_Lock);
    if (numLockCodes.isEmpty())
        return 0;
    xcb_get_modifier_mapping_reply_t *reply
        = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply)
        return 0;
    quint16 mask = 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code != XCB_NO_SYMBOL && numLockCodes.contains(code)) {
                mask = quint16(1u << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

} // namespace

// The parent owns this object as a QObject; no grab, filter or connection is touched until the
// first registration.
GlobalHotKey::GlobalHotKey(QObject *parent) : QObject(parent) { }

GlobalHotKey::~GlobalHotKey()
{
    // Grabs are released only while an xcb connection can still be had; without one, the entries
    // are simply dropped.
    if (xcb_connection_t *connection = x11Connection()) {
        for (const auto &entry : m_hotKeys)
            release(connection, entry.second);
    }
    m_hotKeys.clear();
    // The filter is installed only after a registration succeeded, and the application instance
    // may already be gone when this object dies late.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool GlobalHotKey::registerHotKey(int id, int modifiers, quint32 vk)
{
    // Releasing first keeps the old grab of `id` from counting as a clash below. It also means
    // that after any failure further down, `id` holds nothing.
    unregisterHotKey(id);

    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const VirtualKeys::Target target = VirtualKeys::fromVirtualKey(vk);
    if (!target.isValid())
        return false;

    HotKey hotKey;
    // For a mouse button, target.code is the button number; otherwise it is a keysym that is
    // turned into keycodes below.
    hotKey.button = target.kind == VirtualKeys::Target::MouseButton;
    hotKey.modifiers = VirtualKeys::x11Modifiers(modifiers);

    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return false;
    if (hotKey.button)
        hotKey.details.append(quint8(target.code));
    else
        hotKey.details = keycodesOf(symbols, target.code);
    // The Num Lock bit is read again at every registration, so the grabs follow the server's
    // current modifier mapping.
    const quint16 numLock = numLockMask(connection, symbols);
    xcb_key_symbols_free(symbols);
    // A keysym that no keycode of this keyboard carries leaves nothing to grab.
    if (hotKey.details.isEmpty())
        return false;

    // A second grab of the same combination by this client would silently replace the first,
    // and releasing either would then release both.
    for (const auto &[otherId, other] : m_hotKeys) {
        // Only a hot key of the same kind with the same base modifiers can clash, and it clashes
        // as soon as one keycode or button is shared.
        if (other.button != hotKey.button || other.modifiers != hotKey.modifiers)
            continue;
        for (quint8 detail : hotKey.details) {
            if (other.details.contains(detail))
                return false;
        }
    }

    // Duplicates fall out when numLock is 0. Example: Control (0x04) with Num Lock on Mod2 (0x10)
    // gives 0x04, 0x06, 0x14 and 0x16; with numLock 0, it gives only 0x04 and 0x06.
    QVector<quint16> variants;
    for (quint16 locks :
         {quint16(0), quint16(XCB_MOD_MASK_LOCK), numLock, quint16(XCB_MOD_MASK_LOCK | numLock)}) {
        const quint16 variant = hotKey.modifiers | locks;
        if (!variants.contains(variant))
            variants.append(variant);
    }

    struct Pending
    {
        Grab grab;
        xcb_void_cookie_t cookie;
    };
    QVector<Pending> pending;
    // One grab per screen root, keycode and lock variant: two screens, two keycodes and four
    // variants make 16 requests.
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        for (quint8 detail : hotKey.details) {
            for (quint16 variant : variants) {
                const Grab grab {root, detail, variant};
                // The checked calls return their errors through the cookie instead of as events.
                // All requests are queued before any of them is checked.
                const xcb_void_cookie_t cookie = hotKey.button
                    ? xcb_grab_button_checked(
                        connection, false, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, detail, variant)
                    : xcb_grab_key_checked(connection, false, root, variant, detail, XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
                pending.append({grab, cookie});
            }
        }
    }

    bool failed = false;
    // Every cookie is checked, even after a failure, so each grab that did succeed is recorded and
    // can be released.
    for (const Pending &request : pending) {
        // BadAccess: another client holds this combination.
        if (xcb_generic_error_t *error = xcb_request_check(connection, request.cookie)) {
            failed = true;
            std::free(error);
        } else {
            hotKey.grabs.append(request.grab);
        }
    }
    if (failed) {
        // This releases only the grabs that succeeded, so a failed registration keeps none.
        release(connection, hotKey);
        return false;
    }

    // nativeEventFilter strips this bit from the state of every press.
    m_numLockMask = numLock;
    m_hotKeys.emplace(id, std::move(hotKey));
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

bool GlobalHotKey::unregisterHotKey(int id)
{
    const auto found = m_hotKeys.find(id);
    if (found == m_hotKeys.end())
        return false;
    // Without a connection, the entry is dropped anyway.
    if (xcb_connection_t *connection = x11Connection())
        release(connection, found->second);
    m_hotKeys.erase(found);
    return true;
}

bool GlobalHotKey::isRegistered(int id) const
{
    return m_hotKeys.find(id) != m_hotKeys.end();
}

void GlobalHotKey::release(xcb_connection_t *connection, const HotKey &hotKey)
{
    for (const Grab &grab : hotKey.grabs) {
        if (hotKey.button)
            xcb_ungrab_button(connection, grab.detail, grab.window, grab.modifiers);
        else
            xcb_ungrab_key(connection, grab.detail, grab.window, grab.modifiers);
    }
    // Ungrab requests get no reply; the flush sends them to the server now instead of with some
    // later request.
    xcb_flush(connection);
}

bool GlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_hotKeys.empty() || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks an event sent by another client with SendEvent; masking it lets such
    // events match as well.
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_BUTTON_PRESS)
        return false;
    // Key and button presses share one layout.
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    // A grab on a root window reports the root as the event window. Presses reported on any other
    // window, such as this program's own, are not hot keys.
    if (press->event != press->root)
        return false;
    const bool button = type == XCB_BUTTON_PRESS;
    // Caps Lock falls outside HotKeyModifierMask and Num Lock is removed here, so all four grabbed
    // variants compare equal to the base modifiers. Example: state 0x16 (Control, Caps Lock, Num
    // Lock on Mod2) becomes 0x04.
    const quint16 state = press->state & HotKeyModifierMask & ~m_numLockMask;

    int matched = 0;
    bool found = false;
    for (const auto &[id, hotKey] : m_hotKeys) {
        // The first identifier in key order that matches wins.
        if (hotKey.button == button && hotKey.modifiers == state && hotKey.details.contains(press->detail)) {
            matched = id;
            found = true;
            break;
        }
    }
    // Emitted after the look-up: a receiver may register or release hot keys.
    // The press is left to Qt as well, which takes its time stamp for later window activation.
    if (found)
        Q_EMIT activated(matched);
    return false;
}

bool GlobalHotKey::isAvailable()
{
    return x11Connection() != nullptr;
}
