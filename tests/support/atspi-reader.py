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
#   atspi-reader.py serve PID         stays attached to the program, its focus listener on
#                                     throughout, and answers commands read from stdin, one
#                                     JSON array a line, each answer ended by {"end": true}:
#                                     ["tree"], ["keys", KEY...] as above, ["press", KEY...]
#                                     pressed without waiting for the focus, ["type", TEXT],
#                                     ["focus"] the object last told to have the focus while it
#                                     still has it (else the first focused in the tree),
#                                     ["find", ROLE, NAME|null, STATE] the first such object,
#                                     ["walk", KEY, BOUND, NAME|null] KEY pressed until the
#                                     focus is back on the object the first press took it to,
#                                     or on one named NAME, or nowhere, at most BOUND times,
#                                     ["heard"] every object told to take the focus since the
#                                     reader attached or last answered "heard", in turn
#
# Each object is {"role": "push button", "name": "...", "description": "...", "states": ["focused", ...],
# "id": PATH},
# PATH naming the object on the bus for as long as it lives. The
# program is found by its process id; the reader waits for it to appear on the bus.
import json
import os
import select
import shutil
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# Bounds on what the program may take to answer; never reached when it answers. A loaded
# machine's program may take seconds to take a key while it makes a page.
APPEAR_SECONDS = 60
FOCUS_SECONDS = 30
# libatspi gives up on a call after 800 ms and then reads the program as having nothing (no
# windows, "defunct"): a busy program on a loaded machine answers later than that. One call may
# take this long, and a read the program left unanswered is read again for this long, never taken
# for what it shows.
CALL_MILLISECONDS = 15000
READ_SECONDS = 120
# A key pressed for what it does, not for where the focus goes: it may move it, told within this.
PRESS_SECONDS = 0.3


class Unanswered(Exception):
    """The program did not answer a read in time: what it shows is unknown, not empty."""


def unanswered(error):
    return "Did not receive a reply" in str(error)


def describe(node):
    """The object as read; None where it went meanwhile."""
    try:
        states = node.get_state_set()
        names = [Atspi.StateType(s).value_nick for s in range(Atspi.StateType.LAST_DEFINED) if states.contains(s)]
        return {"role": node.get_role_name(), "name": node.get_name() or "", "description": node.get_description() or "",
                "states": names, "id": node.path}
    except GLib.Error as error:
        if unanswered(error):
            raise Unanswered(str(error)) from None
        return None


def answered(read):
    """read() again while the program leaves it unanswered, within READ_SECONDS."""
    deadline = time.monotonic() + READ_SECONDS
    while True:
        try:
            return read()
        except Unanswered as error:
            if "VELORA_READER_TRACE" in os.environ:
                sys.stderr.write("atspi-reader: read again, unanswered: %s\n" % str(error)[:60])
            # A program that has ended answers no read again.
            if ended(PROGRAM_PID):
                sys.stderr.write("atspi-reader: the program left a read unanswered: %s\n" % error)
                sys.stderr.write(program_state(PROGRAM_PID))
                raise
            if time.monotonic() >= deadline:
                sys.stderr.write("atspi-reader: the program left reads unanswered for %d s: %s\n" % (READ_SECONDS, error))
                sys.stderr.write(program_state(PROGRAM_PID))
                raise
            pump(0.1)


# The program read, for what program_state() tells of it; its stacks are told once.
PROGRAM_PID = 0
STACKS_TOLD = False


def proc_text(path):
    try:
        with open(path) as file:
            return file.read().strip()
    except OSError:
        return None


def listing(path):
    try:
        return os.listdir(path)
    except OSError:
        return []


def ended(pid):
    stat = proc_text("/proc/%d/stat" % pid)
    return stat is None or stat.rsplit(")", 1)[1].split()[0] in ("Z", "X")


