"""End-to-end: push-to-talk through the desktop portal's GlobalShortcuts on a
Wayland session.

Debian's real xdg-desktop-portal frontend runs on a private D-Bus session bus
and finds our test backend (tests/e2e/portal_backend.py, the part a desktop
supplies) through a .portal file in XDG_DESKTOP_PORTAL_DIR. The program runs
with WAYLAND_DISPLAY set, as under XWayland, on the harness's X session.
"""
import json
import os
import pathlib
import subprocess
import sys
import unittest

import harness
from harness import SessionCase, Shell, Started, stop_process, track, wait_for

FRONTEND = pathlib.Path("/usr/libexec/xdg-desktop-portal")
# The backend needs python3-gi, which only Debian's own interpreter has.
DEBIAN_PYTHON = "/usr/bin/python3"
BACKEND = harness.HERE / "portal_backend.py"
DESKTOP = "nuvratest"
PORTAL_FILE = f"""[portal]
DBusName=org.freedesktop.impl.portal.desktop.{DESKTOP}
Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;
UseIn={DESKTOP}
"""


class PortalBus(Started):
    """A private session bus with the portal frontend and our backend on it."""

    def __init__(self, work_dir, backend_args=(), portal=True):
        self.work_dir = pathlib.Path(work_dir)
        self.backend_args = list(backend_args)
        self.portal = portal
        self.bus = self.frontend = self.backend = None
        self.backend_runs = 0

    def start(self):
        self.work_dir.mkdir(parents=True, exist_ok=True)
        portals = self.work_dir / "portals"
        portals.mkdir(exist_ok=True)
        (portals / f"{DESKTOP}.portal").write_text(PORTAL_FILE)
        self.bus = track(subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                          start_new_session=True))
        self.address = self.bus.stdout.readline().decode().strip()
        if not self.address:
            raise AssertionError("dbus-daemon gave no address")
        self.env = {**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address,
                    "XDG_DESKTOP_PORTAL_DIR": str(portals), "XDG_CURRENT_DESKTOP": DESKTOP}
        if not self.portal:
            return
        self.start_backend()
        with open(self.work_dir / "frontend.log", "wb") as log:
            self.frontend = track(subprocess.Popen([str(FRONTEND), "--verbose"], env=self.env, stdout=log,
                                                   stderr=subprocess.STDOUT, start_new_session=True))
        wait_for(lambda: self.has_name("org.freedesktop.portal.Desktop"), "the portal frontend on the bus")

    def start_backend(self):
        self.backend_runs += 1
        self.backend_log = self.work_dir / f"backend{self.backend_runs}.log"
        with open(self.backend_log, "wb") as log:
            self.backend = track(subprocess.Popen([DEBIAN_PYTHON, str(BACKEND), *self.backend_args],
                                                  env=self.env, stdin=subprocess.PIPE, stdout=log,
                                                  stderr=subprocess.STDOUT, start_new_session=True))
        wait_for(lambda: self._backend_events("owned"), "the test backend to own its name")

    def kill_backend(self):
        self.backend.kill()
        self.backend.wait()

    def has_name(self, name):
        out = subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                             capture_output=True, text=True)
        return "boolean true" in out.stdout

    def _backend_events(self, event=None):
        events = []
        for line in self.backend_log.read_text().splitlines():
            try:
                events.append(json.loads(line))
            except ValueError:
                pass
        return [e for e in events if event is None or e["event"] == event]

    def send(self, command):
        self.backend.stdin.write((command + "\n").encode())
        self.backend.stdin.flush()

    def backend_events(self, event=None):
        if not self.portal:
            return []
        return self._backend_events(event)

    def stop(self):
        for proc in (self.frontend, self.backend, self.bus):
            stop_process(proc)


class WaylandShell(Shell):
    """The program as it runs under XWayland (or, with wayland=False, on an
    X11 session), on the private bus."""

    def __init__(self, *args, bus, wayland=True, **kwargs):
        super().__init__(*args, **kwargs)
        self.bus = bus
        self.wayland = wayland

    @property
    def env(self):
        env = super().env
        if self.wayland:
            env["WAYLAND_DISPLAY"] = "wayland-nuvra-test"
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return env


