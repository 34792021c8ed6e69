#!/usr/bin/env python3
"""The bound side button held over real programs from Debian: a GTK 3 file
manager (Thunar) and a browser (Firefox ESR), each with history to go back
to. They must not go back, and a click made while the button is held must
land in them: the pointer stays theirs while the user talks.

    NUVRA_BINARY=build/nuvra-parlora python3 tests/e2e/test_ptt_programs.py [-k name]
"""
import ctypes
import ctypes.util
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Shell, wait_for  # noqa: E402

FIREFOX = shutil.which("firefox-esr")
THUNAR = shutil.which("thunar")

FIREFOX_PREFS = """
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.startup.firstrunSkipsHomepage", true);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("extensions.autoDisableScopes", 15);
"""

# The first page sends the browser on to the second, so going back has
# somewhere to go; the second counts the clicks it gets in its title.
FIRST_PAGE = """<!doctype html><title>first page</title>
<script>addEventListener('load', () => setTimeout(() => location.assign('second.html'), 50));</script>"""
SECOND_PAGE = """<!doctype html><title>second page</title>
<body style="margin:0;height:100vh;background:#ddeeff">
<script>
let clicks = 0;
addEventListener('click', () => { document.title = 'second page, clicks ' + (++clicks); });
</script></body>"""