def program_state(pid):
    """What the program does while it leaves reads unanswered: whether it lives, each thread's
    state and where it waits, whether the accessibility bus still lists it, and, once, its
    stacks."""
    stat = proc_text("/proc/%d/stat" % pid)
    if ended(pid):
        return "atspi-reader: the program (process %d) has ended\n" % pid
    lines = ["atspi-reader: the program (process %d) lives, state %s" % (pid, stat.rsplit(")", 1)[1].split()[0])]
    for task in sorted(listing("/proc/%d/task" % pid), key=int):
        fields = (proc_text("/proc/%d/task/%s/stat" % (pid, task)) or ") ?").rsplit(")", 1)[1].split()
        lines.append("  thread %s %s: state %s, waits in %s" % (task, proc_text("/proc/%d/task/%s/comm" % (pid, task)),
                                                              fields[0], proc_text("/proc/%d/task/%s/wchan" % (pid, task))))
    listed = []
    try:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                listed.append("%s (process %d, %d windows)" % (app.get_name(), app.get_process_id(), app.get_child_count()))
            except GLib.Error as error:
                listed.append("an application not read: %s" % error)
    except GLib.Error as error:
        listed.append("the desktop not read: %s" % error)
    lines.append("  the registry lists: " + ("; ".join(listed) or "nothing"))
    lines.append("  on the accessibility bus: " + connections())
    global STACKS_TOLD
    if not STACKS_TOLD:
        STACKS_TOLD = True
        lines.append(stacks(pid))
    return "\n".join(lines) + "\n"


def connections():
    """Each connection to the accessibility bus by its process, and its names: whether the
    program and the registry are on it."""
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                                    Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def ask(method, *arguments):
            return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                                 GLib.Variant("(%s)" % ("s" * len(arguments)), arguments) if arguments else None, None,
                                 Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]

        owners = {}
        for name in ask("ListNames"):
            if name.startswith(":") or name == "org.freedesktop.DBus":
                continue
            owners.setdefault(ask("GetNameOwner", name), []).append(name)
        found = []
        for name in ask("ListNames"):
            if name.startswith(":"):
                try:
                    process = ask("GetConnectionUnixProcessID", name)
                except GLib.Error:
                    process = "?"
                found.append("%s process %s %s" % (name, process, " ".join(owners.get(name, []))))
        bus.close_sync(None)
        return "; ".join(found)
    except GLib.Error as error:
        return "not read: %s" % error


def stacks(pid):
    if shutil.which("gdb"):
        try:
            return subprocess.run(["gdb", "-batch", "-p", str(pid), "-ex", "thread apply all bt"], capture_output=True,
                                  text=True, timeout=120).stdout
        except subprocess.TimeoutExpired:
            return "  gdb took over 120 s"
    found = []
    for task in sorted(listing("/proc/%d/task" % pid), key=int):
        found.append("  thread %s:\n%s" % (task, proc_text("/proc/%d/task/%s/stack" % (pid, task))))
    return "\n".join(found)


def describe_answered(node):
    try:
        return answered(lambda: describe(node))
    except Unanswered:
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


def read_objects(app):
    """Every object of the program, depth first, as read at once; Unanswered where the program
    did not answer."""
    found = []

    def visit(node, depth):
        if node is None:
            return
        entry = describe(node)
        if entry is None:
            return
        entry["depth"] = depth
        found.append((node, entry))
        # An object may go while it is read (a screen changing): what is left is still told.
        try:
            children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
        except GLib.Error as error:
            if unanswered(error):
                raise Unanswered(str(error)) from None
            return
        for child in children:
            visit(child, depth + 1)

    try:
        top = [app.get_child_at_index(i) for i in range(app.get_child_count())]
    except GLib.Error as error:
        raise Unanswered(str(error)) from None
    # The program keeps its window while it runs: none read, or a "defunct" program, is a read
    # that went unanswered.
    if not top or "defunct" in (describe(app) or {"states": ["defunct"]})["states"]:
        raise Unanswered("no window of the program read")
    for child in top:
        visit(child, 0)
    return found


def objects(app):
    """Every object of the program as it answers; nothing where it never answered."""
    try:
        return answered(lambda: read_objects(app))
    except Unanswered:
        return []


def tree(app):
    for _, entry in objects(app):
        print(json.dumps(entry), flush=True)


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
        told.append(describe_answered(event.source))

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


