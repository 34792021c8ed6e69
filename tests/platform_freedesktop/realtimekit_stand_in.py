"""A stand-in for RealtimeKit on a private bus (the real daemon needs the
machine's system bus and polkit). It answers as RealtimeKit does: the
thread must belong to the caller, whose real-time use must be bounded by
RLIMIT_RTTIME; then the thread gets SCHED_FIFO (which needs root, as the
real daemon has). Each call is logged as a line on stdout.
"""
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.RealtimeKit1"
PATH = "/org/freedesktop/RealtimeKit1"
MAX_PRIORITY, RTTIME_MAX = 20, 200000
XML = f"""
<node><interface name="{NAME}">
 <method name="MakeThreadRealtime"><arg type="t" name="thread" direction="in"/>
  <arg type="u" name="priority" direction="in"/></method>
 <property name="MaxRealtimePriority" type="i" access="read"/>
 <property name="RTTimeUSecMax" type="x" access="read"/>
</interface></node>"""


def rttime_limit(pid):
    for line in open(f"/proc/{pid}/limits"):
        if line.startswith("Max realtime timeout"):
            soft = line.split()[3]
            return None if soft == "unlimited" else int(soft)
    return None


def main():
    conn = Gio.bus_get_sync(Gio.BusType.SESSION)

    def on_call(_c, sender, _p, _i, method, params, invocation):
        thread, priority = params.unpack()
        pid = conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)), None,
                             Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        limit = rttime_limit(pid)
        print(f"call {method} thread={thread} priority={priority} rttime={limit}", flush=True)
        if not os.path.exists(f"/proc/{pid}/task/{thread}"):
            invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "not the caller's thread")
        elif limit is None or limit > RTTIME_MAX or priority > MAX_PRIORITY:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "unbounded")
        else:
            os.sched_setscheduler(thread, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK, os.sched_param(priority))
            invocation.return_value(None)

    def on_get(_c, _s, _p, _i, name):
        return GLib.Variant("i", MAX_PRIORITY) if name == "MaxRealtimePriority" else GLib.Variant("x", RTTIME_MAX)

    conn.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], on_call, on_get, None)
    Gio.bus_own_name_on_connection(conn, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("owned", flush=True), lambda *_: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
