#!/usr/bin/python3
"""What a screen reader finds in the dialog, read through the accessibility bus (AT-SPI).

    atspi.py check-start  DOCUMENT DATA_DIR   the tree, the document line and every description
    atspi.py handover     PROGRAM DOCUMENT... runs PROGRAM on the documents (a second launch, which
                                              hands them over) and waits until the document line
                                              announces the last one and, for several, the note
                                              says only the last one is converted

The window is driven with xdotool by the calling script; this only reads, and waits for what it
reads to become true, since the program answers on its own event loop.
"""
import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import pyatspi

APP_NAME = "save-as-orlix-pdf"
BUILT_IN = ["High Quality Print", "PDF-A-1b", "Smallest File Size", "Standard", "USPTO"]
# Roles a user meets as controls; each needs a name a screen reader can say.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_LABEL,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_SCROLL_PANE,
}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def eventually(what, probe, seconds=20.0):
    """Polls probe() until it returns something true; fails with `what` when it never does."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
        except Exception as error:  # the tree changes under us while the window updates
            last = error
        if last and not isinstance(last, Exception):
            return last
        time.sleep(0.1)
    fail("%s (last seen: %r)" % (what, last))


def dialog():
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APP_NAME:
                for window in app:
                    if window is not None and window.getRole() in (
                        pyatspi.ROLE_DIALOG,
                        pyatspi.ROLE_FRAME,
                        pyatspi.ROLE_WINDOW,
                    ):
                        return window
        return None

    return eventually("the dialog shows on the accessibility bus", find)


def walk(node, inside_combo=False):
    for child in node:
        if child is None:
            continue
        yield child, inside_combo
        yield from walk(child, inside_combo or child.getRole() == pyatspi.ROLE_COMBO_BOX)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(window, role, name):
    for node, _ in walk(window):
        if node.getRole() == role and node.name == name and showing(node):
            return node
    return None


def description_of(path):
    root = ElementTree.parse(path).getroot()
    text = ""
    for element in root.iter("Description"):
        if "Desc" in element.attrib:
            text = element.attrib["Desc"]
    return text


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def check_start(document, data_dir):
    window = dialog()
    name = os.path.basename(document)

    # The document line names the document; its description is the full path.
    line = eventually(
        "the document line names " + name,
        lambda: find(window, pyatspi.ROLE_LABEL, "Document: " + name),
    )
    if line.description != document:
        fail("the document line describes %r, not %r" % (line.description, document))

    # Every control has a role and a name.
    unnamed = []
    for node, inside_combo in walk(window):
        if inside_combo or not showing(node):
            continue
        if node.getRole() in CONTROL_ROLES and not node.name.strip():
            unnamed.append("%s %s" % (node.getRoleName(), node.path if hasattr(node, "path") else ""))
        if node.getRole() == pyatspi.ROLE_UNKNOWN:
            unnamed.append("a control without a role, named %r" % node.name)
    if unnamed:
        fail("controls without a name: " + ", ".join(unnamed))

    # Mnemonics are unique: every key binding the window offers is offered once.
    bindings = {}
    for node, inside_combo in walk(window):
        if inside_combo or not showing(node):
            continue
        try:
            action = node.queryAction()
        except NotImplementedError:
            continue
        # A control offers its mnemonic with each of its actions; it counts once. Keys without
        # Alt (Down opens a list) are not mnemonics.
        mine = {action.getKeyBinding(i).lower() for i in range(action.nActions)}
        for binding in mine:
            if binding.startswith("alt+"):
                bindings.setdefault(binding, []).append(node.name)
    clashes = {k: v for k, v in bindings.items() if len(v) > 1}
    if clashes:
        fail("mnemonics offered more than once: %r" % clashes)
    if len(bindings) < 3:
        fail("only these mnemonics are offered: %r" % bindings)

    # The description is read out after each preset change, and the list is described by it.
    # Qt names a list by its current entry; the preset list is the first one.
    presets = eventually(
        "the preset list",
        lambda: next(n for n, _ in walk(window) if n.getRole() == pyatspi.ROLE_COMBO_BOX),
    )
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                    "Save As Orlix PDF", "windowfocus", "--sync"], check=True,
                   stdout=subprocess.DEVNULL)
    key("Home")
    for index, base in enumerate(BUILT_IN):
        if index:
            key("Down")
        expected = description_of(os.path.join(data_dir, base + ".xml"))
        eventually(
            "the description of %s is read out" % base,
            lambda: find(window, pyatspi.ROLE_LABEL, expected) is not None
            and presets.description == expected
            and presets.name == ("PDF/A-1b" if base == "PDF-A-1b" else base),
        )
    print("PASS: the tree, the document line and %d descriptions" % len(BUILT_IN))


def check_handover(program, documents):
    from gi.repository import GLib

    window = dialog()
    name = os.path.basename(documents[-1])
    wanted = "Document: " + name
    announced = []

    # A screen reader learns of the new document from the name-change event, not by polling.
    def on_name_changed(event):
        # Qt sends the object with the event; its name is read from it.
        if event.source.getRole() == pyatspi.ROLE_LABEL and event.source.name == wanted:
            announced.append(event.source.name)
            pyatspi.Registry.stop()

    def launch():
        result = subprocess.run([program, *documents])
        if result.returncode != 0:
            fail("the launch that hands over ended with status %d" % result.returncode)
        return False

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_name_changed, "object:property-change:accessible-name")
    GLib.idle_add(launch)
    GLib.timeout_add_seconds(20, give_up)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_name_changed, "object:property-change:accessible-name")
    if not announced:
        fail("the hand-over of %s was not announced" % name)

    eventually("the document line names " + name, lambda: find(window, pyatspi.ROLE_LABEL, wanted))
    if len(documents) > 1:
        note = "%d documents were handed over at once; only the last one, \u201c%s\u201d, is " \
               "converted." % (len(documents), name)
        eventually("the note says only the last one is converted",
                   lambda: find(window, pyatspi.ROLE_LABEL, note))
    print("PASS: the hand-over to %s was announced" % name)


if __name__ == "__main__":
    if sys.argv[1] == "check-start":
        check_start(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "handover":
        check_handover(sys.argv[2], sys.argv[3:])
    else:
        fail("unknown step " + sys.argv[1])