@unittest.skipUnless(FRONTEND.exists(), "xdg-desktop-portal is not installed")
class PortalShortcut(SessionCase):
    workspace_name = "e2e-portal"

    def open_app(self, binding="key:F8", backend_args=(), wayland=True, portal=True):
        bus = PortalBus(self.dir / "bus", backend_args, portal)
        self.addCleanup(bus.stop)
        bus.start()
        shell = WaylandShell(self.x, self.dir / "shell", bus=bus, wayland=wayland,
                             settings={"base_url": self.service.base_url, "ptt_binding": binding})
        self.addCleanup(shell.stop)
        shell.start()
        load = self.service.wait_type("load", path="/parlora")
        return bus, shell, load

    def wait_binds(self, bus, count=1):
        return wait_for(lambda: len(bus.backend_events("bind")) >= count and bus.backend_events("bind")[count - 1],
                        f"bind number {count} at the backend")

    def talk(self, bus, after):
        """One activation and deactivation; the page's press and release."""
        bus.send("activate")
        press = self.service.wait_type("press", after=after)
        bus.send("deactivate")
        release = self.service.wait_type("release", after=press["seq"])
        return press, release

    def set_binding_from_page(self, shell, load, token):
        """Types the token into the page's binding field and sends it with set_ptt_binding."""
        x, y = load["centres"]["token"]
        window = shell.wait_window()
        shell.activate(window)
        shell.click(window, x, y)
        shell.key("ctrl+a")
        self.x.xdotool("type", token)
        # The field offers its datalist's suggestions; in QtWebEngine a Return
        # while they are open only closes them, so they are closed first.
        shell.key("Escape")
        shell.key("Return")
        return self.service.wait_type("invoke-ok", after=load["seq"], command="set_ptt_binding")

    def test_binds_push_to_talk_and_reports_press_and_release(self):
        bus, shell, load = self.open_app("key:F8")
        bind = self.wait_binds(bus)
        self.assertEqual(bind["shortcuts"], [["push-to-talk", {"description": "Push-to-talk (hold to talk)",
                                                               "preferred_trigger": "F8"}]])
        self.assertEqual(len(bus.backend_events("create-session")), 1)
        self.talk(bus, load["seq"])
        self.x.screenshot("portal-after-talk.png")

        # A new binding from the page re-binds with its key.
        self.set_binding_from_page(shell, load, "key:F9")
        rebind = self.wait_binds(bus, 2)
        self.assertEqual(rebind["shortcuts"][0][1]["preferred_trigger"], "F9")
        self.assertNotEqual(rebind["session"], bind["session"])
        last = self.service.last_seq()
        self.talk(bus, last)
        self.assertNotIn("push-to-talk shortcut:", shell.stderr)

    def test_the_page_hears_the_trigger_the_desktop_chose(self):
        bus, shell, load = self.open_app("key:F8", ["--trigger-description", "Ctrl+Alt+T"])
        self.wait_binds(bus)
        # The page first hears the binding's own label, then what the desktop bound.
        sent = self.set_binding_from_page(shell, load, "key:F9")
        self.assertEqual(sent["value"], {"token": "key:F9", "label": "Key F9"})
        ours = self.service.wait_type("capture", after=load["seq"],
                                      info={"state": "bound", "binding": "key:F9", "label": "Key F9"})
        self.service.wait_type("capture", after=ours["seq"],
                               info={"state": "bound", "binding": "key:F9", "label": "Ctrl+Alt+T"})

    def test_backend_gone_while_pressed_releases_and_comes_back_bound(self):
        bus, shell, load = self.open_app("key:F8")
        self.wait_binds(bus)
        bus.send("activate")
        press = self.service.wait_type("press", after=load["seq"])
        bus.kill_backend()
        self.service.wait_type("release", after=press["seq"])
        bus.start_backend()
        wait_for(lambda: bus.backend_events("bind"), "the program to bind again at the new backend")
        self.talk(bus, self.service.last_seq())

    def test_refused_binding_is_said_once_and_keys_still_work_in_our_window(self):
        bus, shell, load = self.open_app("key:F8", ["--refuse-bind"])
        self.wait_binds(bus)
        wait_for(lambda: "push-to-talk shortcut: the desktop refused" in shell.stderr, "the refusal on stderr")
        self.assertEqual(shell.stderr.count("push-to-talk shortcut:"), 1, shell.stderr)
        window = shell.wait_window()
        shell.activate(window)
        shell.key("F8")
        self.service.wait_type("press", after=load["seq"])

    def test_session_closed_by_the_desktop_releases_says_so_once_and_binds_anew(self):
        bus, shell, load = self.open_app("key:F8")
        first = self.wait_binds(bus)
        for round_ in (1, 2):
            bus.send("activate")
            press = self.service.wait_type("press", after=self.service.last_seq())
            bus.send("close-session")
            self.service.wait_type("release", after=press["seq"])
            again = self.wait_binds(bus, round_ + 1)
            self.assertNotEqual(again["session"], first["session"])
            self.talk(bus, self.service.last_seq())
        self.assertEqual(shell.stderr.count("push-to-talk shortcut: the desktop closed"), 1, shell.stderr)

    def test_a_trigger_changed_in_the_desktop_reaches_the_page_and_the_command(self):
        bus, shell, load = self.open_app("key:F8")
        self.wait_binds(bus)
        # A description over two lines, as a desktop may give one.
        trigger = "Ctrl+Alt+T\nor Super+T"
        bus.send("change " + trigger.replace("\n", "\\n"))
        self.service.wait_type("capture", after=load["seq"],
                               info={"state": "bound", "binding": "key:F8", "label": trigger})
        window = shell.wait_window()
        shell.activate(window)
        shell.key("F5")
        reload = self.service.wait_type("load", after=load["seq"], path="/parlora")
        asked = self.service.wait_type("invoke-ok", after=reload["seq"], command="get_ptt_binding")
        self.assertEqual(asked["value"], {"token": "key:F8", "label": trigger})

    def test_an_unanswered_binding_is_said_once_and_made_again_when_the_portal_comes_back(self):
        bus, shell, load = self.open_app("key:F8", ["--ignore-bind"])
        self.wait_binds(bus)
        wait_for(lambda: "push-to-talk shortcut: the desktop did not answer" in shell.stderr,
                 "the unanswered binding on stderr", timeout=harness.TIMEOUT + 30)
        bus.backend_args = []
        bus.kill_backend()
        bus.start_backend()
        wait_for(lambda: bus.backend_events("bind"), "the program to bind again at the new backend")
        self.talk(bus, self.service.last_seq())
        self.assertEqual(shell.stderr.count("push-to-talk shortcut: the desktop did not answer"), 1, shell.stderr)

    def test_on_x11_nothing_changes(self):
        bus, shell, load = self.open_app("key:F8", wayland=False)
        window = shell.wait_window()
        shell.activate(window)
        shell.key("F8")
        self.service.wait_type("press", after=load["seq"])
        self.assertEqual(bus.backend_events("create-session"), [])
        self.assertNotIn("push-to-talk shortcut:", shell.stderr)

    def test_without_a_portal_one_line_and_keys_work_in_our_window(self):
        bus, shell, load = self.open_app("key:F8", portal=False)
        wait_for(lambda: "push-to-talk shortcut:" in shell.stderr, "the missing portal on stderr")
        window = shell.wait_window()
        shell.activate(window)
        shell.key("F8")
        self.service.wait_type("press", after=load["seq"])
        self.assertEqual(shell.stderr.count("push-to-talk shortcut:"), 1, shell.stderr)

    def test_mouse_binding_binds_nothing_and_says_why(self):
        bus, shell, load = self.open_app("mouse:1")
        wait_for(lambda: "push-to-talk shortcut: a mouse button cannot be a desktop shortcut" in shell.stderr,
                 "the mouse binding's line on stderr")
        self.assertEqual(bus.backend_events("bind"), [])


if __name__ == "__main__":
    harness.install_cleanup()
    unittest.main(verbosity=2)
