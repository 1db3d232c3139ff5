#!/usr/bin/python3
# Reads a running program as a screen reader does, over the AT-SPI bus, and prints what it
# finds as JSON lines on stdout. Run by /usr/bin/python3 (python3-pyatspi), with the program's
# $DISPLAY and session bus; the program runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
#
#   atspi-reader.py tree PID          every object of the program: role, name, states, depth
#   atspi-reader.py keys PID KEY...   presses each key (xdotool names: Tab, shift+Tab, Escape,
#                                     F10, Return...) on the focused window and prints the
#                                     object the reader is told has the focus after it; a key
#                                     after which no focus change is told prints {"key": KEY,
#                                     "focus": null}
#   atspi-reader.py type PID TEXT     types TEXT on the focused window, as keys pressed
#
# Each object is {"role": "push button", "name": "...", "description": "...", "states": ["focused", ...],
# "id": PATH},
# PATH naming the object on the bus for as long as it lives. The
# program is found by its process id; the reader waits for it to appear on the bus.
import json
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Bounds on what the program may take to answer; never reached when it answers.
APPEAR_SECONDS = 60
FOCUS_SECONDS = 5


def describe(node):
    try:
        states = node.get_state_set()
        names = [Atspi.StateType(s).value_nick for s in range(Atspi.StateType.LAST_DEFINED) if states.contains(s)]
        return {"role": node.get_role_name(), "name": node.get_name() or "", "description": node.get_description() or "",
                "states": names, "id": node.path}
    except GLib.Error:
        return None


def find_program(pid):
    deadline = time.monotonic() + APPEAR_SECONDS
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                    return app
            except GLib.Error:
                pass
        pump(0.1)
    sys.exit("atspi-reader: no program with process id %d on the accessibility bus" % pid)


def pump(seconds):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not context.iteration(False):
            time.sleep(0.01)


def tree(app):
    def visit(node, depth):
        if node is None:
            return
        entry = describe(node)
        if entry is None:
            return
        entry["depth"] = depth
        print(json.dumps(entry), flush=True)
        # An object may go while it is read (a screen changing): what is left is still told.
        try:
            children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
        except GLib.Error:
            return
        for child in children:
            visit(child, depth + 1)

    try:
        top = [app.get_child_at_index(i) for i in range(app.get_child_count())]
    except GLib.Error:
        return
    for child in top:
        visit(child, 0)


def keys(app, pid, presses):
    told = []

    def on_focus(event):
        if event.detail1 != 1:
            return
        try:
            if event.source.get_process_id() != pid:
                return
        except GLib.Error:
            return
        told.append(describe(event.source))

    listener = Atspi.EventListener.new(on_focus)
    listener.register("object:state-changed:focused")
    pump(0.2)
    told.clear()
    for key in presses:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
        deadline = time.monotonic() + FOCUS_SECONDS
        while not told and time.monotonic() < deadline:
            pump(0.02)
        # A key may move the focus through several objects at once: the last one holds it.
        pump(0.05)
        print(json.dumps({"key": key, "focus": told[-1] if told else None}), flush=True)
        told.clear()
    listener.deregister("object:state-changed:focused")


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("tree", "keys", "type"):
        sys.exit(__doc__ if __doc__ else "usage: atspi-reader.py tree|keys|type PID [KEY...|TEXT]")
    pid = int(sys.argv[2])
    if sys.argv[1] == "type":
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--", " ".join(sys.argv[3:])], check=True)
        return
    app = find_program(pid)
    if sys.argv[1] == "tree":
        tree(app)
    else:
        keys(app, pid, sys.argv[3:])


if __name__ == "__main__":
    main()
