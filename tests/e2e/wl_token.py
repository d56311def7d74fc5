#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
"""Asks the Wayland compositor for an activation token, as a launcher does
before it starts a program, and prints it.

    wl_token.py

Talks xdg_activation_v1 through libwayland-client (ctypes: the test machine
has the library, not its headers). Uses WAYLAND_DISPLAY; exits 1 when the
compositor has no xdg_activation_v1 or sends no token.
"""

import ctypes
import sys

wl = ctypes.CDLL("libwayland-client.so.0")


class Message(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p), ("types", ctypes.c_void_p)]


class Interface(ctypes.Structure):
    pass


Interface._fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_int),
                      ("method_count", ctypes.c_int), ("methods", ctypes.POINTER(Message)),
                      ("event_count", ctypes.c_int), ("events", ctypes.POINTER(Message))]


def messages(*pairs):
    array = (Message * len(pairs))()
    for i, (name, signature) in enumerate(pairs):
        nulls = (ctypes.c_void_p * 4)()
        array[i] = Message(name.encode(), signature.encode(), ctypes.cast(nulls, ctypes.c_void_p))
        array[i]._keep = nulls
    return array


TOKEN_REQUESTS = messages(("set_serial", "uo"), ("set_app_id", "s"), ("set_surface", "o"), ("commit", ""),
                          ("destroy", ""))
TOKEN_EVENTS = messages(("done", "s"))
token_interface = Interface(b"xdg_activation_token_v1", 1, 5, TOKEN_REQUESTS, 1, TOKEN_EVENTS)
token_types = (ctypes.c_void_p * 1)(ctypes.cast(ctypes.pointer(token_interface), ctypes.c_void_p))
ACTIVATION_REQUESTS = messages(("destroy", ""), ("get_activation_token", "n"), ("activate", "so"))
ACTIVATION_REQUESTS[1].types = ctypes.cast(token_types, ctypes.c_void_p)
activation_interface = Interface(b"xdg_activation_v1", 1, 3, ACTIVATION_REQUESTS, 0, None)

GLOBAL = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32)
GLOBAL_REMOVE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)
DONE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p)

wl.wl_display_connect.restype = ctypes.c_void_p
wl.wl_display_connect.argtypes = [ctypes.c_char_p]
wl.wl_proxy_marshal_flags.restype = ctypes.c_void_p
wl.wl_proxy_get_version.restype = ctypes.c_uint32
wl.wl_proxy_get_version.argtypes = [ctypes.c_void_p]
wl.wl_proxy_add_listener.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
wl.wl_display_roundtrip.argtypes = [ctypes.c_void_p]
wl.wl_display_disconnect.argtypes = [ctypes.c_void_p]


def main():
    display = wl.wl_display_connect(None)
    if not display:
        print("no Wayland display", file=sys.stderr)
        return 1
    registry_interface = ctypes.c_void_p.in_dll(wl, "wl_registry_interface")
    registry_interface_address = ctypes.addressof(registry_interface)
    registry = wl.wl_proxy_marshal_flags(ctypes.c_void_p(display), 1, ctypes.c_void_p(registry_interface_address),
                                         wl.wl_proxy_get_version(display), 0, ctypes.c_void_p(None))
    found = {}

    def on_global(data, reg, name, interface, version):
        if interface == b"xdg_activation_v1":
            found["name"] = name

    # The callbacks live as long as the listeners that point at them.
    callbacks = [GLOBAL(on_global), GLOBAL_REMOVE(lambda *a: None)]
    listener = (ctypes.c_void_p * 2)(*[ctypes.cast(c, ctypes.c_void_p) for c in callbacks])
    wl.wl_proxy_add_listener(ctypes.c_void_p(registry), listener, None)
    wl.wl_display_roundtrip(display)
    if "name" not in found:
        print("the compositor has no xdg_activation_v1", file=sys.stderr)
        return 1
    activation = wl.wl_proxy_marshal_flags(ctypes.c_void_p(registry), 0, ctypes.byref(activation_interface),
                                           ctypes.c_uint32(1), 0, ctypes.c_uint32(found["name"]),
                                           activation_interface.name, ctypes.c_uint32(1), ctypes.c_void_p(None))
    token = wl.wl_proxy_marshal_flags(ctypes.c_void_p(activation), 1, ctypes.byref(token_interface),
                                      ctypes.c_uint32(1), 0, ctypes.c_void_p(None))
    result = {}

    def on_done(data, proxy, text):
        result["token"] = text.decode()

    callbacks.append(DONE(on_done))
    done_listener = (ctypes.c_void_p * 1)(ctypes.cast(callbacks[-1], ctypes.c_void_p))
    wl.wl_proxy_add_listener(ctypes.c_void_p(token), done_listener, None)
    wl.wl_proxy_marshal_flags(ctypes.c_void_p(token), 3, None, ctypes.c_uint32(1), 0)
    wl.wl_display_roundtrip(display)
    wl.wl_display_disconnect(display)
    if "token" not in result:
        print("no token came", file=sys.stderr)
        return 1
    print(result["token"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
