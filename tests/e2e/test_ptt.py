#!/usr/bin/env python3
"""Push-to-talk with the real program: side buttons with another program's
window in front and with the program's own, a bound key while the window is
hidden, capture of a new binding and the settings file it writes, and Quit
while push-to-talk is held.

    NUVRA_BINARY=build/nuvra-parlora NUVRA_E2E_OTHER_WINDOW=build/tests/e2e/e2e_other_window \\
        python3 tests/e2e/test_ptt.py [-k name]
"""
import os
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Shell, wait_for  # noqa: E402

OTHER_WINDOW = pathlib.Path(os.environ.get("NUVRA_E2E_OTHER_WINDOW",
                                           harness.BINARY.parent / "tests" / "e2e" / "e2e_other_window"))
# A key nothing reacts to; the page's report of it proves that everything the
# page was sent before has been handled.
FENCE_KEY = "F2"


class OtherWindow:
    """tests/e2e/other_window.c: another program's window that logs the
    buttons and keys it receives."""

    started = 0  # each one logs to a file of its own

    def __init__(self, session, work_dir):
        self.session = session
        OtherWindow.started += 1
        self.log_path = pathlib.Path(work_dir) / f"other-window-{OtherWindow.started}.log"
        self.proc = harness.track(subprocess.Popen([str(OTHER_WINDOW), str(self.log_path)], env=session.env,
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT,
                                                   start_new_session=True))
        ready = wait_for(lambda: self._ready() or self.proc.poll() is not None, "the other window to be mapped")
        if self.proc.poll() is not None:
            raise RuntimeError(f"the other window's program ended with status {self.proc.returncode}")
        self.window = ready
        # Clear of the push-to-talk indicator at the top left of the page.
        session.xdotool("windowmove", "--sync", self.window, 1080, 620, check=False)

    def _ready(self):
        for what, detail in self.events():
            if what == "ready":
                return int(detail)
        return None

    def events(self):
        try:
            lines = self.log_path.read_text().splitlines()
        except FileNotFoundError:
            return []
        return [tuple(line.split(" ", 1)) for line in lines if " " in line]

    def received(self, *kinds):
        return [e for e in self.events() if e[0] in kinds]

    def bring_to_front(self):
        """Makes it the active window, with the pointer over it."""
        self.session.xdotool("windowactivate", "--sync", self.window, check=False)
        wait_for(lambda: self.session.active_window() == self.window, "the other window to be active")
        self.session.xdotool("mousemove", "--window", self.window, 240, 160)
        wait_for(self.pointer_inside, "the pointer to be over the other window")

    def pointer_inside(self):
        out = self.session.xdotool("getmouselocation", "--shell", check=False)
        fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        x, y, width, height = self.session.geometry(self.window)
        return x <= int(fields.get("X", -1)) < x + width and y <= int(fields.get("Y", -1)) < y + height

    def stop(self):
        harness.stop_process(self.proc)


