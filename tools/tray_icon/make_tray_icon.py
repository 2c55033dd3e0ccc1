#!/usr/bin/python3
"""Derives the status-bar icon from the app icon: the white glyph alone, in one
neutral grey on transparency, so it reads on dark and light panels alike
(panels have no template recolouring for plain PNGs).

Usage: /usr/bin/python3 tools/tray_icon/make_tray_icon.py icons/128x128.png icons/tray-symbolic.png
"""
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

SIZE = 32
GREY = (0xBE, 0xBE, 0xBE)


def main(src, dst):
    icon = GdkPixbuf.Pixbuf.new_from_file(src).scale_simple(SIZE, SIZE, GdkPixbuf.InterpType.HYPER)
    pixels = icon.get_pixels()
    stride, channels = icon.get_rowstride(), icon.get_n_channels()
    out = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b, a = pixels[y * stride + x * channels : y * stride + x * channels + 4]
            # The glyph is the white part; the coloured tile behind it goes.
            whiteness = max(0, min(r, g, b) - 96) * 255 // (255 - 96)
            out += bytes(GREY) + bytes([whiteness * a // 255])
    mono = GdkPixbuf.Pixbuf.new_from_bytes(
        GLib.Bytes.new(bytes(out)),
        GdkPixbuf.Colorspace.RGB, True, 8, SIZE, SIZE, SIZE * 4)
    mono.savev(dst, "png", [], [])


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
