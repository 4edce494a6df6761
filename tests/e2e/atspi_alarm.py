#!/usr/bin/env python3
"""Reads the main window's alarm of a running program through the accessibility bus, as a screen reader does.

  atspi_alarm.py <pid> show      prints one line per alarm row: "alarm<TAB><text>", then "showing<TAB>0|1"
  atspi_alarm.py <pid> replay    presses the newest row's "重播" through its action, prints "pressed"

Exit code 2 when the program or its alarm is not on the bus.
"""
import sys

from atspi_tools import Atspi, application, children, find, press

ALARM_NAME = "未能播出的广播"


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    alarm = find(app, lambda n: n.get_name() == ALARM_NAME)
    if alarm is None:
        print("missing")
        return 2
    states = alarm.get_state_set()
    # The rows' labels and buttons are the frame's children, in layout order.
    rows = [c for c in children(alarm) if c.get_role() == Atspi.Role.LABEL]
    buttons = [c for c in children(alarm) if c.get_role() == Atspi.Role.PUSH_BUTTON and c.get_name() == "重播"]
    if command == "show":
        for label in rows:
            print("alarm\t" + label.get_name())
        print("buttons\t" + "\t".join(b.get_name() for b in children(alarm) if b.get_role() == Atspi.Role.PUSH_BUTTON))
        print("showing\t%d" % int(states.contains(Atspi.StateType.SHOWING)))
        return 0
    if command == "replay":
        if not buttons:
            print("no button")
            return 2
        press(buttons[0])
        print("pressed")
        return 0
    print("unknown command")
    return 2


if __name__ == "__main__":
    sys.exit(main())