class PushToTalk(harness.SessionCase):
    workspace_name = "ptt"

    # --- helpers

    def open_app(self, **settings):
        """Starts the program and waits until its page has loaded and its window is active."""
        shell = Shell(self.x, self.dir / "shell", settings={"base_url": self.service.base_url, **settings})
        self.addCleanup(shell.stop)
        shell.start()
        load = self.service.wait_type("load", path="/parlora")
        window = shell.wait_window()
        shell.activate(window)
        wait_for(lambda: self.painted(window), "the page to be painted")
        return shell, window, load

    def painted(self, window, crop=None):
        return self.x.painted(window, self.dir / "window.png", crop)

    def pixel(self, window, x, y):
        """(r, g, b) of one pixel of the window."""
        out = self.x.x("import", "-window", str(window), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
        colour = out.splitlines()[-1].split("#", 1)[1][:6]
        return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))

    def wait_indicator(self, window, load, talking):
        """Waits until the page's push-to-talk indicator shows Talking (green) or Muted."""
        x, y = load["centres"]["talking"]
        # Beside the label, inside the pill.
        x -= 60

        def shown():
            r, g, b = self.pixel(window, x, y)
            return (g > 140 and r < 80) == talking
        wait_for(shown, "the indicator to show " + ("Talking" if talking else "Muted"))

    def other_window(self):
        other = OtherWindow(self.x, self.dir)
        self.addCleanup(other.stop)
        return other

    def fence(self, shell, window, after):
        """Brings the program's window forward and presses FENCE_KEY until the
        page reports it: its first keys can be lost while the focus moves."""
        shell.activate(window)
        return harness.press_until_seen(shell, self.service, FENCE_KEY, after, "the page to see keys")

    def assertPttCalls(self, first, last, expected):
        """The page's press and release reports with first < seq < last, in order."""
        events = [e for e in self.service.events() if first < e["seq"] < last and e["type"] in ("press", "release")]
        t0 = events[0]["t"] if events else 0
        self.assertEqual([e["type"] for e in events], expected,
                         "page times (ms): " + ", ".join(f'{e["type"]} +{e["t"] - t0}' for e in events))

    def click_element(self, shell, window, load, element):
        shell.click(window, *load["centres"][element])

    def saved_settings(self, shell):
        try:
            return (shell.config_dir / "settings.json").read_bytes()
        except FileNotFoundError:
            return None

    def wait_saved(self, shell, binding):
        """The file is written off the input threads, a moment after the page heard of the binding."""
        wait_for(lambda: self.saved_settings(shell) == self.settings_bytes(binding),
                 f"the settings file to hold {binding}")

    def settings_bytes(self, binding):
        """The settings file as the program writes it, byte for byte."""
        return ('{\n  "base_url": "%s",\n  "ptt_binding": "%s"\n}' % (self.service.base_url, binding)).encode()

    def shot(self, name):
        self.x.screenshot(f"ptt-{self._testMethodName}-{name}.png")

    def tray_quit(self, shell, before_shot=None):
        """Quit from the tray icon's menu (its last item)."""
        _, (x, y, width, height) = shell.open_tray_menu()
        if before_shot:
            self.shot(before_shot)
        shell.click_at(x + width // 2, y + height - 14)

    # --- cases

    def test_side_button_with_another_program_in_front_is_kept_from_it(self):
        shell, window, load = self.open_app()
        other = self.other_window()
        other.bring_to_front()
        start = self.service.last_seq()

        self.x.xdotool("click", 8)
        press = self.service.wait_type("press", after=start)
        self.service.wait_type("release", after=press["seq"])
        self.x.xdotool("click", 9)
        # The server handles the buttons in order: once button 9 has reached
        # the other window, button 8 would have too.
        wait_for(lambda: len(other.received("button-release")) >= 1, "button 9 to reach the other window")
        self.shot("other-window-in-front")
        # The pointer is not held while the bound button is down, so its
        # release may reach the other window, never its press.
        self.assertEqual([e for e in other.received("button-press", "button-release") if e != ("button-release", "8")],
                         [("button-press", "9"), ("button-release", "9")])

        fence = self.fence(shell, window, start)
        self.assertPttCalls(start, fence["seq"], ["press", "release"])
        self.assertEqual([e for e in self.service.events() if e["seq"] > start and e["type"].startswith("window-")],
                         [], "the page saw a side button while another window was in front")
        self.assertEqual(fence["doc"], load["doc"])

    def test_side_button_reaches_the_programs_own_window_and_talks(self):
        shell, window, load = self.open_app()
        # A spot of the page with nothing to click.
        shell.session.xdotool("mousemove", "--window", window, 900, 40)
        start = self.service.last_seq()

        self.x.xdotool("mousedown", 8)
        down = self.service.wait_type("window-mousedown", after=start)
        press = self.service.wait_type("press", after=start)
        self.wait_indicator(window, load, talking=True)
        self.shot("held-in-own-window")
        self.x.xdotool("mouseup", 8)
        up = self.service.wait_type("window-mouseup", after=down["seq"])
        self.service.wait_type("release", after=press["seq"])
        self.wait_indicator(window, load, talking=False)

        # The bridge cancels the button's default action, so nothing navigates.
        self.assertEqual((down["button"], down["buttons"], down["defaultPrevented"]), (3, 8, True))
        self.assertEqual((up["button"], up["defaultPrevented"]), (3, True))
        fence = self.fence(shell, window, start)
        self.assertPttCalls(start, fence["seq"], ["press", "release"])
        self.assertEqual(fence["doc"], load["doc"], "the page was replaced")
        self.assertEqual([e for e in self.service.events() if e["seq"] > start and e["type"] == "load"], [])
        # The page's own handlers never get the side button.
        self.assertEqual([e for e in self.service.events() if start < e["seq"] < fence["seq"]
                          and e["type"] in ("dom-mousedown", "dom-mouseup", "dom-auxclick")], [])

    def test_rapid_taps_each_talk_once(self):
        # The listener and the hooks report each tap; however their threads
        # run, the page must hear one press and one release per tap.
        taps = 12
        for binding, tap in (("mouse:1", ["click", "--repeat", str(taps), "--delay", "1", "8"]),
                             ("key:F8", ["key", "--delay", "1"] + ["F8"] * taps)):
            with self.subTest(binding=binding):
                shell, window, load = self.open_app(ptt_binding=binding)
                other = self.other_window()
                other.bring_to_front()
                start = self.service.last_seq()
                self.x.xdotool(*tap)
                wait_for(lambda: len([e for e in self.service.events()
                                      if e["seq"] > start and e["type"] == "release"]) >= taps,
                         f"{taps} releases")
                fence = self.fence(shell, window, start)
                # The page's log lists newest first, from its left edge; below its
                # first lines it stays empty until the taps are painted.
                x, y = load["centres"]["log"]
                wait_for(lambda: self.painted(window, f"200x40+{x - 600}+{y + 20}"), "the taps in the page's log")
                self.shot("after-" + binding.replace(":", "-"))
                self.assertPttCalls(start, fence["seq"], ["press", "release"] * taps)
                shell.stop()
                other.stop()

    def test_bound_key_talks_while_the_window_is_hidden(self):
        shell, window, load = self.open_app()
        # The page's binding field holds "key:F8" to begin with; Set binding
        # sends it with set_ptt_binding.
        self.click_element(shell, window, load, "set")
        bound = self.service.wait_type("invoke-ok", after=load["seq"], command="set_ptt_binding")
        self.assertEqual(bound["value"], {"token": "key:F8", "label": "Key F8"})
        self.service.wait_type("capture", after=load["seq"],
                               info={"state": "bound", "binding": "key:F8", "label": "Key F8"})
        self.wait_saved(shell, "key:F8")

        shell.close_with_alt_f4(window)
        other = self.other_window()
        other.bring_to_front()
        start = self.service.last_seq()

        self.x.xdotool("keydown", "F8")
        press = self.service.wait_type("press", after=start)
        self.shot("hidden-talking")
        self.x.xdotool("keyup", "F8")
        release = self.service.wait_type("release", after=press["seq"])
        # The key is observed, never taken: the program in front still gets it.
        wait_for(lambda: other.received("key-release"), "F8 to reach the other window")
        keys = other.received("key-press", "key-release")
        # Held long enough, the server repeats the key as release and press pairs.
        self.assertEqual((keys[0], keys[-1]), (("key-press", "F8"), ("key-release", "F8")))
        self.assertEqual({name for _, name in keys}, {"F8"})
        self.assertEqual(shell.main_windows(), [], "the window came back")
        self.assertPttCalls(start, release["seq"] + 1, ["press", "release"])

    def test_capture_binds_the_next_key_and_saves_it(self):
        shell, window, load = self.open_app()
        last = load["seq"]
        # Both ways a page starts a capture: the command and the capture path.
        for starter, key in (("capture", "F9"), ("capture-link", "F7")):
            with self.subTest(starter=starter):
                self.click_element(shell, window, load, starter)
                self.service.wait_type("capture", after=last, info={"state": "capturing"})
                self.x.xdotool("keydown", key)
                bound = self.service.wait_type("capture", after=last,
                                               info={"state": "bound", "binding": "key:" + key, "label": "Key " + key})
                self.x.xdotool("keyup", key)
                self.wait_saved(shell, "key:" + key)

                # The key that completed the capture does not talk until it is pressed again.
                fence = self.fence(shell, window, bound["seq"])
                self.assertPttCalls(bound["seq"], fence["seq"], [])
                self.x.xdotool("keydown", key)
                press = self.service.wait_type("press", after=fence["seq"])
                self.wait_indicator(window, load, talking=True)
                self.x.xdotool("keyup", key)
                release = self.service.wait_type("release", after=press["seq"])
                self.wait_indicator(window, load, talking=False)
                self.shot(f"bound-{key}")
                # However long the key is held (auto-repeat), one press and one release.
                self.assertPttCalls(fence["seq"], release["seq"] + 1, ["press", "release"])
                self.assertEqual(release["doc"], load["doc"], "the capture link replaced the page")
                last = release["seq"]
        self.assertEqual([e for e in self.service.events() if e["type"] == "load"], [load])

    def test_quit_while_talking_releases_before_exiting_zero(self):
        shell, window, load = self.open_app(ptt_binding="key:F8")
        self.x.xdotool("keydown", "F8")
        self.addCleanup(self.x.xdotool, "keyup", "F8", check=False)
        press = self.service.wait_type("press", after=load["seq"])
        self.wait_indicator(window, load, talking=True)

        self.tray_quit(shell, before_shot="tray-menu-while-talking")
        self.assertEqual(shell.wait_exit(), 0, shell.stderr)
        # Read once, right after the exit: the releases must already be there,
        # one from the Quit item and one from the exit itself.
        after_press = [e["type"] for e in self.service.events() if e["seq"] > press["seq"]
                       and e["type"] in ("press", "release")]
        self.assertEqual(after_press, ["release", "release"])


if __name__ == "__main__":
    harness.install_cleanup()
    for program in (harness.BINARY, OTHER_WINDOW):
        if not program.exists():
            sys.exit(f"no program at {program}; build it or set NUVRA_BINARY / NUVRA_E2E_OTHER_WINDOW")
    unittest.main(verbosity=2)
