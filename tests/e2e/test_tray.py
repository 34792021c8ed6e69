#!/usr/bin/env python3
"""The tray icon on real tray hosts, each X session with a private D-Bus
session bus: xfce4-panel's status tray (a StatusNotifierWatcher and host),
trayer alone (XEmbed, no watcher on the bus), and no tray at all.

    NUVRA_BINARY=build/nuvra-parlora python3 tests/e2e/test_tray.py [-k name]
"""
import os
import pathlib
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import wait_for  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
MENU_LABELS = ["Show Nuvra Parlora", "Sign in\u2026", "Check for updates\u2026", None, "Quit"]
NO_TRAY_LINE = "no system tray shows the Nuvra Parlora icon: closing the window quits the program\n"

# The panel holds only the status tray, at the bottom of the screen, no
# wider than its items, so that the one icon is the middle of the panel.
PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="1"/>
      <property name="length-adjust" type="bool" value="true"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class BusSession(harness.XSession):
    """An X session with a private session bus and the given tray host:
    "xfce" (xfce4-panel), "trayer" or None."""

    def __init__(self, work_dir, host):
        super().__init__(work_dir)
        self.host = host
        self.bus_address = None

    @property
    def env(self):
        env = super().env
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def start_desktop(self):
        # Services the bus starts (xfconfd for the panel) read this profile.
        profile = self.work_dir / "desktop-profile"
        channel = profile / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml"
        channel.mkdir(parents=True, exist_ok=True)
        (channel / "xfce4-panel.xml").write_text(PANEL_CONFIG)
        runtime = profile / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        desktop_env = {"XDG_CONFIG_HOME": str(profile / "config"), "XDG_CACHE_HOME": str(profile / "cache"),
                       "XDG_DATA_HOME": str(profile / "data"), "XDG_RUNTIME_DIR": str(runtime)}
        socket = self.work_dir / "bus"
        self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={socket}"],
                    "dbus.log", env={**self.env, **desktop_env})
        wait_for(socket.exists, "the session bus to listen")
        self.bus_address = f"unix:path={socket}"

        if self.host == "trayer":
            self.start_trayer()
        self.start_window_manager()
        self.desktop_env = desktop_env
        if self.host == "xfce":
            self.start_panel()

    def start_panel(self):
        """xfce4-panel with its status tray; the process. It wants a window manager first."""
        proc = self._spawn(["xfce4-panel", "--disable-wm-check"], "panel.log", env={**self.env, **self.desktop_env})
        wait_for(lambda: self.has_owner(WATCHER), "xfce4-panel's StatusNotifierWatcher")
        self.panel = wait_for(lambda: self.panel_window(), "xfce4-panel's window")
        return proc

    # --- the bus

    def bus_call(self, dest, path, method, *args, check=True):
        return self.x("gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method,
                      *args, check=check)

    def has_owner(self, name):
        out = self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            name, check=False)
        return "true" in out

    def watcher_property(self, name):
        return self.bus_call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get", WATCHER, name)

    def panel_window(self):
        for window in [int(w) for w in self.xdotool("search", "--onlyvisible", "--class", "xfce4-panel",
                                                    check=False).split()]:
            x, y, width, height = self.geometry(window)
            if width >= 16 and height >= 16:
                return window
        return None


def item_property(session, bus_name, name):
    return session.bus_call(bus_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                            "org.kde.StatusNotifierItem", name).strip()


def menu_layout(session, bus_name, menu_path):
    """The exported menu's entries in order: each label, or None for a separator."""
    out = session.bus_call(bus_name, menu_path, "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []")
    entries = []
    for properties in re.findall(r"<\(\d+, \{(.*?)\}, (?:@av )?\[\]\)>", out):
        if "'type': <'separator'>" in properties:
            entries.append(None)
            continue
        label = re.search(r"'label': <'((?:[^'\\]|\\.)*)'>", properties)
        entries.append(label.group(1) if label else "")
    return entries


