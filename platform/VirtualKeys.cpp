#include "platform/VirtualKeys.h"

#include <X11/keysym.h>
#include <xcb/xproto.h>

namespace VirtualKeys {

namespace {

constexpr Target key(quint32 keysym)
{
    return Target {Target::Key, keysym};
}

constexpr Target button(quint32 number)
{
    return Target {Target::MouseButton, number};
}

} // namespace

Target fromVirtualKey(quint32 vk)
{
    // Letters carry the code of their upper-case character; X grabs go by keycode, and the
    // unshifted keysym is the one every keyboard map lists.
    if (vk >= 'A' && vk <= 'Z')
        return key(XK_a + (vk - 'A'));
    if (vk >= '0' && vk <= '9')
        return key(XK_0 + (vk - '0'));
    if (vk >= 0x70 && vk <= 0x87) // F1 .. F24
        return key(XK_F1 + (vk - 0x70));
    if (vk >= 0x60 && vk <= 0x69) // Num 0 .. Num 9
        return key(XK_KP_0 + (vk - 0x60));

    switch (vk) {
    case 0x01: // left button
        return button(XCB_BUTTON_INDEX_1);
    case 0x02: // right button
        return button(XCB_BUTTON_INDEX_3);
    case 0x04: // middle button
        return button(XCB_BUTTON_INDEX_2);
    case 0x08:
        return key(XK_BackSpace);
    case 0x09:
        return key(XK_Tab);
    case 0x0C:
        return key(XK_Clear);
    case 0x0D:
        return key(XK_Return);
    case 0x14:
        return key(XK_Caps_Lock);
    case 0x1B:
        return key(XK_Escape);
    case 0x20:
        return key(XK_space);
    case 0x21:
        return key(XK_Prior);
    case 0x22:
        return key(XK_Next);
    case 0x23:
        return key(XK_End);
    case 0x24:
        return key(XK_Home);
    case 0x25:
        return key(XK_Left);
    case 0x26:
        return key(XK_Up);
    case 0x27:
        return key(XK_Right);
    case 0x28:
        return key(XK_Down);
    case 0x29:
        return key(XK_Select);
    // X has one print key: both the old "Print" code and "Print Screen" grab it.
    case 0x2A:
    case 0x2C:
        return key(XK_Print);
    case 0x2B:
        return key(XK_Execute);
    case 0x2D:
        return key(XK_Insert);
    case 0x2E:
        return key(XK_Delete);
    case 0x2F:
        return key(XK_Help);
    case 0x6A:
        return key(XK_KP_Multiply);
    case 0x6B:
        return key(XK_KP_Add);
    case 0x6C:
        return key(XK_KP_Separator);
    case 0x6D:
        return key(XK_KP_Subtract);
    case 0x6E:
        return key(XK_KP_Decimal);
    case 0x6F:
        return key(XK_KP_Divide);
    case 0x90:
        return key(XK_Num_Lock);
    case 0x91:
        return key(XK_Scroll_Lock);
    default:
        return {};
    }
}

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
    if ((keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_0 && keysym <= XK_9))
        return QString(QChar(char16_t(keysym)));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return QStringLiteral("F%1").arg(keysym - XK_F1 + 1);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return QStringLiteral("KP_%1").arg(keysym - XK_KP_0);

    static const struct
    {
        quint32 keysym;
        const char *name;
    } names[] = {
        {XK_BackSpace, "BackSpace"},     {XK_Tab, "Tab"},
        {XK_Clear, "Clear"},             {XK_Return, "Return"},
        {XK_Caps_Lock, "Caps_Lock"},     {XK_Escape, "Escape"},
        {XK_space, "space"},             {XK_Prior, "Prior"},
        {XK_Next, "Next"},               {XK_End, "End"},
        {XK_Home, "Home"},               {XK_Left, "Left"},
        {XK_Up, "Up"},                   {XK_Right, "Right"},
        {XK_Down, "Down"},               {XK_Select, "Select"},
        {XK_Print, "Print"},             {XK_Execute, "Execute"},
        {XK_Insert, "Insert"},           {XK_Delete, "Delete"},
        {XK_Help, "Help"},               {XK_KP_Multiply, "KP_Multiply"},
        {XK_KP_Add, "KP_Add"},           {XK_KP_Separator, "KP_Separator"},
        {XK_KP_Subtract, "KP_Subtract"}, {XK_KP_Decimal, "KP_Decimal"},
        {XK_KP_Divide, "KP_Divide"},     {XK_Num_Lock, "Num_Lock"},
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
    if (target.kind != Target::Key)
        return {};
    const QString name = keysymName(target.code);
    if (name.isEmpty())
        return {};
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
