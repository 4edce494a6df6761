#!/usr/bin/env python3
"""Opens "今日播放计划" of a running program through the accessibility bus, reads it and prints it, as a user would.

  atspi_plan.py <pid> rows     presses the main window's "播放计划" and prints one line per plan row:
                               "row<TAB><cell><TAB><cell>…"
  atspi_plan.py <pid> print    presses the plan window's "打印" and accepts the file dialog's proposed name,
                               prints "saved"

Exit code 2 when the program or a control is not on the bus.
"""
import sys

from atspi_tools import Atspi, button, press, wait_for

PLAN_TABLE = "今日播放计划"


def table_rows(table):
    rows, columns = Atspi.Table.get_n_rows(table), Atspi.Table.get_n_columns(table)
    for r in range(rows):
        yield [Atspi.Table.get_accessible_at(table, r, c).get_name() for c in range(columns)]


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    if command == "rows":
        opener = wait_for(pid, button("播放计划"))
        if opener is None:
            print("no plan button")
            return 2
        press(opener)
        table = wait_for(pid, lambda n: n.get_role() == Atspi.Role.TABLE and n.get_name() == PLAN_TABLE)
        if table is None:
            print("no plan table")
            return 2
        for cells in table_rows(table):
            print("row\t" + "\t".join(cells))
        return 0
    if command == "print":
        printer = wait_for(pid, button("打印"))
        if printer is None:
            print("no print button")
            return 2
        press(printer)
        save = wait_for(pid, lambda n: button("Save")(n) or button("保存")(n))
        if save is None:
            print("no save button")
            return 2
        press(save)
        print("saved")
        return 0
    print("unknown command")
    return 2


if __name__ == "__main__":
    sys.exit(main())