class TrayCase(harness.ShellSessionCase):
    host = None

    @classmethod
    def create_session(cls, work_dir):
        return BusSession(work_dir, cls.host)

    def shot(self, name):
        self.x.screenshot(f"{type(self).__name__}-{self._testMethodName}-{name}.png")


class StatusNotifierHost(TrayCase):
    workspace_name = "tray-sni"
    host = "xfce"

    def registered_item(self, shell):
        """The program's bus name once the panel's watcher lists it."""
        def listed():
            items = self.x.watcher_property("RegisteredStatusNotifierItems")
            found = re.search(rf"org\.kde\.StatusNotifierItem-{shell.proc.pid}-\d+", items)
            return found.group(0) if found else None
        return wait_for(listed, "the item to register with the panel's watcher")

    def icon_centre(self):
        x, y, width, height = self.x.geometry(self.x.panel)
        return x + width // 2, y + height // 2

    def open_menu(self, shell):
        """Right-clicks the icon until the panel's menu is up; its window."""
        before = set(self.x.search_name(".*"))

        def menu():
            for window in set(self.x.search_name(".*")) - before:
                _, _, width, height = self.x.geometry(window)
                if width > 50 and height > 50:
                    return window
            return None

        def opened():
            shell.click_at(*self.icon_centre(), button=3)
            try:
                return wait_for(menu, "the panel's menu", timeout=3)
            except harness.Timeout:
                return None
        return wait_for(opened, "the tray menu to open on a right click")

    def choose(self, shell, position):
        """Opens the menu and chooses the entry at `position` (0-based, the separator counted)."""
        self.open_menu(shell)
        downs = sum(1 for label in MENU_LABELS[:position + 1] if label is not None)
        shell.key(*(["Down"] * downs), "Return")

    def test_item_registers_with_the_menu_and_a_left_click_shows_the_window(self):
        shell, window, load = self.open_app()
        bus_name = self.registered_item(shell)
        self.assertEqual(item_property(self.x, bus_name, "Id"), "(<'nuvra-tray'>,)")
        self.assertEqual(item_property(self.x, bus_name, "ItemIsMenu"), "(<false>,)")
        pixmaps = item_property(self.x, bus_name, "IconPixmap")
        self.assertEqual(re.findall(r"\((\d+), (\d+), \[", pixmaps)[:4],
                         [("16", "16"), ("22", "22"), ("24", "24"), ("32", "32")], pixmaps[:200])
        menu_path = re.search(r"objectpath '([^']+)'", item_property(self.x, bus_name, "Menu")).group(1)
        self.assertEqual(menu_layout(self.x, bus_name, menu_path), MENU_LABELS)
        self.assertTrue(self.x.painted(self.x.panel, self.dir / "panel.png"), "the panel shows no icon")

        shell.key("alt+F4")
        shell.wait_hidden()
        shell.click_at(*self.icon_centre(), button=1)
        self.assertEqual(shell.wait_window("a left click on the icon to show the window"), window)
        wait_for(lambda: self.x.active_window() == window, "the window to get the focus")
        self.shot("shown-by-left-click")
        self.assertNotIn("no system tray", shell.stderr)

    def test_menu_items_do_what_they_say(self):
        shell, window, load = self.open_app()
        self.registered_item(shell)
        shell.key("alt+F4")
        shell.wait_hidden()

        self.open_menu(shell)
        self.shot("tray-menu")
        shell.key("Down", "Return")  # Show Nuvra Parlora
        self.assertEqual(shell.wait_window("Show to bring the window back"), window)

        self.choose(shell, 1)  # Sign in…
        wait_for(shell.opened, "Sign in to open the browser")
        self.assertTrue(shell.opened()[0].startswith(self.service.base_url + "/"), shell.opened())

        before = set(self.x.windows_of(shell.proc.pid))
        self.choose(shell, 2)  # Check for updates…
        dialog = wait_for(lambda: [w for w in self.x.windows_of(shell.proc.pid) if w not in before
                                   and self.x.search_name("^(Update check failed|No update available)$")],
                          "Check for updates to answer in a dialog")
        self.shot("update-answer")
        self.x.xdotool("windowactivate", "--sync", dialog[0], check=False)
        shell.key("Return")

        self.choose(shell, 4)  # Quit
        self.assertEqual(shell.wait_exit(), 0, shell.stderr)
        self.service.wait_type("release", after=load["seq"])


