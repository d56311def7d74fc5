// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QList>
#include <QString>

// Translation of the hot key as the settings file stores it (a Win32 virtual-key code and the
// RegisterHotKey modifier bits) into what an X server grabs: a keysym or a pointer button, and a
// modifier mask. Pure table look-ups: no display is needed.
namespace VirtualKeys {

// Modifier bits of the settings file.
enum Modifier : int {
    ModAlt = 0x1,
    ModControl = 0x2,
    ModShift = 0x4,
    ModWin = 0x8,
};

struct Target
{
    enum Kind { None, Key, MouseButton };

    Kind kind = None;
    // The X keysym for Key, the X pointer button number (1 left, 2 middle, 3 right) for MouseButton.
    quint32 code = 0;

    bool isValid() const { return kind != None; }
    friend bool operator==(const Target &, const Target &) = default;
};

// One key the hot key may be: the name the settings dialog lists (untranslated: the dialog
// shows it through the "VirtualKeys" translations), its virtual-key code, and what
// an X server grabs for it.
struct OfferedKey
{
    QString name;
    quint32 vk;
    Target target;
};

// Every key the program offers, in the order of the settings dialog's list (103 keys).
const QList<OfferedKey> &offeredKeys();

// What the virtual-key code stands for; a Target of kind None for codes the program does not
// offer (the grab then cannot be made).
Target fromVirtualKey(quint32 vk);

// The X modifier mask (Shift, Control, Mod1, Mod4) for the settings' modifier bits. Only the four
// bits of Modifier count; every other bit (such as the Win32 MOD_NOREPEAT, 0x4000) is dropped.
quint16 x11Modifiers(int modifiers);

// The name of a keysym the way xkbcommon spells it ("q", "F12", "Prior", "KP_Add"), for the
// keysyms fromVirtualKey gives; empty for any other.
QString keysymName(quint32 keysym);

// The combination as a trigger of the freedesktop shortcuts syntax, which the desktop portal's
// global shortcuts take: the modifiers CTRL, ALT, SHIFT and LOGO in this order, then the key's
// keysym name, joined by '+' ("CTRL+ALT+q"). Empty when the code is no keyboard key: mouse
// buttons cannot be bound that way, and neither can codes the program does not offer.
QString portalTrigger(int modifiers, quint32 vk);

} // namespace VirtualKeys
