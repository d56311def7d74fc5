#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
"""A stand-in for the desktop portal's global shortcuts, for the end-to-end tests.

Owns org.freedesktop.portal.Desktop on the session bus it is started on and
serves /org/freedesktop/portal/desktop the way xdg-desktop-portal's published
interface describes org.freedesktop.portal.GlobalShortcuts (version 1), with
its requests (org.freedesktop.portal.Request) and sessions
(org.freedesktop.portal.Session).

    portal_double.py MODE RECORD [tray]

MODE    accept  every shortcut is bound as asked
        refuse  BindShortcuts answers with response 1 (cancelled by the user)
        drop    BindShortcuts answers 0 but binds nothing and lists nothing (the
                desktop wants the user to assign the key in its settings)
        none    a portal without the GlobalShortcuts interface
RECORD  a file that gets one line per event: "ready", "Register APP-ID",
        "CreateSession", "Offered ID TRIGGER" (the shortcuts in CreateSession's
        options), "ListShortcuts LISTED-IDS", "BindShortcuts ID TRIGGER",
        "Close SESSION", "Activated ID", "RegisterStatusNotifierItem SERVICE".

Bindings are kept per session token for as long as the stand-in runs, as a
desktop keeps them across the program's runs: a new session with the same
token lists them.
tray    also stand in for a tray host's org.kde.StatusNotifierWatcher (as
        published by freedesktop's StatusNotifierItem description), so the
        program sees a tray on Wayland and hides its window there.

SIGUSR1 presses every bound shortcut (Activated for each); SIGTERM ends it.
"""

import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Record:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def __call__(self, *words):
        self.file.write(" ".join(str(w) for w in words) + "\n")
        self.file.flush()


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, portal, path):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.shortcuts = []

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.record("Close", self.path)
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, mode, record):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.mode = mode
        self.record = record
        self.sessions = {}
        self.kept = {}  # session token -> bound shortcut ids

    def check_interface(self):
        if self.mode == "none":
            raise dbus.exceptions.DBusException(
                "No such interface " + SHORTCUTS, name="org.freedesktop.DBus.Error.UnknownMethod")

    def respond_later(self, sender, token, response, results):
        path = "%s/request/%s/%s" % (PORTAL_PATH, sender_part(sender), token)
        request = Request(self.bus, path)

        def send():
            request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        # After the method's reply, as the real portal answers after the user did.
        GLib.timeout_add(50, send)
        return dbus.ObjectPath(path)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != SHORTCUTS or self.mode == "none" or name != "version":
            raise dbus.exceptions.DBusException(
                "No such property %s.%s" % (interface, name), name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.UInt32(1, variant_level=1)

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != SHORTCUTS or self.mode == "none":
            return dbus.Dictionary({}, signature="sv")
        return dbus.Dictionary({"version": dbus.UInt32(1)}, signature="sv")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.check_interface()
        self.record("CreateSession")
        for shortcut_id, properties in options.get("shortcuts", []):
            self.record("Offered", shortcut_id, properties.get("preferred_trigger", "-"))
        token = str(options.get("handle_token", "t%d" % len(self.sessions)))
        session_token = str(options.get("session_handle_token", "s%d" % len(self.sessions)))
        session_path = "%s/session/%s/%s" % (PORTAL_PATH, sender_part(sender), session_token)
        session = Session(self, session_path)
        session.token = session_token
        session.shortcuts = list(self.kept.get(session_token, []))
        self.sessions[session_path] = session
        return self.respond_later(sender, token, 0, {"session_handle": dbus.String(session_path)})

    @dbus.service.method("org.freedesktop.host.portal.Registry", in_signature="sa{sv}", out_signature="")
    def Register(self, app_id, options):
        self.record("Register", app_id)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session_handle, shortcuts, parent_window, options, sender=None):
        self.check_interface()
        token = str(options.get("handle_token", "b%d" % len(self.sessions)))
        for shortcut_id, properties in shortcuts:
            self.record("BindShortcuts", shortcut_id, properties.get("preferred_trigger", "-"))
        session = self.sessions.get(str(session_handle))
        if session is None:
            raise dbus.exceptions.DBusException(
                "Invalid session", name="org.freedesktop.portal.Error.InvalidArgument")
        if self.mode == "refuse":
            return self.respond_later(sender, token, 1, {})
        bound = []
        if self.mode == "accept":
            session.shortcuts = [str(shortcut_id) for shortcut_id, _ in shortcuts]
            self.kept[session.token] = session.shortcuts
            bound = [dbus.Struct((shortcut_id, dbus.Dictionary(
                {"description": properties.get("description", ""),
                 "trigger_description": properties.get("preferred_trigger", "")}, signature="sv")))
                for shortcut_id, properties in shortcuts]
        return self.respond_later(
            sender, token, 0, {"shortcuts": dbus.Array(bound, signature="(sa{sv})")})

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, session_handle, options, sender=None):
        self.check_interface()
        token = str(options.get("handle_token", "l"))
        session = self.sessions.get(str(session_handle))
        listed = session.shortcuts if session else []
        self.record("ListShortcuts", *listed)
        bound = [dbus.Struct((s, dbus.Dictionary({}, signature="sv"))) for s in listed]
        return self.respond_later(sender, token, 0, {"shortcuts": dbus.Array(bound, signature="(sa{sv})")})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    def press_all(self):
        for path, session in list(self.sessions.items()):
            for shortcut_id in session.shortcuts:
                self.record("Activated", shortcut_id)
                self.Activated(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(0),
                               dbus.Dictionary({}, signature="sv"))
        return True


WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.record = record
        self.items = []

    def properties(self, level=0):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s", variant_level=level),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True, variant_level=level),
                "ProtocolVersion": dbus.Int32(0, variant_level=level)}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != WATCHER or name not in self.properties():
            raise dbus.exceptions.DBusException(
                "No such property %s.%s" % (interface, name), name="org.freedesktop.DBus.Error.InvalidArgs")
        return self.properties(1)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.properties() if interface == WATCHER else {}, signature="sv")

    # Written out, as dbus-python leaves properties out of what it describes and Qt reads them
    # through the description.
    @dbus.service.method("org.freedesktop.DBus.Introspectable", in_signature="", out_signature="s")
    def Introspect(self):
        return """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface><interface name="org.freedesktop.DBus.Properties">
<method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
</interface></node>"""

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        name = service if not service.startswith("/") else sender
        self.record("RegisterStatusNotifierItem", name)
        self.items.append(name)
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("accept", "refuse", "drop", "none") \
            or sys.argv[3:] not in ([], ["tray"]):
        print(__doc__, file=sys.stderr)
        return 2
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    record = Record(sys.argv[2])
    portal = Portal(bus, sys.argv[1], record)
    names = [dbus.service.BusName(PORTAL_NAME, bus, do_not_queue=True)]  # owned while referenced
    if sys.argv[3:] == ["tray"]:
        watcher = Watcher(bus, record)
        names.append(dbus.service.BusName(WATCHER, bus, do_not_queue=True))
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, portal.press_all)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    record("ready")
    loop.run()
    del names
    return 0


if __name__ == "__main__":
    sys.exit(main())
