"""The floor for the portal latency benchmark: a minimal GlobalShortcuts client
that binds its own shortcut and logs, as a JSON line, the wall time at which
each Activated reaches it. Run with Debian's python3 (python3-gi)."""
import json
import time

from gi.repository import Gio, GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"

conn = Gio.bus_get_sync(Gio.BusType.SESSION)
sender = conn.get_unique_name()[1:].replace(".", "_")
loop = GLib.MainLoop()
answers = {}


def request(token, method, params):
    path = f"{PATH}/request/{sender}/{token}"

    def on_response(_c, _s, _p, _i, _sig, values, _data):
        answers[token] = values.unpack()
        loop.quit()
    conn.signal_subscribe(PORTAL, "org.freedesktop.portal.Request", "Response", path, None, 0, on_response, None)
    conn.call_sync(PORTAL, PATH, IFACE, method, params, None, 0, 30000, None)
    loop.run()
    return answers[token]


_, results = request("floor1", "CreateSession", GLib.Variant("(a{sv})", ({
    "handle_token": GLib.Variant("s", "floor1"), "session_handle_token": GLib.Variant("s", "floors")},)))
session = results["session_handle"]
request("floor2", "BindShortcuts", GLib.Variant("(oa(sa{sv})sa{sv})", (
    session, [("floor", {"description": GLib.Variant("s", "floor")})], "",
    {"handle_token": GLib.Variant("s", "floor2")})))


def on_activated(_c, _s, _p, _i, _sig, values, _data):
    # Others' sessions may be signalled to every client: only ours counts.
    if values.unpack()[0] != session:
        return
    print(json.dumps({"event": "activated", "t": time.time() * 1000}), flush=True)


conn.signal_subscribe(PORTAL, IFACE, "Activated", PATH, None, 0, on_activated, None)
print(json.dumps({"event": "ready"}), flush=True)
loop.run()
