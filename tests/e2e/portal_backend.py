"""A desktop's part of the GlobalShortcuts portal, for tests.

Runs as org.freedesktop.impl.portal.desktop.nuvratest on the session bus and
serves org.freedesktop.impl.portal.GlobalShortcuts to Debian's real
xdg-desktop-portal frontend. Each call is logged as a JSON line on stdout;
lines on stdin drive it:

  activate | deactivate   signal the shortcut of every bound session
  close-session           end every session, as a desktop may (Session.Closed)
  change TRIGGER          the user set another trigger in the desktop's settings
                          (ShortcutsChanged for every bound session)
  quit                    leave

Run with Debian's python3 (it needs python3-gi).
"""
import argparse
import json
import sys
import time

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.nuvratest"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.impl.portal.GlobalShortcuts"
XML = f"""
<node>
 <interface name="{INTERFACE}">
  <method name="CreateSession">
   <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
   <arg type="s" name="app_id" direction="in"/><arg type="a{{sv}}" name="options" direction="in"/>
   <arg type="u" name="response" direction="out"/><arg type="a{{sv}}" name="results" direction="out"/>
  </method>
  <method name="BindShortcuts">
   <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
   <arg type="a(sa{{sv}})" name="shortcuts" direction="in"/><arg type="s" name="parent_window" direction="in"/>
   <arg type="a{{sv}}" name="options" direction="in"/>
   <arg type="u" name="response" direction="out"/><arg type="a{{sv}}" name="results" direction="out"/>
  </method>
  <method name="ListShortcuts">
   <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
   <arg type="u" name="response" direction="out"/><arg type="a{{sv}}" name="results" direction="out"/>
  </method>
  <signal name="Activated">
   <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
   <arg type="a{{sv}}" name="options"/>
  </signal>
  <signal name="Deactivated">
   <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
   <arg type="a{{sv}}" name="options"/>
  </signal>
  <signal name="ShortcutsChanged">
   <arg type="o" name="session_handle"/><arg type="a(sa{{sv}})" name="shortcuts"/>
  </signal>
  <property name="version" type="u" access="read"/>
 </interface>
</node>"""
SESSION_INTERFACE = "org.freedesktop.impl.portal.Session"
SESSION_XML = f"""
<node>
 <interface name="{SESSION_INTERFACE}">
  <method name="Close"/>
  <signal name="Closed"/>
  <property name="version" type="u" access="read"/>
 </interface>
</node>"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trigger-description",
                        help="what the desktop says it bound (default: the preferred trigger)")
    parser.add_argument("--refuse-bind", action="store_true", help="answer BindShortcuts with response 1")
    parser.add_argument("--ignore-bind", action="store_true", help="never answer BindShortcuts")
    args = parser.parse_args()

    conn = Gio.bus_get_sync(Gio.BusType.SESSION)
    bound = {}  # session handle -> [(id, trigger description)]
    sessions = {}  # session handle -> registration id of its Session object
    unanswered = []  # BindShortcuts calls kept without an answer
    session_node = Gio.DBusNodeInfo.new_for_xml(SESSION_XML)

    def log(event, **fields):
        print(json.dumps({"event": event, "t": time.time() * 1000, **fields}), flush=True)

    def on_call(_conn, _sender, _path, _iface, method, params, invocation):
        values = params.unpack()
        if method == "CreateSession":
            session = values[1]
            log("create-session", session=session)

            def on_session_call(_c, _s, path, _i, _m, _p, session_invocation):
                log("session-close", session=path)
                forget(path)
                session_invocation.return_value(None)
            sessions[session] = conn.register_object(session, session_node.interfaces[0], on_session_call,
                                                     lambda *_: GLib.Variant("u", 1), None)
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
        elif method == "BindShortcuts":
            session, shortcuts = values[1], values[2]
            log("bind", session=session, shortcuts=[[i, p] for i, p in shortcuts])
            if args.ignore_bind:
                unanswered.append(invocation)
                return
            if args.refuse_bind:
                invocation.return_value(GLib.Variant("(ua{sv})", (1, {})))
                return
            out = []
            for shortcut_id, props in shortcuts:
                description = args.trigger_description or props.get("preferred_trigger", "")
                out.append((shortcut_id, {"description": GLib.Variant("s", props.get("description", "")),
                                          "trigger_description": GLib.Variant("s", description)}))
            bound[session] = out
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": GLib.Variant("a(sa{sv})", out)})))
        elif method == "ListShortcuts":
            session = values[1]
            log("list", session=session)
            out = bound.get(session, [])
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": GLib.Variant("a(sa{sv})", out)})))

    def on_get(*_):
        return GLib.Variant("u", 1)

    def forget(session):
        bound.pop(session, None)
        registration = sessions.pop(session, None)
        if registration is not None:
            conn.unregister_object(registration)

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, node.interfaces[0], on_call, on_get, None)

    def on_line(channel, _condition):
        line = channel.readline()
        if not line or line.strip() == "quit":
            loop.quit()
            return False
        command = line.strip()
        if command in ("activate", "deactivate") and bound:
            signal = "Activated" if command == "activate" else "Deactivated"
            log(command, sessions=list(bound))
            for session, shortcuts in bound.items():
                for shortcut_id, _ in shortcuts:
                    conn.emit_signal(None, PATH, INTERFACE, signal,
                                     GLib.Variant("(osta{sv})", (session, shortcut_id, int(time.time() * 1000), {})))
            conn.flush_sync(None)
        elif command in ("activate", "deactivate"):
            log("nothing-bound")
        elif command == "close-session":
            log("close-session", sessions=list(sessions))
            for session in list(sessions):
                conn.emit_signal(None, session, SESSION_INTERFACE, "Closed", None)
                forget(session)
            conn.flush_sync(None)
        elif command.startswith("change "):
            trigger = command[len("change "):].replace("\\n", "\n")
            log("change", sessions=list(bound), trigger=trigger)
            for session, shortcuts in bound.items():
                changed = [(shortcut_id, {**props, "trigger_description": GLib.Variant("s", trigger)})
                           for shortcut_id, props in shortcuts]
                bound[session] = changed
                conn.emit_signal(None, PATH, INTERFACE, "ShortcutsChanged",
                                 GLib.Variant("(oa(sa{sv}))", (session, changed)))
            conn.flush_sync(None)
        return True

    loop = GLib.MainLoop()
    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_line)
    Gio.bus_own_name_on_connection(conn, BUS_NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: log("owned"), lambda *_: log("name-lost"))
    loop.run()


if __name__ == "__main__":
    main()
