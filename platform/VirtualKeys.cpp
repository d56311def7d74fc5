// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/VirtualKeys.h"

#include <X11/keysym.h>
#include <xcb/xproto.h>

namespace VirtualKeys {

namespace {

// A keyboard Target: the code is an X keysym.
constexpr Target key(quint32 keysym)
{
    return Target {Target::Key, keysym};
}

// A pointer Target: the code is the X button number.
constexpr Target button(quint32 number)
{
    return Target {Target::MouseButton, number};
}

} // namespace

const QList<OfferedKey> &offeredKeys()
{
    // Built once, at the first call; every later call returns the same list, so its order is fixed
    // for the dialog and for fromVirtualKey's search.
    static const QList<OfferedKey> table = [] {
        QList<OfferedKey> keys;
        // 26 letters, 10 digits, 24 function keys, 25 keys in the first list, 10 keypad digits and
        // 8 further keypad keys make 103.
        keys.reserve(103);
        // Letters carry the code of their upper-case character; X grabs go by keycode, and
        // the unshifted keysym is the one every keyboard map lists.
        for (quint32 c = 'A'; c <= 'Z'; ++c)
            keys.append({QString(QChar(c)), c, key(XK_a + (c - 'A'))});
        // A digit's virtual-key code is its character code, 0x30 to 0x39, and its keysyms follow
        // XK_0 in the same order.
        for (quint32 c = '0'; c <= '9'; ++c)
            keys.append({QString(QChar(c)), c, key(XK_0 + (c - '0'))});
        // F1 gets code 0x70 and F24 0x87; the keysym is counted on from XK_F1 the same way.
        for (quint32 n = 1; n <= 24; ++n)
            keys.append({QStringLiteral("F%1").arg(n), 0x6F + n, key(XK_F1 + (n - 1))});
        // The three click entries map the virtual-key codes 0x01, 0x02 and 0x04 to X buttons 1, 3
        // and 2. Their names are only marked for translation here and are stored untranslated.
        keys.append({
            {QStringLiteral("←"), 0x25, key(XK_Left)},
            {QStringLiteral("→"), 0x27, key(XK_Right)},
            {QStringLiteral("↑"), 0x26, key(XK_Up)},
            {QStringLiteral("↓"), 0x28, key(XK_Down)},
            {QStringLiteral(QT_TRANSLATE_NOOP("VirtualKeys", "左クリック")), 0x01,
             button(XCB_BUTTON_INDEX_1)},
            {QStringLiteral(QT_TRANSLATE_NOOP("VirtualKeys", "右クリック")), 0x02,
             button(XCB_BUTTON_INDEX_3)},
            {QStringLiteral(QT_TRANSLATE_NOOP("VirtualKeys", "中クリック")), 0x04,
             button(XCB_BUTTON_INDEX_2)},
            {QStringLiteral("BackSpace"), 0x08, key(XK_BackSpace)},
            {QStringLiteral("Tab"), 0x09, key(XK_Tab)},
            {QStringLiteral("Clear"), 0x0C, key(XK_Clear)},
            {QStringLiteral("Enter"), 0x0D, key(XK_Return)},
            {QStringLiteral("CapsLock"), 0x14, key(XK_Caps_Lock)},
            {QStringLiteral("Esc"), 0x1B, key(XK_Escape)},
            {QStringLiteral("Space"), 0x20, key(XK_space)},
            {QStringLiteral("PageUp"), 0x21, key(XK_Prior)},
            {QStringLiteral("PageDown"), 0x22, key(XK_Next)},
            {QStringLiteral("Home"), 0x24, key(XK_Home)},
            {QStringLiteral("End"), 0x23, key(XK_End)},
            {QStringLiteral("Execute"), 0x2B, key(XK_Execute)},
            {QStringLiteral("Select"), 0x29, key(XK_Select)},
            // X has one print key: both the old "Print" code and "Print Screen" grab it.
            {QStringLiteral("Print"), 0x2A, key(XK_Print)},
            {QStringLiteral("Print Screen"), 0x2C, key(XK_Print)},
            {QStringLiteral("Insert"), 0x2D, key(XK_Insert)},
            {QStringLiteral("Delete"), 0x2E, key(XK_Delete)},
            {QStringLiteral("Help"), 0x2F, key(XK_Help)},
        });
        // Keypad digits: "Num 7" gets code 0x67 and keysym XK_KP_0 + 7.
        for (quint32 n = 0; n <= 9; ++n)
            keys.append({QStringLiteral("Num %1").arg(n), 0x60 + n, key(XK_KP_0 + n)});
        keys.append({
            {QStringLiteral("Num *"), 0x6A, key(XK_KP_Multiply)},
            {QStringLiteral("Num +"), 0x6B, key(XK_KP_Add)},
            {QStringLiteral("Num Separator"), 0x6C, key(XK_KP_Separator)},
            {QStringLiteral("Num -"), 0x6D, key(XK_KP_Subtract)},
            {QStringLiteral("Num ."), 0x6E, key(XK_KP_Decimal)},
            {QStringLiteral("Num /"), 0x6F, key(XK_KP_Divide)},
            {QStringLiteral("NumLock"), 0x90, key(XK_Num_Lock)},
            {QStringLiteral("ScrollLock"), 0x91, key(XK_Scroll_Lock)},
        });
        return keys;
    }();
    return table;
}

Target fromVirtualKey(quint32 vk)
{
    // A linear search in list order, where the first entry with the code wins. A code not in the
    // list gives a default Target, of kind None and code 0.
    for (const OfferedKey &offered : offeredKeys()) {
        if (offered.vk == vk)
            return offered.target;
    }
    return {};
}

// Each settings bit sets one X mask bit: Alt gives Mod1 and Win gives Mod4. For example, 0x6
// (Control and Shift) gives the Control and Shift masks.
quint16 x11Modifiers(int modifiers)
{
    quint16 mask = 0;
    if (modifiers & ModAlt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & ModControl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & ModShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & ModWin)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace VirtualKeys

namespace VirtualKeys {

QString keysymName(quint32 keysym)
{
    // For lower-case letters and digits the keysym is the character's own code, so XK_q gives "q".
    if ((keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_0 && keysym <= XK_9))
        return QString(QChar(char16_t(keysym)));
    // XK_F12 gives "F12".
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return QStringLiteral("F%1").arg(keysym - XK_F1 + 1);
    // XK_KP_7 gives "KP_7".
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return QStringLiteral("KP_%1").arg(keysym - XK_KP_0);

    // The other offered keysyms, found by a linear scan; a keysym not listed gives an empty
    // string.
    static const struct
    {
        quint32 keysym;
        const char *name;
    } names[] = {
        {XK_BackSpace, "BackSpace"},
        {XK_Tab, "Tab"},
        {XK_Clear, "Clear"},
        {XK_Return, "Return"},
        {XK_Caps_Lock, "Caps_Lock"},
        {XK_Escape, "Escape"},
        {XK_space, "space"},
        {XK_Prior, "Prior"},
        {XK_Next, "Next"},
        {XK_End, "End"},
        {XK_Home, "Home"},
        {XK_Left, "Left"},
        {XK_Up, "Up"},
        {XK_Right, "Right"},
        {XK_Down, "Down"},
        {XK_Select, "Select"},
        {XK_Print, "Print"},
        {XK_Execute, "Execute"},
        {XK_Insert, "Insert"},
        {XK_Delete, "Delete"},
        {XK_Help, "Help"},
        {XK_KP_Multiply, "KP_Multiply"},
        {XK_KP_Add, "KP_Add"},
        {XK_KP_Separator, "KP_Separator"},
        {XK_KP_Subtract, "KP_Subtract"},
        {XK_KP_Decimal, "KP_Decimal"},
        {XK_KP_Divide, "KP_Divide"},
        {XK_Num_Lock, "Num_Lock"},
        {XK_Scroll_Lock, "Scroll_Lock"},
    };
    for (const auto &entry : names) {
        if (entry.keysym == keysym)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

QString portalTrigger(int modifiers, quint32 vk)
{
    const Target target = fromVirtualKey(vk);
    // Mouse buttons and codes that are not offered both fall out here, since neither is a Key.
    if (target.kind != Target::Key)
        return {};
    const QString name = keysymName(target.code);
    if (name.isEmpty())
        return {};
    // The modifiers are written in a fixed order, whatever the bit order. For example, modifiers
    // 0x3 (Alt and Control) with vk 0x51 ('Q', keysym XK_q) give "CTRL+ALT+q".
    QString trigger;
    if (modifiers & ModControl)
        trigger += QStringLiteral("CTRL+");
    if (modifiers & ModAlt)
        trigger += QStringLiteral("ALT+");
    if (modifiers & ModShift)
        trigger += QStringLiteral("SHIFT+");
    if (modifiers & ModWin)
        trigger += QStringLiteral("LOGO+");
    return trigger + name;
}

} // namespace VirtualKeys
