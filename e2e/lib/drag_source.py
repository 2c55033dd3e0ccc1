#!/usr/bin/python3
"""A window of another program that files can be dragged from, as from a file
manager: drag_source.py X Y URI... places a 200x150 window at X,Y whose drag
offers the URIs as text/uri-list. Prints "ready" once it is on screen."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    x, y, uris = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    window = Gtk.Window(title="drag source")
    window.set_default_size(200, 150)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="files"))
    window.add(box)
    targets = Gtk.TargetList.new([])
    targets.add_uri_targets(0)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_set_target_list(targets)
    box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
    box.connect("drag-begin", lambda *_: print("drag-begin", flush=True))
    box.connect("drag-end", lambda *_: print("drag-end", flush=True))
    window.connect("destroy", Gtk.main_quit)

    def ready(*_):
        GLib.timeout_add(200, lambda: print("ready", flush=True) and False)

    window.connect("map-event", ready)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
