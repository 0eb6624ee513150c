#!/usr/bin/python3
"""A stand-in for the desktop portal's file chooser, on a private session bus.

Answers every OpenFile with the files named on its command line (none: the
user gave up), a fifth of a second later as a real dialog would, and writes
each call it gets to LOG, one line of JSON a call.

    stub_portal.py LOG [FILE...]
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"

log_path, files = sys.argv[1], sys.argv[2:]


def plain(value):
    """D-Bus values as JSON ones."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (int, dbus.UInt32)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST)
    def Close(self):
        self.remove_from_connection()


class Portal(dbus.service.Object):
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == CHOOSER and name == "version":
            return dbus.UInt32(3, variant_level=1)
        raise dbus.exceptions.DBusException(
            "no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender):
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        with open(log_path, "a") as log:
            log.write(json.dumps({"parent": str(parent), "title": str(title),
                                  "options": plain(options)}) + "\n")
        request = Request(bus, path)
        uris = dbus.Array(["file://" + f.replace("%", "%25").replace(" ", "%20") for f in files],
                          signature="s")

        def answer():
            if files:
                request.Response(dbus.UInt32(0), {"uris": dbus.Array(uris, signature="s", variant_level=1)})
            else:
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            return False

        GLib.timeout_add(200, answer)
        return dbus.ObjectPath(path)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(PORTAL, bus)
Portal(bus, PATH)
print("ready", flush=True)
GLib.MainLoop().run()
