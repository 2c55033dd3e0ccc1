#!/usr/bin/python3
"""Prints the menu bars of the window titled "Vask" as seen through the
accessibility tree: JSON [[menu title, ...], ...], one list per menu bar."""
import json

import pyatspi


def bars_under(node, out):
    for child in node:
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_MENU_BAR:
            out.append([menu.name for menu in child if menu is not None])
        else:
            bars_under(child, out)


def main():
    bars = None
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for frame in app:
            if frame is not None and frame.name == "Vask" and frame.getRole() == pyatspi.ROLE_FRAME:
                bars = []
                bars_under(frame, bars)
    print(json.dumps(bars))


if __name__ == "__main__":
    main()
