"""Finds a showing control by its role and accessible name on the
accessibility bus and prints its screen rectangle as JSON ({"x", "y",
"width", "height"}). Looks again until the deadline; exit status 1 when it
never shows (the bus's content goes to standard error). With "press" it
also does the control's first action, as a screen reader does, without the
pointer; with a state's name ("focused", "active") it waits until the
control is also in that state; with "gone" it waits until no such control
shows (and prints {}); with "texts" it prints the names of the labels inside
the control instead (a JSON list, in the order of the tree).
    python3 find-control.py ROLE NAME [SECONDS [press | gone | texts | STATE]]
ROLE is an AT-SPI role name: "push button", "page tab", "check menu item"...
A NAME that ends in "*" matches every name that starts with the rest.
"""
import json
import sys
import time

import pyatspi


def named(actual, name):
    return actual.startswith(name[:-1]) if name.endswith("*") else actual == name


def find(node, role, name, states, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.getRoleName() == role and named(node.name, name):
            if all(node.getState().contains(state) for state in states):
                return node
        children = list(node)
    except Exception:  # a widget that went away while we looked
        return None
    for child in children:
        found = find(child, role, name, states, depth + 1)
        if found is not None:
            return found
    return None


def shown(role, name, states):
    for app in pyatspi.Registry.getDesktop(0):
        control = find(app, role, name, states)
        if control is not None:
            return control
    return None


def main():
    role, name = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 30)
    then = sys.argv[4] if len(sys.argv) > 4 else None
    state = then if then not in (None, "press", "gone", "texts") else None
    states = [pyatspi.STATE_SHOWING] + ([getattr(pyatspi, "STATE_" + state.upper())] if state else [])
    while time.monotonic() < deadline:
        control = shown(role, name, states)
        if then == "gone" and control is None:
            print("{}")
            return 0
        if then != "gone" and control is not None:
            box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if box.width > 0 and box.height > 0:
                if then == "texts":
                    print(json.dumps(labels(control)))
                    return 0
                if then == "press" and not control.queryAction().doAction(0):
                    print(f"{role} {name!r} refused its action", file=sys.stderr)
                    return 1
                print(json.dumps({"x": box.x, "y": box.y, "width": box.width, "height": box.height}))
                return 0
        time.sleep(0.25)
    if then == "gone":
        print(f"a {role} named {name!r} still shows on the accessibility bus; it holds:", file=sys.stderr)
    else:
        print(f"no showing {state + ' ' if state else ''}{role} named {name!r} on the accessibility bus; it holds:",
              file=sys.stderr)
    for app in pyatspi.Registry.getDesktop(0):
        outline(app)
    return 1


def labels(node, depth=0):
    if node is None or depth > 40:
        return []
    found = []
    try:
        for child in node:
            if child is not None and child.getRoleName() == "label":
                found.append(child.name)
            found.extend(labels(child, depth + 1))
    except Exception:  # a widget that went away while we looked
        pass
    return found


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
