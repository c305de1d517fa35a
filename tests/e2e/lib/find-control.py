"""Finds a showing control by its role and accessible name on the
accessibility bus and prints its screen rectangle as JSON ({"x", "y",
"width", "height"}). Looks again until the deadline; exit status 1 when it
never shows (the bus's content goes to standard error). With "press" it
also does the control's first action, as a screen reader does, without the
pointer.
    python3 find-control.py ROLE NAME [SECONDS [press]]
ROLE is an AT-SPI role name: "push button", "page tab", "check menu item"...
A NAME that ends in "*" matches every name that starts with the rest.
"""
import json
import sys
import time

import pyatspi


def named(actual, name):
    return actual.startswith(name[:-1]) if name.endswith("*") else actual == name


def find(node, role, name, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.getRoleName() == role and named(node.name, name):
            if node.getState().contains(pyatspi.STATE_SHOWING):
                return node
        children = list(node)
    except Exception:  # a widget that went away while we looked
        return None
    for child in children:
        found = find(child, role, name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    role, name = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 30)
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            control = find(app, role, name)
            if control is not None:
                box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if box.width > 0 and box.height > 0:
                    if sys.argv[4:] == ["press"] and not control.queryAction().doAction(0):
                        print(f"{role} {name!r} refused its action", file=sys.stderr)
                        return 1
                    print(json.dumps({"x": box.x, "y": box.y, "width": box.width, "height": box.height}))
                    return 0
        time.sleep(0.25)
    print(f"no showing {role} named {name!r} on the accessibility bus; it holds:", file=sys.stderr)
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
