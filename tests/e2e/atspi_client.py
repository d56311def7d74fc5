#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
"""A screen reader's view of the program, through the AT-SPI registry.

usage: atspi_client.py COMMAND PID [ARGS]
  tree PID                 prints the program's accessible tree
  tabs PID                 prints the tabs of the tab strip, one a line:
                           NAME <tab> selected|- <tab> focused|- <tab> X Y W H
  wait-tabs PID WANT SECS  waits until the tabs read WANT (names separated by
                           " | ", the selected one followed by " *"); prints
                           what it last saw and exits 1 when they never did
  controls PID TITLE       lists the controls on screen in the window named
                           TITLE that take the focus, one "role: name" a
                           line; exits 1 when one has no name
  listen                   prints every tab strip event as it comes,
                           "ready" first, until ended by a signal
"""

import sys
import time

import pyatspi

STATES = [
    (pyatspi.STATE_SELECTED, "selected"),
    (pyatspi.STATE_FOCUSED, "focused"),
    (pyatspi.STATE_FOCUSABLE, "focusable"),
    (pyatspi.STATE_SELECTABLE, "selectable"),
]


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            app.clear_cache()
            return app
    return None


def walk(node, depth=0, shown_only=False):
    yield node, depth
    for child in node:
        if child is None:
            continue
        if shown_only and not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        yield from walk(child, depth + 1, shown_only)


def find(node, predicate):
    for found, _ in walk(node):
        if predicate(found):
            return found
    return None


def states(node):
    have = node.getState()
    return [name for state, name in STATES if have.contains(state)]


def tab_list(pid):
    app = application(pid)
    if app is None:
        return None
    return find(app, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST)


def tabs(pid):
    strip = tab_list(pid)
    if strip is None:
        return []
    found = []
    for tab in strip:
        ext = tab.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        have = states(tab)
        found.append((tab.name, "selected" in have, "focused" in have, (ext.x, ext.y, ext.width, ext.height),
                      tab.getRoleName()))
    return found


def spelled(found):
    return " | ".join(name + (" *" if selected else "") for name, selected, *_ in found)


def cmd_tree(pid):
    app = application(pid)
    if app is None:
        print("no application with pid %d" % pid)
        return 1
    for node, depth in walk(app):
        line = "%s%s \"%s\"" % ("  " * depth, node.getRoleName(), node.name)
        shown = [s for s in states(node) if s in ("selected", "focused")]
        if shown:
            line += " [" + ", ".join(shown) + "]"
        if node.getRole() == pyatspi.ROLE_PAGE_TAB:
            actions = node.queryAction()
            line += " actions=" + ",".join(actions.getName(i) for i in range(actions.nActions))
        print(line)
    return 0


def cmd_tabs(pid):
    for name, selected, focused, (x, y, w, h), _ in tabs(pid):
        print("%s\t%s\t%s\t%d %d %d %d" % (name, "selected" if selected else "-",
                                            "focused" if focused else "-", x, y, w, h))
    return 0


def cmd_wait_tabs(pid, want, seconds):
    deadline = time.monotonic() + seconds
    seen = ""
    while True:
        try:
            seen = spelled(tabs(pid))
        except Exception as error:  # the program may be between two states
            seen = "error: %s" % error
        if seen == want:
            print(seen)
            return 0
        if time.monotonic() >= deadline:
            print(seen)
            return 1
        time.sleep(0.2)


def cmd_controls(pid, title):
    app = application(pid)
    window = None
    if app is not None:
        window = find(app, lambda n: n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME,
                                                      pyatspi.ROLE_WINDOW) and n.name == title)
    if window is None:
        print("no window named %s" % title)
        return 1
    status = 0
    for node, _ in walk(window, shown_only=True):
        if node is window or "focusable" not in states(node):
            continue
        print("%s: %s" % (node.getRoleName(), node.name))
        if not node.name:
            status = 1
    return status


def cmd_listen():
    def heard(event):
        source = event.source
        try:
            role = source.getRoleName()
            name = source.name
        except Exception:
            role, name = "?", "?"
        if role not in ("page tab", "page tab list"):
            return
        print("%s\t%s\t%s\t%d" % (event.type, role, name, event.detail1), flush=True)

    pyatspi.Registry.registerEventListener(
        heard, "object:state-changed:selected", "object:state-changed:focused",
        "object:property-change:accessible-name", "object:children-changed", "focus:")
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "listen":
        return cmd_listen()
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, pid = argv[1], int(argv[2])
    if command == "tree":
        return cmd_tree(pid)
    if command == "tabs":
        return cmd_tabs(pid)
    if command == "wait-tabs" and len(argv) == 5:
        return cmd_wait_tabs(pid, argv[3], float(argv[4]))
    if command == "controls" and len(argv) == 4:
        return cmd_controls(pid, argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