class XEmbedFallback(TrayCase):
    """A session bus without any StatusNotifierWatcher: the icon goes to trayer."""
    workspace_name = "tray-xembed"
    host = "trayer"

    def test_icon_embeds_in_trayer_and_its_clicks_work(self):
        shell, window, load = self.open_app()
        self.assertFalse(self.x.has_owner(WATCHER))
        shell.key("alt+F4")
        shell.wait_hidden()
        shell.click_tray_icon(1)
        self.assertEqual(shell.wait_window("a left click on the icon in trayer to show the window"), window)

        _, (x, y, width, height) = shell.open_tray_menu()
        self.shot("tray-menu")
        shell.click_at(x + width // 2, y + height - 14)  # Quit, the last item
        self.assertEqual(shell.wait_exit(), 0, shell.stderr)
        self.service.wait_type("release", after=load["seq"])
        self.assertNotIn("no system tray", shell.stderr)
        self.assertNotIn("CRITICAL", shell.stderr)


class NoTray(TrayCase):
    workspace_name = "tray-none"
    host = None

    def test_a_panel_that_starts_later_takes_the_icon_and_close_hides_again(self):
        shell, window, load = self.open_app()
        wait_for(lambda: NO_TRAY_LINE in shell.stderr, "the program to say that no tray shows its icon")
        panel = self.x.start_panel()
        self.addCleanup(harness.stop_process, panel)
        items = wait_for(lambda: str(shell.proc.pid) in self.x.watcher_property("RegisteredStatusNotifierItems"),
                         "the item to register with the panel that came later")
        self.assertTrue(items)
        # The panel's tray shows the icon now: closing only hides the window.
        # The panel may have taken the focus when it came up.
        shell.activate(window)
        shell.key("alt+F4")
        shell.wait_hidden()
        self.assertIsNone(shell.proc.poll())
        self.shot("panel-came-later")
        harness.stop_process(panel)
        wait_for(lambda: not self.x.has_owner(WATCHER), "the panel's watcher to leave the bus")

    def test_a_close_before_the_tray_is_known_waits_and_then_quits(self):
        shell = self.launch()
        window = shell.wait_window()
        mapped = time.monotonic()
        load = self.service.wait_type("load", path="/parlora")
        shell.activate(window)
        time.sleep(max(0.0, 1.0 - (time.monotonic() - mapped)))
        self.assertNotIn(NO_TRAY_LINE, shell.stderr, "the tray was known already: nothing left to test")
        shell.key("alt+F4")
        # Not hidden into nothing: the window stays until the program knows
        # that no tray shows its icon, and then the close quits.
        self.assertEqual(shell.wait_exit(), 0, shell.stderr)
        self.assertIn(NO_TRAY_LINE, shell.stderr)
        self.service.wait_type("release", after=load["seq"])

    def test_without_a_tray_the_close_button_quits_after_saying_so(self):
        shell, window, load = self.open_app()
        wait_for(lambda: NO_TRAY_LINE in shell.stderr, "the program to say that no tray shows its icon")
        shell.key("alt+F4")
        self.assertEqual(shell.wait_exit(), 0, shell.stderr)
        self.service.wait_type("release", after=load["seq"])
        self.assertEqual(shell.stderr.count("no system tray"), 1, shell.stderr)


if __name__ == "__main__":
    harness.install_cleanup()
    if not harness.BINARY.exists():
        sys.exit(f"no program at {harness.BINARY}; build it or set NUVRA_BINARY")
    unittest.main(verbosity=2)
