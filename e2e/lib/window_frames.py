#!/usr/bin/python3
# Takes a screenshot of one X window every 100 ms and prints, for each, the
# milliseconds since the first and the share of its pixels (sampled) that are
# light (relative luminance above 0.6). Runs until its input closes.
import select
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402


def light_share(pixbuf, step=4):
    data = pixbuf.get_pixels()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    light = total = 0
    for y in range(0, pixbuf.get_height(), step):
        row = y * stride
        for x in range(0, pixbuf.get_width(), step):
            i = row + x * channels
            r, g, b = data[i], data[i + 1], data[i + 2]
            if (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 > 0.6:
                light += 1
            total += 1
    return light / total if total else 0.0


def main():
    xid = int(sys.argv[1])
    display = GdkX11.X11Display.get_default() or Gdk.Display.get_default()
    window = GdkX11.X11Window.foreign_new_for_display(display, xid)
    start = time.monotonic()
    while True:
        began = time.monotonic()
        width, height = window.get_width(), window.get_height()
        pixbuf = Gdk.pixbuf_get_from_window(window, 0, 0, width, height) if width and height else None
        if pixbuf is not None:
            print(f"{int((began - start) * 1000)} {light_share(pixbuf):.3f}", flush=True)
        wait = max(0.0, 0.1 - (time.monotonic() - began))
        if select.select([sys.stdin], [], [], wait)[0] and not sys.stdin.read(1):
            return


if __name__ == "__main__":
    main()
