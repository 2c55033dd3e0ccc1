#!/usr/bin/python3
"""Stand-in tray host and dbusmenu client for the end-to-end tests.

  status_notifier.py watch              own org.kde.StatusNotifierWatcher; print each
                                        registered item as a JSON line {service, path}
  status_notifier.py menu SERVICE PATH  print the item's menu as JSON [{id, label, type}]
  status_notifier.py click SERVICE PATH ID
                                        send the dbusmenu "clicked" event to item ID
"""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        self.items = []
        super().__init__(bus, "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Items pass either their bus name or their object path.
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        self.items.append(name + path)
        print(json.dumps({"service": name, "path": path}), flush=True)
        self.StatusNotifierItemRegistered(name + path)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


def watch():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    print(json.dumps({"ready": True}), flush=True)
    GLib.MainLoop().run()
    del watcher, name


def menu_of(bus, service, path):
    item = bus.get_object(service, path)
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    return bus.get_object(service, menu_path)


def menu(service, path):
    bus = dbus.SessionBus()
    _, layout = menu_of(bus, service, path).GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
    items = []
    for child in layout[2]:
        cid, props, _ = child
        items.append({
            "id": int(cid),
            "label": str(props.get("label", "")),
            "type": str(props.get("type", "standard")),
        })
    print(json.dumps(items), flush=True)


def click(service, path, item_id):
    bus = dbus.SessionBus()
    menu_of(bus, service, path).Event(dbus.Int32(int(item_id)), "clicked", dbus.Int32(0, variant_level=1),
                                      dbus.UInt32(int(time.time())), dbus_interface="com.canonical.dbusmenu")


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"watch": watch, "menu": menu, "click": click}[command](*args)
