"""Finds a push button by its accessible name on the accessibility bus and
prints its screen rectangle as JSON ({"x", "y", "width", "height"}).
Looks again until the deadline; exit status 1 when it never shows.
    python3 find-button.py NAME [SECONDS]
"""
import json
import sys
import time

import pyatspi


def find(node, name, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.getRoleName() == "push button" and node.name == name:
            states = node.getState()
            if states.contains(pyatspi.STATE_SHOWING):
                return node
        for child in node:
            found = find(child, name, depth + 1)
            if found is not None:
                return found
    except Exception:  # a widget that went away while we looked
        return None
    return None


def main():
    name = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 30)
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            button = find(app, name)
            if button is not None:
                box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if box.width > 0 and box.height > 0:
                    print(json.dumps({"x": box.x, "y": box.y, "width": box.width, "height": box.height}))
                    return 0
        time.sleep(0.25)
    print(f"no showing push button named {name!r} on the accessibility bus; it holds:", file=sys.stderr)
    for app in pyatspi.Registry.getDesktop(0):
        outline(app)
    return 1


def outline(node, depth=0):
    if node is None or depth > 12:
        return
    try:
        print("  " * depth + f"{node.getRoleName()} {node.name!r}", file=sys.stderr)
        for child in node:
            outline(child, depth + 1)
    except Exception as error:
        print("  " * depth + f"(gone: {error})", file=sys.stderr)


sys.exit(main())