class Attached:
    """The program read for as long as the test asks, its focus changes heard throughout."""

    def __init__(self, app, pid):
        self.app = app
        self.pid = pid
        self.told = []
        self.heard = []
        self.last = None
        self.listener = Atspi.EventListener.new(self.on_focus)
        self.listener.register("object:state-changed:focused")
        pump(0.2)

    def on_focus(self, event):
        if event.detail1 != 1:
            return
        try:
            if event.source.get_process_id() != self.pid:
                return
        except GLib.Error:
            return
        self.last = event.source
        self.told.append(describe_answered(event.source))
        self.heard.append(self.told[-1])

    def press(self, key, seconds=FOCUS_SECONDS):
        """The key pressed; the object the focus went to, or None when none was told."""
        pump(0.02)
        self.told.clear()
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
        deadline = time.monotonic() + seconds
        while not self.told and time.monotonic() < deadline:
            pump(0.01)
        # A key may move the focus through several objects at once: the last one holds it.
        pump(0.05)
        return self.told[-1] if self.told else None

    def focus(self):
        pump(0.02)
        if self.last is not None:
            entry = describe_answered(self.last)
            if entry is not None and "focused" in entry["states"]:
                return entry
        for _, entry in objects(self.app):
            if "focused" in entry["states"] and entry["role"] != "frame":
                return entry
        return None

    def answer(self, command):
        verb = command[0]
        if verb == "tree":
            tree(self.app)
        elif verb == "keys":
            for key in command[1:]:
                print(json.dumps({"key": key, "focus": self.press(key)}), flush=True)
        elif verb == "press":
            for key in command[1:]:
                self.press(key, PRESS_SECONDS)
        elif verb == "type":
            subprocess.run(["xdotool", "type", "--clearmodifiers", "--", command[1]], check=True)
        elif verb == "focus":
            print(json.dumps({"focus": self.focus()}), flush=True)
        elif verb == "heard":
            pump(0.02)
            for entry in self.heard:
                print(json.dumps({"focus": entry}), flush=True)
            self.heard = []
        elif verb == "find":
            role, name, state = command[1:4]
            for _, entry in objects(self.app):
                if entry["role"] == role and (name is None or entry["name"] == name) and state in entry["states"]:
                    print(json.dumps(entry), flush=True)
                    break
        elif verb == "walk":
            key, bound, until = command[1:4]
            first = None
            for _ in range(bound):
                focus = self.press(key)
                print(json.dumps({"key": key, "focus": focus}), flush=True)
                if focus is None or (until is not None and focus["name"] == until):
                    break
                if first is None:
                    first = focus["id"]
                elif focus["id"] == first:
                    break
        print(json.dumps({"end": True}), flush=True)


def serve(app, pid):
    attached = Attached(app, pid)
    print(json.dumps({"end": True}), flush=True)
    # Between commands the bus is still answered, as a reader's main loop answers it: a program
    # or the registry waiting on the reader would hold the keys pressed meanwhile.
    context = GLib.MainContext.default()
    pending = b""
    while True:
        readable, _, _ = select.select([sys.stdin.fileno()], [], [], 0.01)
        if not readable:
            while context.iteration(False):
                pass
            continue
        chunk = os.read(sys.stdin.fileno(), 65536)
        if not chunk:
            return
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            if line.strip():
                attached.answer(json.loads(line))


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("tree", "keys", "type", "serve"):
        sys.exit(__doc__ if __doc__ else "usage: atspi-reader.py tree|keys|type PID [KEY...|TEXT]")
    pid = int(sys.argv[2])
    global PROGRAM_PID
    PROGRAM_PID = pid
    Atspi.set_timeout(CALL_MILLISECONDS, APPEAR_SECONDS * 1000)
    if sys.argv[1] == "type":
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--", " ".join(sys.argv[3:])], check=True)
        return
    app = find_program(pid)
    if sys.argv[1] == "serve":
        serve(app, pid)
    elif sys.argv[1] == "tree":
        tree(app)
    else:
        keys(app, pid, sys.argv[3:])


if __name__ == "__main__":
    main()