def pointer_is_free(display):
    """Whether no client grabs the pointer just now (an active grab of our own
    succeeds only then)."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    xlib.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        return False
    grab_success, grab_mode_async = 0, 1
    status = xlib.XGrabPointer(connection, xlib.XDefaultRootWindow(connection), 0, 0, grab_mode_async,
                               grab_mode_async, 0, 0, 0)
    if status == grab_success:
        xlib.XUngrabPointer(connection, 0)
    xlib.XCloseDisplay(connection)
    return status == grab_success


# Toolbar buttons of a Thunar window, in its own coordinates.
UP_BUTTON = (96, 45)
HOME_BUTTON = (132, 45)


class RealPrograms(harness.SessionCase):
    workspace_name = "ptt-programs"

    def open_app(self):
        """The program with the default binding, "mouse:1", its page loaded."""
        shell = Shell(self.x, self.dir / "shell", settings={"base_url": self.service.base_url})
        self.addCleanup(shell.stop)
        shell.start()
        load = self.service.wait_type("load", path="/parlora")
        shell.wait_window()
        return shell, load

    def start_program(self, argv, name, env=None):
        log = open(self.dir / f"{name}.log", "wb")
        proc = harness.track(subprocess.Popen(argv, env=env or self.x.env, stdout=log, stderr=subprocess.STDOUT,
                                              start_new_session=True))
        log.close()
        self.addCleanup(harness.stop_process, proc)
        return proc

    def window_named(self, pattern):
        return wait_for(lambda: (self.x.search_name(pattern) or [None])[0], f"a window named {pattern!r}")

    def title(self, window):
        return self.x.xdotool("getwindowname", window, check=False).strip()

    def in_front(self, window, x, y):
        """Makes the window the active one with the pointer at (x, y) in it."""
        def active():
            self.x.xdotool("windowactivate", "--sync", window, check=False)
            return self.x.active_window() == window
        wait_for(active, "the program to be in front")
        self.x.xdotool("mousemove", "--window", window, x, y)

    def hold_bound_button(self, start):
        """Presses XBUTTON1 and waits until the page talks and the pointer is
        no longer held by anyone: the hooks let it go once they have answered
        (a click in the few milliseconds before would be theirs)."""
        self.x.xdotool("mousedown", 8)
        self.addCleanup(self.x.xdotool, "mouseup", 8, check=False)
        press = self.service.wait_type("press", after=start)
        wait_for(lambda: pointer_is_free(self.x.display), "the hooks to let the pointer go")
        return press

    def release_bound_button(self, press):
        self.x.xdotool("mouseup", 8)
        return self.service.wait_type("release", after=press["seq"])

    def press_release_calls(self, start):
        return [e["type"] for e in self.service.events() if e["seq"] > start and e["type"] in ("press", "release")]

    @unittest.skipIf(THUNAR is None, "thunar is not installed (scripts/setup installs it)")
    def test_thunar_does_not_go_back_and_takes_a_click_while_the_button_is_held(self):
        shell, load = self.open_app()
        window = self.thunar_in_next_folder()
        start = self.service.last_seq()

        press = self.hold_bound_button(start)
        self.assertTrue(self.title(window).startswith("next - "), "Thunar went back: " + self.title(window))
        # The toolbar's Home button, clicked while the button is held.
        self.x.xdotool("mousemove", "--window", window, *HOME_BUTTON, "click", 1)
        wait_for(lambda: self.title(window).startswith("thunar-home - "),
                 "the click made while the button is held to take Thunar home")
        self.x.screenshot("ptt-programs-thunar-held.png")
        self.release_bound_button(press)
        # Up from home once the release has come: the folder above home, where
        # going back would have given the next folder's parent.
        self.x.xdotool("mousemove", "--window", window, *UP_BUTTON, "click", 1)
        wait_for(lambda: self.title(window).startswith(self.dir.name + " - "),
                 "Thunar to go up from home, not back")
        self.assertEqual(self.press_release_calls(start), ["press", "release"])

    def thunar_in_next_folder(self):
        """Thunar in a folder it can go back from, at (100, 100), 700x500."""
        folders = self.dir / "folders"
        (folders / "start" / "next" / "inside").mkdir(parents=True)
        home = self.dir / "thunar-home"
        home.mkdir()
        env = dict(self.x.env, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                   XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"),
                   XDG_RUNTIME_DIR=str(self.dir))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.start_program(["dbus-run-session", "--", THUNAR, str(folders / "start")], "thunar", env)
        window = self.window_named("^start - ")
        self.x.xdotool("windowmove", "--sync", window, 100, 100, check=False)
        self.x.xdotool("windowsize", "--sync", window, 700, 500, check=False)
        # Into the next folder, so that Back has somewhere to go: each folder's
        # only item is at the same place in the view.
        self.in_front(window, 210, 135)
        self.x.xdotool("click", "--repeat", "2", "--delay", "80", 1)
        wait_for(lambda: self.title(window).startswith("next - "), "Thunar to show the next folder")
        return window

    def beside_thunar(self, shell):
        """Our window to the right of Thunar's, overlapping nothing of it."""
        window = shell.wait_window()
        self.x.xdotool("windowsize", "--sync", window, 600, 500, check=False)
        self.x.xdotool("windowmove", "--sync", window, 900, 100, check=False)
        return window

    @unittest.skipIf(THUNAR is None, "thunar is not installed (scripts/setup installs it)")
    def test_thunar_under_the_pointer_does_not_go_back_while_our_window_is_active(self):
        shell, load = self.open_app()
        thunar = self.thunar_in_next_folder()
        ours = self.beside_thunar(shell)
        wait_for(lambda: self.x.xdotool("windowactivate", "--sync", ours, check=False) is not None
                 and self.x.active_window() == ours, "our window to be active")
        self.x.xdotool("mousemove", "--window", thunar, 400, 300)
        start = self.service.last_seq()

        press = self.hold_bound_button(start)
        self.release_bound_button(press)
        self.x.screenshot("ptt-programs-thunar-under-pointer.png")
        # Thunar handles the buttons in order: a click of button 9 (forward,
        # nothing to go forward to) after ours shows it has had its chance.
        self.x.xdotool("click", 9)
        fence = harness.press_until_seen(shell, self.service, "F2", press["seq"], "the page to see keys")
        self.assertEqual(self.x.active_window(), ours)
        self.assertTrue(self.title(thunar).startswith("next - "), "Thunar went back: " + self.title(thunar))
        self.assertEqual(self.press_release_calls(start), ["press", "release"])
        self.assertEqual([e for e in self.service.events() if start < e["seq"] < fence["seq"]
                          and e["type"] == "window-mousedown"], [], "our window got the button")

    @unittest.skipIf(THUNAR is None, "thunar is not installed (scripts/setup installs it)")
    def test_our_window_under_the_pointer_gets_the_button_while_thunar_is_active(self):
        shell, load = self.open_app()
        thunar = self.thunar_in_next_folder()
        ours = self.beside_thunar(shell)
        self.in_front(thunar, 400, 300)
        self.x.xdotool("mousemove", "--window", ours, 300, 40)
        start = self.service.last_seq()

        self.x.xdotool("mousedown", 8)
        self.addCleanup(self.x.xdotool, "mouseup", 8, check=False)
        down = self.service.wait_type("window-mousedown", after=start)
        press = self.service.wait_type("press", after=start)
        self.x.xdotool("mouseup", 8)
        self.service.wait_type("release", after=press["seq"])
        self.assertEqual(down["button"], 3)
        self.assertEqual(self.x.active_window(), thunar)
        self.assertTrue(self.title(thunar).startswith("next - "), "Thunar went back: " + self.title(thunar))
        self.assertEqual(self.press_release_calls(start), ["press", "release"])

    @unittest.skipIf(FIREFOX is None, "firefox-esr is not installed (scripts/setup installs it)")
    def test_firefox_does_not_go_back_and_takes_a_click_while_the_button_is_held(self):
        pages = self.dir / "pages"
        pages.mkdir()
        (pages / "first.html").write_text(FIRST_PAGE)
        (pages / "second.html").write_text(SECOND_PAGE)
        profile = self.dir / "firefox-profile"
        profile.mkdir()
        (profile / "user.js").write_text(FIREFOX_PREFS)
        env = dict(self.x.env, HOME=str(self.dir / "firefox-home"), MOZ_CRASHREPORTER_DISABLE="1")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        shell, load = self.open_app()
        self.start_program([FIREFOX, "--no-remote", "--new-instance", "--profile", str(profile),
                            "--width", "900", "--height", "600", (pages / "first.html").as_uri()], "firefox", env)
        window = self.window_named("^second page")
        self.in_front(window, 450, 350)
        start = self.service.last_seq()

        press = self.hold_bound_button(start)
        self.x.xdotool("click", 1)
        wait_for(lambda: self.title(window).startswith("second page, clicks 1"),
                 "the click made while the button is held to reach the page")
        self.x.screenshot("ptt-programs-firefox-held.png")
        self.release_bound_button(press)
        # A second click after the release: by the time it is counted, the
        # browser has handled the release before it, and it stayed on the page.
        self.x.xdotool("click", 1)
        wait_for(lambda: self.title(window).startswith("second page, clicks 2"),
                 "a click after the release to reach the same page")
        self.assertEqual(self.press_release_calls(start), ["press", "release"])


if __name__ == "__main__":
    harness.install_cleanup()
    if not harness.BINARY.exists():
        sys.exit(f"no program at {harness.BINARY}; build it or set NUVRA_BINARY")
    unittest.main(verbosity=2)
