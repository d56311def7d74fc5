#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
"""Chooses an item of a StatusNotifierItem's menu, as a tray host does.

    dbusmenu_click.py SERVICE LABEL

SERVICE is the item's bus name, LABEL a text the item's label contains (the
mnemonic's marker is ignored). Sends com.canonical.dbusmenu's Event "clicked"
to the item; exits 1 when no item has the label.
"""

import sys
import time

import dbus


def find(layout, label):
    item_id, properties, children = layout
    if label in str(properties.get("label", "")).replace("_", ""):
        return int(item_id)
    for child in children:
        found = find(child, label)
        if found is not None:
            return found
    return None


def main():
    service, label = sys.argv[1], sys.argv[2]
    bus = dbus.SessionBus()
    item = bus.get_object(service, "/StatusNotifierItem")
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface="org.freedesktop.DBus.Properties")
    menu = dbus.Interface(bus.get_object(service, menu_path), "com.canonical.dbusmenu")
    menu.AboutToShow(0)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    item_id = find(layout, label)
    if item_id is None:
        print("no menu item labelled %r" % label, file=sys.stderr)
        return 1
    menu.Event(item_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
