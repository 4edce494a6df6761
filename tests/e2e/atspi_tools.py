"""What the accessibility scripts share: a program's application on the bus, finding and pressing its controls."""
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

Atspi.init()


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(node, test):
    if node is None:
        return None
    if test(node):
        return node
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), test)
        if found is not None:
            return found
    return None


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def wait_for(pid, test, seconds=15):
    """The first node of the program that passes the test, looked for until it shows or time is up."""
    deadline = time.monotonic() + seconds
    while True:
        found = find(application(pid), test)
        if found is not None or time.monotonic() > deadline:
            return found
        time.sleep(0.2)


def button(name):
    return lambda n: n.get_role() == Atspi.Role.PUSH_BUTTON and n.get_name() == name


def press(node):
    for i in range(node.get_n_actions()):
        if node.get_action_name(i) in ("press", "Press", "click"):
            node.do_action(i)
            return
    node.do_action(0)
