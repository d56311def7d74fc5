#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
"""Presses keys on a GNOME Shell session, as its remote desktop service does.

    gnome_keys.py KEYSYM...

Each KEYSYM (hexadecimal, "0xff0d" for Return) is pressed in order and all are
released in reverse order, so "0xffe3 0xffe9 0x71" is Ctrl+Alt+Q. Uses
mutter's org.gnome.Mutter.RemoteDesktop on the session bus: a session lives
only as long as the connection that made it, so one process makes, uses and
stops it.
"""

import sys

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"


def main():
    keys = [int(k, 16) for k in sys.argv[1:]]
    bus = dbus.SessionBus()
    desktop = dbus.Interface(bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop"), SERVICE)
    path = desktop.CreateSession()
    session = dbus.Interface(bus.get_object(SERVICE, path), SERVICE + ".Session")
    session.Start()
    try:
        for key in keys:
            session.NotifyKeyboardKeysym(dbus.UInt32(key), True)
        for key in reversed(keys):
            session.NotifyKeyboardKeysym(dbus.UInt32(key), False)
    finally:
        session.Stop()


if __name__ == "__main__":
    main()
