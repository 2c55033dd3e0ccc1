#!/usr/bin/python3
# Starts a program and prints the milliseconds from its start until its window
# shows what the user waits for, judged from screenshots taken as fast as they
# come (a few milliseconds apart):
#   painted  - the page has drawn over the toolkit's own background: most of
#              the window is dark (the start page's splash colour);
#   content  - text is on screen: light pixels, beyond the splash's spinner.
# Usage: paint_time.py painted|content WINDOW-NAME-REGEX -- COMMAND [ARG...]
import os
import subprocess
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402

TIMEOUT_S = 30
# The splash spinner's light arc stays well under this share; a screen of text
# (the connect screen's title, field and button) is above it.
CONTENT_SHARE = 0.004


def shares(pixbuf, step=3):
    data = pixbuf.get_pixels()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    light = dark = total = 0
    for y in range(0, pixbuf.get_height(), step):
        row = y * stride
        for x in range(0, pixbuf.get_width(), step):
            i = row + x * channels
            lum = (0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2]) / 255
            if lum > 0.6:
                light += 1
            elif lum < 0.1:
                dark += 1
            total += 1
    return light / total, dark / total


def find_window(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def main():
    mode, name, command = sys.argv[1], sys.argv[2], sys.argv[sys.argv.index("--") + 1 :]
    display = GdkX11.X11Display.get_default() or Gdk.Display.get_default()
    start = time.monotonic()
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=os.environ)
    window = None
    try:
        while time.monotonic() - start < TIMEOUT_S:
            if window is None:
                xid = find_window(name)
                window = GdkX11.X11Window.foreign_new_for_display(display, xid) if xid else None
                if window is None:
                    time.sleep(0.005)
                    continue
            width, height = window.get_width(), window.get_height()
            pixbuf = Gdk.pixbuf_get_from_window(window, 0, 0, width, height) if width and height else None
            if pixbuf is None:
                continue
            at = time.monotonic()
            light, dark = shares(pixbuf)
            if (mode == "painted" and dark > 0.5) or (mode == "content" and light > CONTENT_SHARE):
                print(int((at - start) * 1000))
                return 0
        print("timeout", file=sys.stderr)
        return 1
    finally:
        program.terminate()
        try:
            program.wait(5)
        except subprocess.TimeoutExpired:
            program.kill()


if __name__ == "__main__":
    sys.exit(main())
